#include "engine/master/testing/voice_test_types.h"

#include "engine/core/module_creation.h"
#include "engine/core/module_flags.h"
#include "engine/events/samp_block.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"
#include "registry/module_factory.h"

#include <memory>
#include <mutex>
#include <vector>

namespace
{
// Indices into voiceSourcePins, which must keep this order: Gate is 0, VelocityKeyOn is 2 and Out
// is 4.
constexpr int32_t kGate = 0;
constexpr int32_t kVelocity = 2;
constexpr int32_t kOut = 4;

std::vector<TestPin> voiceSourcePins()
{
    return {{u"Voice/Gate", DIR_IN, DT_FLOAT, u"", PF_HOST_CONNECT},
            {u"Voice/Pitch", DIR_IN, DT_FLOAT, u"", PF_HOST_CONNECT},
            {u"Voice/VelocityKeyOn", DIR_IN, DT_FLOAT, u"", PF_HOST_CONNECT},
            {u"Voice/Active", DIR_IN, DT_FLOAT, u"", PF_HOST_CONNECT},
            {u"Out", DIR_OUT, DT_VOLTS}};
}

// The stand-in parameter setter: one output per parameter or voice host control.
class StandInParameterSetter : public ug_base, public IPatchParameterSetter
{
public:
    // The flag is set in the constructor, so instances made by CreateInstance carry it too.
    StandInParameterSetter() { flags |= module_flags::kParameterSetter; }

    ug_base* CreateInstance() override { return new StandInParameterSetter(); }
    void DescribePins(PinDescriptionList& pins) override
    {
        AddPinDescription(pins, nullptr, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", 0, u"", nullptr);
    }
    // Covers the two MIDI plugs. Outputs made later by AddOutput create their own storage.
    void AllocateAudioBuffers() override { CreateAllPlugStorage(); }
    int32_t Start() override
    {
        processRoutine = &ug_base::SleepWhenIdle;
        ug_base::Start();
        // Called after the base start. Each output AddOutput makes is flagged kValueChanged from
        // the moment it is created.
        SendChangedOutputs();
        return 0;
    }
    // A retry-pending-notes event goes to the parent container's NoteOnPending at the event's
    // timestamp. Any other event, or a retry with no parent, goes to the base.
    void DispatchEvent(const TimedEvent* event) override
    {
        if (event->kind == event_kind::kRetryPendingNotes && ParentContainer())
            ParentContainer()->NoteOnPending(event->timestamp);
        else
            ug_base::DispatchEvent(event);
    }

    // The lookup is keyed by parameter address, so a second input bound to the same parameter
    // shares the existing output.
    void ConnectParameter(dsp_patch_parameter_base& parameter, UPlug& input) override
    {
        for (const Entry& entry : entries_)
        {
            if (entry.parameter == &parameter)
            {
                ug_base::ConnectPlugs(this, entry.output, &input);
                return;
            }
        }
        AddOutput(&parameter, nullptr, -1, input);
    }
    // The lookup is keyed by the container and host-control pair; the same control in another
    // container gets its own output.
    void ConnectHostControl(ug_container& container, int32_t hostControl, UPlug& input) override
    {
        for (const Entry& entry : entries_)
        {
            if (entry.container == &container && entry.hostControl == hostControl)
            {
                ug_base::ConnectPlugs(this, entry.output, &input);
                return;
            }
        }
        AddOutput(nullptr, &container, hostControl, input);
    }
    // No existing entry is checked here, so each call that finds a parameter adds a new output.
    // With no patch manager, or no matching parameter, the input is left unconnected.
    void ConnectModuleParameter(int32_t moduleHandle, int32_t parameterId, UPlug& input) override
    {
        IDspPatchManager* manager = PatchManager();
        if (dsp_patch_parameter_base* parameter =
                manager ? manager->FindParameter(moduleHandle, parameterId) : nullptr)
            AddOutput(parameter, nullptr, -1, input);
    }
    void AddSnapPlug(UPlug&) override {}
    void InsertSnapshotManagerDelay(ug_container&) override {}

private:
    struct Entry
    {
        dsp_patch_parameter_base* parameter;
        ug_container* container;
        int32_t hostControl;
        UPlug* output;
    };

    // The output takes the input's datatype and exists with storage before it is recorded, offered
    // to the container as a voice plug, connected and added to the parameter.
    void AddOutput(dsp_patch_parameter_base* parameter, ug_container* container, int32_t hostControl,
                   UPlug& input)
    {
        auto* output = new UPlug(this, DIR_OUT, input.datatype);
        output->flags |= plug_flags::kValueChanged;
        AddPlug(output);
        output->CreateStorage();
        entries_.push_back({parameter, container, hostControl, output});
        if (container)
            container->AddVoicePlug(hostControl, output);
        ug_base::ConnectPlugs(this, output, &input);
        if (parameter)
            parameter->AddPlug(output);
    }

    // Searched linearly on each connect; entries are added but never removed.
    std::vector<Entry> entries_;
};

void registerClassic(const char16_t* id, CreateModuleRoutine create)
{
    moduleFactory().RegisterModule(
        WithPrototypePins(std::make_unique<Module_Info>(id, 0, 0, nullptr, create, 0x100)));
}
} // namespace

// The flags make the module a polyphonic voice source that also receives voice mutes.
TestVoiceSource::TestVoiceSource() : StoredTestModule(voiceSourcePins())
{
    flags |= module_flags::kPolyphonic | module_flags::kPolyphonicSource | module_flags::kWantsVoiceMutes;
    processRoutine = static_cast<ProcessRoutine>(&TestVoiceSource::Render);
}

int32_t TestVoiceSource::Start()
{
    StoredTestModule::Start();
    // Set again after StoredTestModule::Start, so Render is the routine whatever the base start
    // leaves in place. The output starts as a single value at time 0.
    processRoutine = static_cast<ProcessRoutine>(&TestVoiceSource::Render);
    plugs[kOut]->SendStreamState(0, stream_state::kSingleValue);
    return 0;
}

// Every change is logged with its time, plug index and value. The value is read as a float, which
// holds for all four inputs since each is DT_FLOAT. A gate above zero streams the output;
// otherwise it falls back to a single value.
void TestVoiceSource::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    StoredTestModule::InputStateChanged(time, input, state);
    const float value = *static_cast<const float*>(input->valuePointer);
    received.push_back({time, input->index, value});
    if (input->index == kGate)
        plugs[kOut]->SendStreamState(time,
                                     value > 0.0f ? stream_state::kStreaming : stream_state::kSingleValue);
}

