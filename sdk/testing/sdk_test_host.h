#pragma once
// A host for tests of SDK DSP modules, standing in for the engine: it creates a module through a pack's
// factory, gives each audio pin a buffer of one block, delivers pin values and stream states at
// block positions, runs blocks the way the engine does (start event at the first sample, denormals
// flushed, a module that asked to sleep is not run until an event arrives) and records everything
// the module sends: pin values, stream states and sleep requests, stamped with the sample time.
// Single-threaded: the test's thread plays the audio thread.

#include "sdk/mp_api.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class SdkTestHost final : public vexa::IMpHost, public vexa::IVexaHost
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
        int64_t time; // sample time: block start plus block position
        int32_t pinId;
        std::vector<uint8_t> bytes;
    };
    struct EmittedStreaming
    {
        int64_t time;
        int32_t pinId;
        bool isStreaming;
    };

    // Creates `moduleId` (subtype 0) through `factory` (what a pack's MP_GetFactory hands out) and
    // attaches this host; `pins` describe the module's pins as the module database would.
    SdkTestHost(vexa::IMpUnknown* factory, std::u16string_view moduleId, std::vector<Pin> pins,
                int32_t blockSize = 64, float sampleRate = 44100.0f);
    ~SdkTestHost();
    SdkTestHost(const SdkTestHost&) = delete;
    SdkTestHost& operator=(const SdkTestHost&) = delete;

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

    int64_t sampleTime() const { return sampleTime_; } // of the next block's first sample
    bool isAsleep() const { return asleep_; }
    const std::vector<EmittedValue>& emittedValues() const { return values_; }
    const std::vector<EmittedStreaming>& emittedStreaming() const { return streaming_; }
    const std::vector<int64_t>& sleepRequests() const { return sleepRequests_; }
    // The last text value sent from an output pin (empty when none).
    std::u16string lastText(int32_t pinId) const;

    // IMpUnknown: IMpHost (also for IMpUnknown) and IVexaHost; not counted.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    // IMpHost
    int32_t emitPinValue(int32_t blockPosition, int32_t pinId, int32_t size, const void* data) override;
    int32_t emitPinStreaming(int32_t blockPosition, int32_t pinId, int32_t isStreaming) override;
    int32_t requestSleep() override;
    int32_t postMessageToGui(int32_t id, int32_t size, const void* data) override;
    int32_t queryBlockSize(int32_t* out) override;
    int32_t querySampleRate(float* out) override;
    int32_t queryHandle(int32_t* out) override;
    int32_t queryHostName(int32_t maxChars, char16_t* dest) override;
    int32_t queryHostVersion(int32_t* out) override;
    int32_t queryShellText(int32_t maxChars, char16_t* dest) override;
    int32_t openPinIterator(void** out) override;
    int32_t queryPolyphonic(int32_t* out) override;
    int32_t openCloneIterator(void** out) override;
    int32_t obtainSharedMemory(const char16_t* name, void** address, float sampleRate, int32_t sizeBytes,
                               int32_t* mustInitialise) override;
    int32_t expandFilePath(const char16_t* name, int32_t maxChars, char16_t* out) override;
    int32_t openDataFile(const char16_t* name, vexa::IProtectedFile** out) override;

    // IVexaHost
    int32_t emitPinStreaming(int32_t blockPosition, int32_t pinId, bool isStreaming) override;
    int32_t declareLatency(int32_t samples) override;
    int32_t blockSize() override { return blockSize_; }
    float sampleRate() override { return sampleRate_; }
    int32_t handle() override { return kHandle; }

private:
    static constexpr int32_t kHandle = 1;

    struct PendingEvent
    {
        int32_t position;
        int32_t type;
        int32_t pinId;
        std::vector<uint8_t> bytes;
    };

    void addEvent(int32_t position, int32_t type, int32_t pinId, const void* bytes, int32_t size);
    void requirePin(int32_t pinId, int32_t direction, bool audio) const;

    int32_t blockSize_;
    float sampleRate_;
    std::vector<Pin> pins_;
    std::map<int32_t, std::vector<float>> buffers_; // one block per audio pin
    vexa::IMpPlugin2* module_ = nullptr;
    int32_t createResult_ = vexa::MP_FAIL;
    bool started_ = false;
    bool asleep_ = false;
    int64_t sampleTime_ = 0;
    std::vector<PendingEvent> pending_;
    std::vector<EmittedValue> values_;
    std::vector<EmittedStreaming> streaming_;
    std::vector<int64_t> sleepRequests_;
};
