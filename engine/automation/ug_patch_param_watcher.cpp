/*
 * Writes module outputs back into patch parameters and host controls through this module's input
 * plugs. Each watch call adds an input connected to the output and records the written parameter
 * at `parameters_[plug - 3]`, null when none is found. The first call also links "MIDI Out" to the
 * automator output's "Hidden Input". On the audio thread InputStateChanged hands each new value to
 * its parameter, per voice where MarkPolyphonicInputs flagged the input. In clones
 * MarkPolyphonicInputs also compacts the plugs and parameters together.
 */
#include "engine/automation/ug_patch_param_watcher.h"

#include "engine/core/module_flags.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

ug_patch_param_watcher::ug_patch_param_watcher()
{
    flags |= module_flags::kNeverSuspended;
}

void ug_patch_param_watcher::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &midiIn_, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, &virtualVoiceId_, u"Voice/VirtualVoiceId", DIR_IN, DT_INT, u"", u"",
                      PF_POLYPHONIC | PF_HOST_CONNECT, u"", nullptr);
}

int32_t ug_patch_param_watcher::Start()
{
    processRoutine = &ug_base::SleepWhenIdle;
    return ug_base::Start();
}

UPlug* ug_patch_param_watcher::AddWatchedPlug(UPlug& output)
{
    auto* input = new UPlug(this, DIR_IN, output.datatype);
    input->flags |= plug_flags::kNonLinear;
    AddPlug(input);
    input->CreateStorage();
    ConnectPlugs(this, &output, input);

    // Linked to the automator output, the watcher runs before it.
    UPlug* midiOut = PlugAt(1);
    // Only the first watched plug makes this link, since "MIDI Out" is connected from then on;
    // nothing is linked without a container, an automator output or its "Hidden Input" pin.
    if (midiOut && midiOut->connections.empty() && patchManagerContainer)
    {
        if (ug_base* automatorOutput = patchManagerContainer->MidiAutomatorOutput())
        {
            if (UPlug* hiddenInput = automatorOutput->FindPlugByName(u"Hidden Input"))
                ConnectPlugs(this, midiOut, hiddenInput);
        }
    }
    return input;
}

void ug_patch_param_watcher::WatchModuleParameter(int32_t moduleHandle, int32_t parameterId, UPlug& output)
{
    UPlug* input = AddWatchedPlug(output);
    IDspPatchManager* manager = PatchManager();
    dsp_patch_parameter_base* parameter =
        manager ? manager->FindParameter(moduleHandle, parameterId) : nullptr;
    if (parameter)
        parameter->AddPlug(input);
    // Pushed even when null, so `parameters_` stays aligned with the watched plugs.
    parameters_.push_back(parameter);
}

void ug_patch_param_watcher::WatchPlug(int32_t id, UPlug& output)
{
    UPlug* input = AddWatchedPlug(output);
    IDspPatchManager* manager = PatchManager();
    dsp_patch_parameter_base* parameter = nullptr;
    if (manager)
    {
        // A parameter plug binds by parameter handle, any other by host-control id; without a
        // manager, null is recorded.
        parameter = (output.flags & plug_flags::kParameter) ? manager->ConnectParameterPlug(id, input)
                                                            : manager->ConnectHostControlPlug(id, input);
    }
    parameters_.push_back(parameter);
}

dsp_patch_parameter_base* ug_patch_param_watcher::WatchedParameter(int32_t plugIndex) const
{
    // Plug 3 maps to entry 0; plugs 0 to 2 and any past the list give null.
    const int32_t entry = plugIndex - kFirstWatchedPlug;
    if (entry < 0 || entry >= static_cast<int32_t>(parameters_.size()))
        return nullptr;
    return parameters_[static_cast<size_t>(entry)];
}

void ug_patch_param_watcher::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    if (input->index == kVirtualVoiceIdPlug)
    {
        // A change of voice id re-sends every per-voice watched input with the new id; inputs not
        // flagged per voice are skipped.
        for (size_t i = kFirstWatchedPlug; i < plugs.size(); ++i)
        {
            UPlug* watched = plugs[i];
            dsp_patch_parameter_base* parameter = WatchedParameter(static_cast<int32_t>(i));
            if (parameter && (watched->flags & plug_flags::kWatchedPerVoice))
                parameter->TakeFromPlug(virtualVoiceId_, *watched);
        }
        return;
    }
    // A value written to no parameter (none was found for the plug) is dropped.
    if (dsp_patch_parameter_base* parameter = WatchedParameter(input->index))
        parameter->TakeFromPlug((input->flags & plug_flags::kWatchedPerVoice) ? virtualVoiceId_ : 0, *input);
}

ug_base* ug_patch_param_watcher::Clone()
{
    auto* clone = static_cast<ug_patch_param_watcher*>(ug_base::Clone());
    clone->CreateAllPlugStorage();
    // The clone shares the prototype's parameter pointers, position for position.
    clone->parameters_ = parameters_;
    return clone;
}

void ug_patch_param_watcher::MarkPolyphonicInputs()
{
    for (size_t i = kFirstWatchedPlug; i < plugs.size(); ++i)
    {
        UPlug* watched = plugs[i];
        // Only the first connection decides whether the input counts as polyphonic.
        if (!watched->connections.empty() &&
            (watched->connections.front()->owner->flags & module_flags::kPolyphonic))
            watched->flags |= plug_flags::kWatchedPerVoice;
    }
    // The prototype keeps every watched input; only clones drop any.
    if (prototype == this)
        return;

    // A clone watches only the outputs of its own voice.
    size_t kept = kFirstWatchedPlug;
    for (size_t i = kFirstWatchedPlug; i < plugs.size(); ++i)
    {
        UPlug* watched = plugs[i];
        const size_t entry = i - kFirstWatchedPlug;
        if (watched->flags & plug_flags::kWatchedPerVoice)
        {
            plugs[kept] = watched;
            parameters_[kept - kFirstWatchedPlug] = entry < parameters_.size() ? parameters_[entry] : nullptr;
            watched->index = static_cast<int16_t>(kept);
            watched->pinId = static_cast<int32_t>(kept);
            ++kept;
            continue;
        }
        watched->DisconnectAll();
        delete watched;
    }
    plugs.resize(kept);
    parameters_.resize(kept - kFirstWatchedPlug);
}
