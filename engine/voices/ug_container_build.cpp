// A container's part in building and starting the graph: patch cables, automator MIDI carried
// inward, polyphony analysis with voice mutes and monitors, boundary plugs, latencies, sort
// orders, voices and feedback-delay pairs; starting and stopping its voices.
#include "engine/voices/ug_container.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/inserted_module.h"
#include "engine/core/module_flags.h"
#include "engine/core/plug_path.h"
#include "engine/parameters/dsp_patch_manager.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "engine/voices/patch_cable_list.h"

#include <string>

namespace
{
// The feedback delay that carries a patch cable of `datatype`; empty for datatypes no cable takes.
std::u16string feedbackDelayFor(int32_t datatype)
{
    // Each datatype a cable can carry has its own delay type. For example, DT_VOLTS gives
    // "Feedback Delay". Any datatype not listed gives an empty id, and RealisePatchCables then
    // skips that cable.
    switch (datatype)
    {
    case DT_VOLTS:
        return u"Feedback Delay";
    case DT_ENUM:
        return u"TS Feedback Delay - Enum";
    case DT_TEXT:
        return u"TS Feedback Delay - Text";
    case DT_MIDI:
        return u"TS Feedback Delay - MIDI";
    case DT_DOUBLE:
        return u"TS Feedback Delay - Double";
    case DT_BOOL:
        return u"TS Feedback Delay - Bool";
    case DT_FLOAT:
        return u"TS Feedback Delay - Float";
    case DT_INT:
        return u"TS Feedback Delay - Int";
    case DT_INT64:
        return u"TS Feedback Delay - Int64";
    case DT_BLOB:
        return u"TS Feedback Delay - Blob";
    default:
        return u"";
    }
}
} // namespace

// ---- Patch cables ----

void ug_container::RealisePatchCables()
{
    // Only a DspPatchManager can look up the cables parameter, so a proxy manager or a missing
    // parameter means no cables are realised.
    auto* manager = dynamic_cast<DspPatchManager*>(patchManager_);
    dsp_patch_parameter_base* parameter =
        manager ? manager->FindHostControlParameter(HC_PATCH_CABLES) : nullptr;
    if (!parameter)
        return;
    const PatchValue value = parameter->CurrentValue(0);
    // A zero or negative size becomes an empty buffer, so a bad value gives an empty cable list
    // rather than a huge length.
    const PatchCableList cables(value.data, value.size > 0 ? static_cast<size_t>(value.size) : 0);

    for (const PatchCable& cable : cables.Cables())
    {
        auto* from = dynamic_cast<ug_base*>(audioMaster->FindByHandle(cable.fromModule));
        auto* to = dynamic_cast<ug_base*>(audioMaster->FindByHandle(cable.toModule));
        if (!from || !to)
            continue;
        // The cables are user-editable: a plug outside its module, or of the wrong direction, is skipped.
        UPlug* output = from->PlugAt(cable.fromPin);
        UPlug* input = to->PlugAt(cable.toPin);
        if (!output || !input || output->direction != DIR_OUT || input->direction != DIR_IN)
            continue;
        // Both ends must share one voice container, so a cable never joins a polyphonic part to
        // the shared part or to another voice container.
        ug_container* fromContainer = from->ParentContainer();
        ug_container* toContainer = to->ParentContainer();
        if (!fromContainer || !toContainer ||
            fromContainer->VoiceContainer() != toContainer->VoiceContainer())
            continue;
        const std::u16string id = feedbackDelayFor(output->datatype);
        // The delay is made in the source module's container, not necessarily in this one.
        ug_base* delay = id.empty() ? nullptr : fromContainer->MakeHiddenModule(id);
        // The delay needs plug 0 as its input and plug 1 as its output. A delay with fewer plugs
        // is not wired.
        if (!delay || delay->plugs.size() < 2)
            continue;
        delay->CreateHelperModules();

        // A cable replaces a default.
        if (input->connections.size() == 1 &&
            (input->connections.front()->owner->flags & module_flags::kDefaultSetter))
            input->connections.front()->Disconnect(input);
        ug_base::ConnectPlugs(this, output, delay->PlugAt(0));
        // The two ends may sit in different containers under one voice container, so the delay's
        // output side uses the connect that works across oversamplers.
        ug_base::ConnectPlugsAcrossOversamplers(this, delay->PlugAt(1), input);
    }
}

