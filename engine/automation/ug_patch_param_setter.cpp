/*
 * Carries patch parameter and host-control values into a container's graph through output plugs,
 * keeping `outputs_[i]` matched to `plugs[i + 2]` so each output knows what drives it. Each
 * connect call reuses or makes an output, records its source in `outputs_` and hands the plug to
 * the parameter or to the container's voice list. Start sends the values set during the build and,
 * in the first setter of a container with a polyphonic source, starts a self-requeuing
 * voice-priming tick. Clone rebuilds the same registrations for the copy.
 * MoveOutputToContainerSetter and InsertSnapshotManagerDelay rewire plugs after the build, keeping
 * both lists aligned.
 */
#include "engine/automation/ug_patch_param_setter.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_creation.h"
#include "engine/core/module_flags.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "registry/module_info.h"

#include <algorithm>

namespace
{
// Module id that InsertSnapshotManagerDelay looks for among the container's modules, and the id of
// its output pin that feeds every snap plug.
constexpr char16_t kSnapshotManagerId[] = u"QX SnapshotManager";
constexpr int32_t kSnapshotManagerOutputPin = 1;
} // namespace

ug_patch_param_setter::ug_patch_param_setter()
{
    flags |= module_flags::kParameterSetter;
}

void ug_patch_param_setter::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &midiIn_, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", 0, u"", nullptr);
    AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", 0, u"", nullptr);
}

UPlug* ug_patch_param_setter::NewOutput(UPlug* input)
{
    // The output copies only the input's datatype and its parameter and host-connect flags, and is
    // marked value-changed from the start; storage is made only after AddPlug.
    auto* output = new UPlug(this, DIR_OUT, input->datatype);
    output->flags = static_cast<uint16_t>(
        (input->flags & (plug_flags::kParameter | plug_flags::kHostConnect)) | plug_flags::kValueChanged);
    AddPlug(output);
    output->CreateStorage();
    return output;
}

UPlug* ug_patch_param_setter::AddParameterOutput(dsp_patch_parameter_base* parameter, UPlug* input)
{
    UPlug* output = NewOutput(input);
    // Per-voice values only for parameters bound to a per-voice host control, and never for MIDI
    // outputs.
    if (parameter && isPerVoiceHostControl(parameter->hostControl) && input->datatype != DT_MIDI)
        output->flags |= plug_flags::kPerVoiceValues;
    // An entry is pushed even for a null parameter so that `outputs_` stays aligned with the
    // plugs; -1 marks a parameter output.
    outputs_.push_back({parameter, nullptr, -1});
    ConnectPlugsAcrossOversamplers(this, output, input);
    if (parameter)
        parameter->AddPlug(output);
    return output;
}

// One output per parameter: a second input for the same parameter is fed by the existing output
// (found by linear search) instead of a new one.
void ug_patch_param_setter::ConnectParameter(dsp_patch_parameter_base& parameter, UPlug& input)
{
    for (size_t i = 0; i < outputs_.size(); ++i)
    {
        if (outputs_[i].parameter == &parameter)
        {
            ConnectPlugsAcrossOversamplers(this, plugs[i + kFirstOutput], &input);
            return;
        }
    }
    AddParameterOutput(&parameter, &input);
}

// Never reuses an output; the parameter is null when there is no manager or no match, and an
// output is still made.
void ug_patch_param_setter::ConnectModuleParameter(int32_t moduleHandle, int32_t parameterId, UPlug& input)
{
    IDspPatchManager* manager = PatchManager();
    dsp_patch_parameter_base* parameter =
        manager ? manager->FindParameter(moduleHandle, parameterId) : nullptr;
    AddParameterOutput(parameter, &input);
}

// Host-control outputs are keyed by container and control together, so the same control of two
// containers gets two outputs.
void ug_patch_param_setter::ConnectHostControl(ug_container& container, int32_t hostControl, UPlug& input)
{
    for (size_t i = 0; i < outputs_.size(); ++i)
    {
        if (outputs_[i].container == &container && outputs_[i].hostControl == hostControl)
        {
            ConnectPlugsAcrossOversamplers(this, plugs[i + kFirstOutput], &input);
            return;
        }
    }
    UPlug* output = NewOutput(&input);
    // Every host control except HC_VOICE_ACTIVE gets per-voice values.
    if (hostControl != HC_VOICE_ACTIVE)
        output->flags |= plug_flags::kPerVoiceValues;
    outputs_.push_back({nullptr, &container, hostControl});
    container.AddVoicePlug(hostControl, output);
    ConnectPlugsAcrossOversamplers(this, output, &input);
}

int32_t ug_patch_param_setter::Start()
{
    processRoutine = &ug_base::SleepWhenIdle;
    ug_base::Start();
    SendChangedOutputs();
    if (!isSecondSetter_ && ParentContainer() && ParentContainer()->HasPolyphonicSource())
    {
        // Four blocks, at least 4 samples if the block size is 0 or less: a block of 96 gives 384,
        // with the first tick at `clock + 768`. A second setter never ticks.
        tickInterval_ = 4 * std::max(audioMaster->BlockSize(), 1);
        QueueEvent(new TimedEvent(clock + 2 * tickInterval_, event_kind::kVoicePrimingTick));
        // While ticking, the setter runs ProcessNothing instead of sleeping when idle.
        processRoutine = &ug_base::ProcessNothing;
    }
    return 0;
}

