#pragma once
// For tests of the controller: a controller whose host operations are recorded, an observer that
// records what it hears, a processor link that records what is sent, and helpers that build and
// split queue-message streams.

#include "engine/queue/que_message.h"
#include "platform/testing/manual_timer_backend.h"
#include "plugin/controller/controller_core.h"

#include <tinyxml.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace controller_testing
{

// One queue message of a byte stream.
struct Message
{
    int32_t handle;
    int32_t id;
    RawBytes payload;
};

// Splits a stream of whole messages; a torn stream ends the list at the tear.
inline std::vector<Message> splitMessages(const uint8_t* bytes, int32_t count)
{
    std::vector<Message> messages;
    int32_t at = 0;
    while (count - at >= static_cast<int32_t>(sizeof(QueMessageHeader)))
    {
        QueMessageHeader h;
        std::memcpy(&h, bytes + at, sizeof h);
        at += sizeof h;
        if (h.size < 0 || h.size > count - at)
        {
            break;
        }
        messages.push_back({h.handle, h.id, RawBytes(bytes + at, bytes + at + h.size)});
        at += h.size;
    }
    return messages;
}

inline std::vector<Message> splitMessages(const RawBytes& bytes)
{
    return splitMessages(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Appends values in their native (little-endian) bytes.
class Bytes
{
public:
    template <class T> Bytes& operator<<(T value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
        return *this;
    }
    Bytes& append(const RawBytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    RawBytes bytes;
};

// One queue message with its header.
inline RawBytes queMessage(int32_t handle, int32_t id, const RawBytes& payload)
{
    Bytes b;
    b << handle << id << static_cast<int32_t>(payload.size());
    b.append(payload);
    return b.bytes;
}

template <class T> RawBytes rawValue(T value)
{
    return (Bytes() << value).bytes;
}

template <class T> T valueOf(FieldBytes field)
{
    T value{};
    if (field.size == static_cast<int32_t>(sizeof value))
    {
        std::memcpy(&value, field.data, sizeof value);
    }
    return value;
}

inline std::u16string textOf(FieldBytes field)
{
    return std::u16string(static_cast<const char16_t*>(field.data),
                          static_cast<std::size_t>(field.size) / sizeof(char16_t));
}

// Records every parameter change it hears.
class RecordingObserver final : public vexa::IMpParameterObserver
{
public:
    struct Change
    {
        int32_t handle;
        int32_t field;
        int32_t voice;
        RawBytes bytes;
    };
    int32_t queryInterface(const vexa::MpGuid&, void** out) override
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t parameterChanged(int32_t handle, int32_t field, int32_t voice, const void* data,
                             int32_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        changes.push_back({handle, field, voice, size > 0 ? RawBytes(p, p + size) : RawBytes()});
        return 0;
    }
    std::vector<Change> changes;
};

// Records what the controller sends to the processor; answers `accept`.
class RecordingLink final : public IControllerHost
{
public:
    bool SendToProcessor(const void* bytes, int32_t size) override
    {
        ++attempts;
        if (accept)
        {
            const auto* p = static_cast<const uint8_t*>(bytes);
            sent.insert(sent.end(), p, p + size);
        }
        return accept;
    }
    bool accept = true;
    int attempts = 0;
    RawBytes sent;
};

// A controller with the host's side recorded.
class FakeController final : public MpController
{
public:
    explicit FakeController(ControllerEnvironment environment) : MpController(std::move(environment))
    {
        SetProcessorLink(&link);
    }
    ~FakeController() override { StopTimers(); }

    void ReportGrabToHost(MpParameter* parameter) override { grabReports.push_back(parameter->GetHostTag()); }
    void ReportValueToHost(MpParameter* parameter) override
    {
        valueReports.push_back(parameter->GetHostTag());
    }
    void ReportProgramToHost(int32_t program) override { programReports.push_back(program); }
    void ShowProgram(int32_t program) override { shownPrograms.push_back(program); }
    std::u16string GetNativePresetExtension() override { return u"vstpreset"; }
    void OnLatencyChanged() override { ++latencyChanges; }

    void SetPresets(std::vector<PresetInfo> presets) { presets_ = std::move(presets); }
    bool Stage(int32_t handle, int32_t id, const RawBytes& payload)
    {
        return StageMessage(handle, id, {{payload.data(), static_cast<int32_t>(payload.size())}});
    }
    std::vector<Message> Staged() const
    {
        return splitMessages(StagedMessages().Data(), StagedMessages().Count());
    }

    RecordingLink link;
    std::vector<int32_t> grabReports;
    std::vector<int32_t> valueReports;
    std::vector<int32_t> programReports;
    std::vector<int32_t> shownPrograms; // restored states: listed presets, -1 for none
    int latencyChanges = 0;
};

// An environment with the given parameter document and nothing else.
inline ControllerEnvironment documentEnvironment(std::string document)
{
    ControllerEnvironment environment;
    environment.parameterDocument = [document] { return document; };
    environment.pluginFolder = u"/plugins/ts/";
    return environment;
}

// The parameter document with the given "Parameter" elements (and child controllers).
inline std::string parameterDocument(const std::string& parameters, const std::string& childControllers = "")
{
    return "<?xml version=\"1.0\"?><Controller><PatchManager><Parameters>" + parameters +
           "</Parameters></PatchManager><ChildControllers>" + childControllers +
           "</ChildControllers></Controller>";
}

// Ticks from a manual pump for the test's life; documents keep their blanks as in the plug-in.
class ManualTimers
{
public:
    ManualTimers()
    {
        TiXmlBase::SetCondenseWhiteSpace(false);
        TimerManager::Instance().OfferBackend(pump_);
    }
    ~ManualTimers() { TimerManager::Instance().WithdrawBackend(pump_.get()); }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    ManualTimerBackend& pump() { return *pump_; }

private:
    std::shared_ptr<ManualTimerBackend> pump_ = std::make_shared<ManualTimerBackend>();
};

} // namespace controller_testing