// ---- Automator MIDI ----

void ug_container::CarryAutomatorMidiInward()
{
    // Plug 0 of the routing setter is the MIDI input that this walk feeds.
    ug_base* setter = PatchParameterSetter();
    UPlug* target = setter ? setter->PlugAt(0) : nullptr;
    if (!target)
        return;
    // At each level without an automator, an IO module gains a MIDI output wired to the current
    // target. The container gains a MIDI input, the two are made proxies of each other, and that
    // input becomes the next target. For example, with the setter in sub-patch B inside A and the
    // automator in A, there is one pass in B, and then A's automator plug 3 feeds B's new input.
    ug_container* container = this;
    while (!container->automator_)
    {
        // An oversampler's boundary stops the walk; the setter's MIDI input stays unconnected.
        if (dynamic_cast<ug_base*>(container->audioMaster))
            return;
        ug_base* io = nullptr;
        // An existing module with tied plugs is reused as the IO module before a new "IO Mod" is
        // made.
        for (ug_base* module : container->Modules())
        {
            if (module->flags & module_flags::kTiedPlugs)
            {
                io = module;
                break;
            }
        }
        if (!io)
            io = container->MakeHiddenModule(u"IO Mod");
        if (!io)
            return;
        auto* ioOutput = new UPlug(io, DIR_OUT, DT_MIDI);
        io->AddPlug(ioOutput);
        ioOutput->CreateStorage();
        ug_base::ConnectPlugs(io, ioOutput, target);

        auto* containerInput = new UPlug(container, DIR_IN, DT_MIDI);
        container->AddPlug(containerInput);
        containerInput->proxy = ioOutput;
        ioOutput->proxy = containerInput;
        target = containerInput;

        container = container->ParentContainer();
        // Reaching the top without finding an automator leaves the plugs added so far unconnected
        // at the outer end.
        if (!container)
            return;
    }
    if (UPlug* automatorMidi = container->automator_->PlugAt(3))
        ug_base::ConnectPlugs(container, automatorMidi, target);
}

// ---- Post-build ----

void ug_container::PostBuild(bool applyDefaults)
{
    if (patchManager_)
    {
        // Cables are realised only with a DspPatchManager, never with an oversampler's proxy
        // manager.
        if (dynamic_cast<DspPatchManager*>(patchManager_))
            RealisePatchCables();
        if (dsp_patch_parameter_base* silence =
                patchManager_->FindHostControlParameter(HC_PROCESSOR_SILENCE_OPTIMISATION))
        {
            const PatchValue value = silence->CurrentValue(0);
            // Only the first byte of the value counts: nonzero turns silence optimisation on.
            if (audioMaster && value.size > 0)
                audioMaster->SetSilenceOptimisation(value.data[0] != 0);
        }
    }
    // The setter is made here if it does not exist yet.
    if (auto* setter = dynamic_cast<IPatchParameterSetter*>(PatchParameterSetter()))
        setter->InsertSnapshotManagerDelay(*this);
    if (applyDefaults)
    {
        // Only the shared part's modules get their description defaults.
        for (size_t i = 0; i < Modules().size(); ++i)
            Modules()[i]->ApplyDescriptionDefaults();
    }
    // Only the top container runs these passes. PostBuildTop recurses into nested containers, so
    // each pass happens once for the whole tree.
    if (!ParentContainer())
    {
        PostBuildTop();
        PropagateAutomatorFlags();
    }
}

