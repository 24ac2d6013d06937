#pragma once
// SdkTestHost: the engine's side of an SDK DSP module, for tests. It records everything the module
// sends (pin values and stream states, stamped with their block position and sample time, and
// sleep requests) and answers the module's queries. It serves two kinds of test:
// - a test that attaches a module itself (attachHost(host.asUnknown())) and calls processBlock with
//   an EventList: only the host's answers are used, and they are all in this header;
// - a test that hands the host a pack's factory: the host creates the module, gives each audio pin
//   a buffer of one block, delivers pin values and stream states at block positions and runs blocks
//   the way the engine does (start event at the first sample, denormals flushed, a module that
//   asked to sleep is not run until an event arrives). These parts are in sdk_test_host.cpp
//   (link ts_sdk_test_host).
// Single-threaded: the test's thread plays the audio thread. Tests may derive to answer a query
// differently.

#include "sdk/mp_api.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

class SdkTestHost : public vexa::IMpHost, public vexa::IVexaHost
{
public:
    struct Pin
    {
        int32_t id;
        int32_t direction; // vexa::MP_IN or vexa::MP_OUT
        int32_t datatype;  // vexa::MP_DT_*
    };
    struct EmittedValue
    {
        int32_t position; // in its block
        int64_t time;     // sample time: block start plus block position
        int32_t pinId;
        std::vector<uint8_t> bytes;
    };
    struct EmittedStreaming
    {
        int32_t position;
        int64_t time;
        int32_t pinId;
        bool isStreaming;
    };

    // A host without a module; the test attaches one.
    SdkTestHost() = default;
    // Creates `moduleId` (subtype 0) through `factory` (what a pack's MP_GetFactory hands out) and
    // attaches this host; `pins` describe the module's pins as the module database would.
    SdkTestHost(vexa::IMpUnknown* factory, std::u16string_view moduleId, std::vector<Pin> pins,
                int32_t blockSize = 64, float sampleRate = 44100.0f);
    ~SdkTestHost()
    {
        if (module_ != nullptr)
            module_->release();
    }
    SdkTestHost(const SdkTestHost&) = delete;
    SdkTestHost& operator=(const SdkTestHost&) = delete;

    // What the module is told; a host with a module keeps the values it was made with.
    int32_t blockSizeValue = 16;
    float sampleRateValue = 48000.0f;

    // What the module sent; tests may clear them.
    std::vector<EmittedValue> values;
    std::vector<EmittedStreaming> streaming;
    int32_t sleepRequests = 0;

    vexa::IMpUnknown* asUnknown() { return static_cast<vexa::IMpHost*>(this); }

    // The factory's answer; module() is null unless it is 0.
    int32_t createResult() const { return createResult_; }
    vexa::IMpPlugin2* module() const { return module_; }

    // Values and stream states for the next block, at a position within it.
    void sendValue(int32_t pinId, const void* bytes, int32_t size, int32_t position = 0);
    void sendText(int32_t pinId, std::u16string_view text, int32_t position = 0);
    void sendInt(int32_t pinId, int32_t value, int32_t position = 0);
    void sendFloat(int32_t pinId, float value, int32_t position = 0);
    void sendStreaming(int32_t pinId, bool isStreaming, int32_t position = 0);

    // The samples of an audio input for the next block (blockSize floats); they stay until changed.
    float* input(int32_t pinId);
    void fillInput(int32_t pinId, float value);
    // An audio output's samples after the last block.
    const float* output(int32_t pinId) const;

    // Runs the next block of `sampleFrames` samples (the block size when -1) with the events sent
    // since the last block. The first block starts processing. Returns false when the module was
    // asleep and no event woke it, so it was not run (its outputs keep their samples).
    bool runBlock(int32_t sampleFrames = -1);
    // True from the module's sleep request until an event wakes it.
    bool isAsleep() const { return asleep_; }