void ug_patch_param_setter::DispatchEvent(const TimedEvent* event)
{
    switch (event->kind)
    {
    case event_kind::kVoicePrimingTick:
        if (ParentContainer())
            ParentContainer()->PrimeNextVoice();
        // Each tick queues the next one, so ticking goes on for as long as the setter runs.
        QueueEvent(new TimedEvent(clock + tickInterval_, event_kind::kVoicePrimingTick));
        break;
    case event_kind::kRetryPendingNotes:
        if (ParentContainer())
            ParentContainer()->NoteOnPending(event->timestamp);
        break;
    default:
        ug_base::DispatchEvent(event);
        break;
    }
}

ug_base* ug_patch_param_setter::Clone()
{
    auto* clone = static_cast<ug_patch_param_setter*>(ug_base::Clone());
    // Storage comes before the registrations; the loop stops at the first output plug the clone
    // lacks, leaving the later ones unregistered.
    clone->CreateAllPlugStorage();
    clone->outputs_ = outputs_;
    clone->isSecondSetter_ = isSecondSetter_;
    for (size_t i = 0; i < outputs_.size(); ++i)
    {
        UPlug* plug = clone->PlugAt(static_cast<int32_t>(i) + kFirstOutput);
        if (!plug)
            break;
        const OutputEntry& entry = outputs_[i];
        if (entry.parameter)
            entry.parameter->AddPlug(plug);
        else if (entry.container)
            entry.container->AddVoicePlug(entry.hostControl, plug);
    }
    return clone;
}

void ug_patch_param_setter::MoveOutputToContainerSetter(UPlug* output)
{
    // A second setter never moves its own outputs on, so there is at most one level. The search
    // starts at plug 2, so the MIDI plugs are never moved; the `min` covers a setter with fewer
    // plugs.
    if (isSecondSetter_ || !ParentContainer())
        return;
    auto it = std::find(plugs.begin() + std::min<size_t>(kFirstOutput, plugs.size()), plugs.end(), output);
    if (it == plugs.end())
        return;
    if (!secondSetter_)
    {
        // Made by id; if that yields no setter, it is deleted and a setter is constructed
        // directly.
        ug_base* made = CreateModuleById(u"TS Patch Parameter Setter");
        secondSetter_ = dynamic_cast<ug_patch_param_setter*>(made);
        if (!secondSetter_)
        {
            delete made;
            secondSetter_ = new ug_patch_param_setter();
        }
        secondSetter_->isSecondSetter_ = true;
        ParentContainer()->AddModule(secondSetter_);
        secondSetter_->AttachHelperModule(ParentContainer());
    }

    const auto position = static_cast<size_t>(it - plugs.begin());
    // The entry is copied before the erase below. The plug object itself moves: its owner, index
    // and pin id become its new end position in the second setter.
    secondSetter_->outputs_.push_back(outputs_[position - kFirstOutput]);
    output->owner = secondSetter_;
    output->index = static_cast<int16_t>(secondSetter_->plugs.size());
    output->pinId = output->index;
    // Its parameter's values then arrive one internal block later.
    output->flags |= plug_flags::kOneBlockDelay;
    secondSetter_->plugs.push_back(output);

    // Erasing both the plug and its entry keeps them aligned; plugs after it shift down one, and
    // renumbering from `position` keeps index and pin id equal to their place.
    plugs.erase(it);
    outputs_.erase(outputs_.begin() + static_cast<std::ptrdiff_t>(position - kFirstOutput));
    for (size_t i = position; i < plugs.size(); ++i)
    {
        plugs[i]->index = static_cast<int16_t>(i);
        plugs[i]->pinId = static_cast<int32_t>(i);
    }
}

void ug_patch_param_setter::InsertSnapshotManagerDelay(ug_container& container)
{
    // Without snap plugs, a snapshot manager module or its output pin, the snap plugs stay
    // unconnected.
    if (snapPlugs_.empty())
        return;
    ug_base* manager = nullptr;
    for (ug_base* module : container.Modules())
    {
        if (module->moduleInfo && module->moduleInfo->Id() == kSnapshotManagerId)
        {
            manager = module;
            break;
        }
    }
    if (!manager)
        return;
    UPlug* source = manager->FindPlugById(kSnapshotManagerOutputPin);
    if (!source)
        return;
    // Marks every module upstream of the manager, so a snap plug whose owner carries the flag
    // would close a loop.
    manager->PropagateFlagUpstream(module_flags::kFeedsSnapshotManager);

    ug_base* delay = nullptr;
    for (UPlug* snap : snapPlugs_)
    {
        if ((snap->owner->flags & module_flags::kFeedsSnapshotManager) == 0)
        {
            ConnectPlugs(this, source, snap);
            continue;
        }
        // A direct connection would close a loop through the snapshot manager.
        if (!delay)
        {
            delay = CreateModuleById(u"TS Feedback Delay - Int");
            if (!delay)
                return;
            container.AddModule(delay);
            delay->AttachHelperModule(&container);
            delay->CreateHelperModules();
            if (UPlug* in = delay->PlugAt(0))
                ConnectPlugs(this, source, in);
        }
        if (UPlug* out = delay->PlugAt(1))
            ConnectPlugs(this, out, snap);
    }
}