void ug_container::PostBuildTop()
{
    // This container's MIDI path is carried inward before the nested containers run their own
    // passes.
    CarryAutomatorMidiInward();
    ForEachModule(
        [](ug_base* module)
        {
            if (auto* nested = dynamic_cast<ug_container*>(module))
                nested->PostBuildTop();
        });

    // Polyphony analysis with mutes and monitors happens only in a polyphonic container.
    if (IsPolyphonic())
    {
        if (IDspPatchManager* manager = PatchManager())
            manager->FindPolyphonicSourceForContainer(this);
        voices.front()->FinishPolyphony();
    }

    // Boundary plugs: modules inside and outside are connected directly, so the container's own
    // plugs carry nothing afterwards.
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* plug = plugs[i];
        UPlug* proxy = plug->ProxyPlug();
        // Plugs with no proxy, or whose proxy has no connections, are left in place.
        if (!proxy || proxy->connections.empty())
            continue;
        // An output is bypassed from the container's side and an input from its inner proxy.
        if (plug->direction == DIR_OUT)
            plug->BypassProxy();
        else
            proxy->BypassProxy();
    }
}

void ug_container::PropagateAutomatorFlags()
{
    ForEachModule(
        [](ug_base* module)
        {
            if (auto* nested = dynamic_cast<ug_container*>(module))
                nested->PropagateAutomatorFlags();
            // This runs for every module, including nested containers, after their own inner pass.
            if (module->flags & module_flags::kMarksUpstream)
                module->PropagateFlagUpstream(module_flags::kAutomatorUpstream);
        });
}

void ug_container::InsertVoiceMutes(ug_base* module)
{
    // Mutes are skipped because the mutes inserted here are themselves marked polyphonic and would
    // otherwise be treated again.
    if ((module->flags & module_flags::kPolyphonic) == 0 || (module->flags & module_flags::kVoiceMute))
        return;
    for (UPlug* output : module->plugs)
    {
        if (output->direction != DIR_OUT || output->datatype == DT_MIDI)
            continue;
        // The count runs down because each connection may be removed by Disconnect, which would
        // shift the remaining indices on an upward count.
        for (size_t c = output->connections.size(); c-- > 0;)
        {
            UPlug* input = output->connections[c];
            ug_base* target = input->owner;
            // A line between two polyphonic modules is left alone.
            if (target->flags & module_flags::kPolyphonic)
                continue;
            output->Disconnect(input);
            UPlug* source = output;

            if ((target->flags & module_flags::kVoiceMonitorIgnore) == 0)
            {
                ug_base* mute = MakeHiddenModule(u"TS Voice Mute");
                if (mute && mute->plugs.size() >= 4)
                {
                    // The mute takes the target's kLeadsToEnd mark, so marking the target still
                    // reaches the path through the mute.
                    mute->flags |= module_flags::kVoiceMute | module_flags::kPolyphonic |
                                   (target->flags & module_flags::kLeadsToEnd);
                    if (hasNoteSource)
                        mute->PlugAt(3)->ApplyDefaultText("1");
                    ug_base::ConnectPlugs(module, output, mute->PlugAt(0));
                    // Once a mute exists, its plug 2 becomes the source for the adder or the
                    // input.
                    source = mute->PlugAt(2);
                }
            }

            // An adder input already sums the voices, so the voice connects to it directly and the
            // target is marked as an aggregator.
            if (input->IsAdderInput())
            {
                input->redirect = nullptr;
                ug_base::ConnectPlugs(module, source, input);
                target->flags |= module_flags::kLeadsToEnd | module_flags::kPolyphonicAggregator;
                continue;
            }
            ug_base* adder = AdderForDatatype(output->datatype);
            if (!adder)
            {
                // No adder for this datatype: the voice reaches the input directly.
                input->redirect = nullptr;
                ug_base::ConnectPlugs(module, source, input);
                continue;
            }
            // The voice feeds adder plug 1, and adder plug 0 feeds the input. The input's redirect
            // is null while connecting and afterwards names adder plug 1.
            ug_base::ConnectPlugs(module, source, adder->PlugAt(1));
            input->redirect = nullptr;
            ug_base::ConnectPlugs(adder, adder->PlugAt(0), input);
            if (target->flags & module_flags::kVoiceMonitorIgnore)
                adder->flags |= module_flags::kVoiceMonitorIgnore;
            input->redirect = adder->PlugAt(1);
            adder->flags |= module_flags::kLeadsToEnd | module_flags::kPolyphonicAggregator;
        }
    }
}