    // IMpUnknown: IMpHost (also for IMpUnknown) and IVexaHost; not counted.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        if (out == nullptr)
            return vexa::MP_FAIL;
        if (iid == vexa::IID_IMpHost || iid == vexa::IID_IMpUnknown)
            *out = static_cast<vexa::IMpHost*>(this);
        else if (iid == vexa::IID_IVexaHost)
            *out = static_cast<vexa::IVexaHost*>(this);
        else
        {
            *out = nullptr;
            return vexa::MP_NOSUPPORT;
        }
        return vexa::MP_OK;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    // IMpHost
    int32_t emitPinValue(int32_t position, int32_t pinId, int32_t size, const void* data) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        values.push_back({position, sampleTime_ + position, pinId,
                          size > 0 && bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size)
                                                       : std::vector<uint8_t>()});
        return vexa::MP_OK;
    }
    int32_t emitPinStreaming(int32_t position, int32_t pinId, int32_t isStreaming) override
    {
        streaming.push_back({position, sampleTime_ + position, pinId, isStreaming != 0});
        return vexa::MP_OK;
    }
    int32_t requestSleep() override
    {
        ++sleepRequests;
        asleep_ = true;
        return vexa::MP_OK;
    }
    int32_t postMessageToGui(int32_t, int32_t, const void*) override { return vexa::MP_OK; }
    int32_t queryBlockSize(int32_t* out) override
    {
        *out = blockSizeValue;
        return vexa::MP_OK;
    }
    int32_t querySampleRate(float* out) override
    {
        *out = sampleRateValue;
        return vexa::MP_OK;
    }
    int32_t queryHandle(int32_t* out) override
    {
        *out = kHandle;
        return vexa::MP_OK;
    }
    int32_t queryHostName(int32_t, char16_t*) override { return vexa::MP_FAIL; }
    int32_t queryHostVersion(int32_t*) override { return vexa::MP_FAIL; }
    int32_t queryShellText(int32_t, char16_t*) override { return vexa::MP_FAIL; }
    int32_t openPinIterator(void** out) override
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    int32_t queryPolyphonic(int32_t*) override { return vexa::MP_FAIL; }
    int32_t openCloneIterator(void** out) override
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    int32_t obtainSharedMemory(const char16_t*, void** address, float, int32_t, int32_t*) override
    {
        *address = nullptr;
        return vexa::MP_FAIL;
    }
    int32_t expandFilePath(const char16_t*, int32_t, char16_t*) override { return vexa::MP_FAIL; }
    int32_t openDataFile(const char16_t*, vexa::IProtectedFile** out) override
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }

    // IVexaHost
    int32_t emitPinStreaming(int32_t position, int32_t pinId, bool isStreaming) override
    {
        return emitPinStreaming(position, pinId, int32_t{isStreaming});
    }
    int32_t declareLatency(int32_t) override { return vexa::MP_OK; }
    int32_t blockSize() override { return blockSizeValue; }
    float sampleRate() override { return sampleRateValue; }
    int32_t handle() override { return kHandle; }

private:
    static constexpr int32_t kHandle = 7;

    struct PendingEvent
    {
        int32_t position;
        int32_t type;
        int32_t pinId;
        std::vector<uint8_t> bytes;
    };

    void addEvent(int32_t position, int32_t type, int32_t pinId, const void* bytes, int32_t size);
    void requirePin(int32_t pinId, int32_t direction, bool audio) const;

    std::vector<Pin> pins_;
    std::map<int32_t, std::vector<float>> buffers_; // one block per audio pin
    vexa::IMpPlugin2* module_ = nullptr;
    int32_t createResult_ = vexa::MP_FAIL;
    bool started_ = false;
    bool asleep_ = false;
    int64_t sampleTime_ = 0; // of the next block's first sample
    std::vector<PendingEvent> pending_;
};

// Events of one block, linked in the order added, for tests that call processBlock themselves.
class EventList
{
public:
    EventList& add(int32_t position, int32_t type, int32_t pinId = 0)
    {
        vexa::ModuleEvent e{};
        e.blockPosition = position;
        e.eventType = type;
        e.pinId = pinId;
        events_.push_back(e);
        return *this;
    }
    // A pin value of up to 4 bytes travels inline.
    template <class T> EventList& value(int32_t position, int32_t pinId, T value)
    {
        static_assert(sizeof(T) <= 4);
        add(position, vexa::MP_EVENT_PIN_VALUE, pinId);
        events_.back().size = sizeof(T);
        std::memcpy(events_.back().inlineValue, &value, sizeof(T));
        return *this;
    }
    // Longer values travel through extraData; the bytes must outlive the list.
    EventList& bytes(int32_t position, int32_t type, int32_t pinId, const void* data, int32_t size)
    {
        add(position, type, pinId);
        events_.back().size = size;
        events_.back().extraData = const_cast<void*>(data);
        return *this;
    }
    const vexa::ModuleEvent* first()
    {
        for (std::size_t i = 0; i < events_.size(); ++i)
            events_[i].next = i + 1 < events_.size() ? &events_[i + 1] : nullptr;
        return events_.empty() ? nullptr : events_.data();
    }

private:
    std::vector<vexa::ModuleEvent> events_;
};