// Scans from the newest record, so the latest value for the plug wins; fallback is returned when
// the plug never changed.
float TestVoiceSource::Last(int32_t plugIndex, float fallback) const
{
    for (auto it = received.rbegin(); it != received.rend(); ++it)
    {
        if (it->plugIndex == plugIndex)
            return it->value;
    }
    return fallback;
}

// Each sample in the range is the velocity while the gate is above zero, and 0 otherwise. Gate and
// velocity are read once per call, so a change within the range takes effect only on the next
// call.
void TestVoiceSource::Render(int32_t blockPosition, int32_t sampleCount)
{
    const float gate = *static_cast<const float*>(plugs[kGate]->valuePointer);
    const float velocity = *static_cast<const float*>(plugs[kVelocity]->valuePointer);
    float* out = plugs[kOut]->SampleBlock()->samples;
    for (int32_t i = blockPosition; i < blockPosition + sampleCount; ++i)
        out[i] = gate > 0.0f ? velocity : 0.0f;
}

void RegisterVoiceTestTypes()
{
    // Called outside the once guard; it has its own guard, so repeated calls stay harmless.
    RegisterMasterTestTypes();
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            registerClassic(u"Test Voice Source",
                            [] { return static_cast<ug_base*>(new TestVoiceSource()); });
            // A single linear audio input with storage, for reading back what reaches it.
            registerClassic(u"Test Audio Sink",
                            []
                            {
                                return static_cast<ug_base*>(new StoredTestModule(
                                    std::vector<TestPin>{{u"In", DIR_IN, DT_VOLTS, u"0", PF_LINEAR_INPUT}}));
                            });
            registerClassic(u"Test Voice Float",
                            []
                            {
                                auto* module = new StoredTestModule(
                                    std::vector<TestPin>{{u"In", DIR_IN, DT_FLOAT},
                                                         {u"Audio", DIR_IN, DT_VOLTS, u"0", PF_LINEAR_INPUT},
                                                         {u"Out", DIR_OUT, DT_VOLTS}});
                                // Only this type is marked polyphonic; the audio sink is left
                                // without that flag.
                                module->flags |= module_flags::kPolyphonic;
                                return static_cast<ug_base*>(module);
                            });
            // The first registration of an id wins: the runtime's own setter and
            // automator, once it has them.
            registerClassic(u"TS Patch Parameter Setter",
                            [] { return static_cast<ug_base*>(new StandInParameterSetter()); });
            registerClassic(u"TS Patch Automator",
                            []
                            {
                                auto* automator = new StoredTestModule(
                                    std::vector<TestPin>{{u"MIDI In", DIR_IN, DT_MIDI},
                                                         {u"MIDI Out", DIR_OUT, DT_MIDI},
                                                         {u"Hidden In", DIR_IN, DT_MIDI},
                                                         {u"Automation Out", DIR_OUT, DT_MIDI}});
                                automator->flags |= module_flags::kMarksUpstream;
                                return static_cast<ug_base*>(automator);
                            });
        });
}