ug_base* ug_container::AdderForDatatype(int32_t datatype)
{
    // Only volts get an adder, and each call makes a new "Float Adder2".
    if (datatype != DT_VOLTS)
        return nullptr;
    return CreateInsertedModule(u"Float Adder2", audioMaster, this);
}

// ---- Finishing ----

void ug_container::ApplyReportedLatencies()
{
    // With a zero latency limit, neither the reported latencies nor ComputeLatency are applied.
    if (audioMaster->LatencyLimit() == 0)
        return;
    if (ITsShellDsp* shell = audioMaster->Shell())
    {
        for (const auto& [moduleHandle, samples] : shell->LatencyTable())
        {
            auto* module = dynamic_cast<ug_base*>(audioMaster->FindByHandle(moduleHandle));
            // A zero entry is ignored, so that module keeps the latency it has.
            if (module && samples != 0)
                module->latency = samples;
        }
    }
    ComputeLatency();
}

void ug_container::FinishBuild()
{
    ApplyReportedLatencies();

    // `highest` is shared by every container, so sort orders keep counting across the whole tree
    // instead of restarting per container.
    int32_t highest = -1;
    ForEachContainer(
        [&highest](ug_container* container)
        {
            container->ComputeSortOrders(highest);
            container->CreateVoices();
            container->SortVoiceModules();
        });
    // This second pass runs after every container has made its voices, so the clone iterator finds
    // the watcher's per-voice copies.
    ForEachContainer(
        [](ug_container* container)
        {
            for (it_ug_clones it(container->watcher_); !it.done(); it.next())
            {
                if (auto* watcher = dynamic_cast<IPatchParameterWatcher*>(*it))
                    watcher->MarkPolyphonicInputs();
            }
        });
}

void ug_container::ComputeSortOrders(int32_t& highest)
{
    // A loop that no feedback delay cuts leaves its modules at -1: they run after all others.
    ForEachModule(
        [&highest](ug_base* module)
        {
            if (module->sortOrder < 0)
                module->ComputeSortOrder(highest);
        });
}

int32_t ug_container::ComputeLatency()
{
    // Only the container's own latency is returned. The modules' latencies are computed for their
    // effect on the modules.
    const int32_t own = ug_base::ComputeLatency();
    ForEachModule([](ug_base* module) { module->ComputeLatency(); });
    return own;
}

// ---- Start and stop ----

int32_t ug_container::Start()
{
    audioMaster->WakeModule(this);
    // The MIDI channel comes from the manager of `patchManagerContainer`, not necessarily from
    // this container's own manager.
    if (automator_ && patchManagerContainer)
    {
        if (IDspPatchManager* manager = patchManagerContainer->PatchManager())
            SetAutomatorMidiChannel(manager->GetMidiChannel());
    }
    flags |= module_flags::kStarted;
    // Modules start in voice and list order, which is the order of equal sort orders in the run list.
    StartVoices(audioMaster, true);
    // Only an owned patch manager completes its set-up, and only after the voices have started. A
    // proxy manager is left to its owner.
    if (ownPatchManager_)
        ownPatchManager_->CompleteSetup();
    return 0;
}

void ug_container::Stop()
{
    // The voices are stopped before the started flag is cleared, which mirrors the order used in
    // Start.
    StopVoices();
    flags &= ~module_flags::kStarted;
}
