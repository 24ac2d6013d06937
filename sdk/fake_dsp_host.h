#pragma once
// A recording engine host for tests of SDK DSP modules, and a builder of event lists.

#include "sdk/mp_api.h"

#include <cstdint>
#include <cstring>
#include <vector>

class FakeDspHost : public vexa::IMpHost, public vexa::IVexaHost
{
public:
    struct EmittedValue
    {
        int32_t position;
        int32_t pinId;
        std::vector<uint8_t> bytes;
    };
    struct EmittedStreaming
    {
        int32_t position;
        int32_t pinId;
        bool isStreaming;
    };

    int32_t blockSizeValue = 16;
    float sampleRateValue = 48000.0f;
    std::vector<EmittedValue> values;
    std::vector<EmittedStreaming> streaming;
    int32_t sleepRequests = 0;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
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

    int32_t emitPinValue(int32_t position, int32_t pinId, int32_t size, const void* data) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        values.push_back({position, pinId, std::vector<uint8_t>(bytes, bytes + size)});
        return vexa::MP_OK;
    }
    int32_t emitPinStreaming(int32_t position, int32_t pinId, int32_t isStreaming) override
    {
        streaming.push_back({position, pinId, isStreaming != 0});
        return vexa::MP_OK;
    }
    int32_t emitPinStreaming(int32_t position, int32_t pinId, bool isStreaming) override
    {
        return emitPinStreaming(position, pinId, int32_t{isStreaming});
    }
    int32_t requestSleep() override
    {
        ++sleepRequests;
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
        *out = 7;
        return vexa::MP_OK;
    }
    int32_t queryHostName(int32_t, char16_t*) override { return vexa::MP_FAIL; }
    int32_t queryHostVersion(int32_t*) override { return vexa::MP_FAIL; }
    int32_t queryShellText(int32_t, char16_t*) override { return vexa::MP_FAIL; }
    int32_t openPinIterator(void**) override { return vexa::MP_FAIL; }
    int32_t queryPolyphonic(int32_t*) override { return vexa::MP_FAIL; }
    int32_t openCloneIterator(void**) override { return vexa::MP_FAIL; }
    int32_t obtainSharedMemory(const char16_t*, void**, float, int32_t, int32_t*) override
    {
        return vexa::MP_FAIL;
    }
    int32_t expandFilePath(const char16_t*, int32_t, char16_t*) override { return vexa::MP_FAIL; }
    int32_t openDataFile(const char16_t*, vexa::IProtectedFile**) override { return vexa::MP_FAIL; }

    int32_t declareLatency(int32_t) override { return vexa::MP_OK; }
    int32_t blockSize() override { return blockSizeValue; }
    float sampleRate() override { return sampleRateValue; }
    int32_t handle() override { return 7; }

    vexa::IMpUnknown* asUnknown() { return static_cast<vexa::IMpHost*>(this); }
};

// Events of one block, linked in the order added.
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
        for (size_t i = 0; i < events_.size(); ++i)
            events_[i].next = i + 1 < events_.size() ? &events_[i + 1] : nullptr;
        return events_.empty() ? nullptr : events_.data();
    }

private:
    std::vector<vexa::ModuleEvent> events_;
};
