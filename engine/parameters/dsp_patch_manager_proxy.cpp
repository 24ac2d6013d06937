/*
 * Every forwarding method asks the link for the outer manager afresh through Outer(), so it
 * follows whatever OuterPatchManager returns at the time of the call. When the link or its outer
 * manager is null, void calls do nothing, StartVoice gives 0 and lookups give null. Only the calls
 * that carry a time stamp go through OuterTime; the others pass their arguments on unchanged.
 */
#include "dsp_patch_manager_proxy.h"

#include <algorithm>

int64_t DspPatchManagerProxy::OuterTime(int64_t innerTime) const
{
    // A factor below 1 counts as 1, so the division never divides by zero. With offset 8 and
    // factor 4, inner 1000 gives (1000 - 8) / 4 = 248. Integer division truncates, so inner 5
    // gives -3 / 4 = 0 and inner -12 gives -20 / 4 = -5.
    const int64_t factor = std::max<int32_t>(oversampler_->Factor(), 1);
    return (innerTime - oversampler_->ClockOffset()) / factor;
}

void DspPatchManagerProxy::OnMidi(VoiceControlState* source, int64_t timestamp, const uint8_t* message,
                                  int32_t length, bool fromRedirect)
{
    // The source, bytes, length and redirect flag go through untouched; only the time stamp moves
    // to the outer clock.
    if (IDspPatchManager* outer = Outer())
        outer->OnMidi(source, OuterTime(timestamp), message, length, fromRedirect);
}

void DspPatchManagerProxy::ExpectMidi()
{
    if (IDspPatchManager* outer = Outer())
        outer->ExpectMidi();
}

float DspPatchManagerProxy::StartVoice(IParameterContainer* container, int64_t timestamp, Voice* voice,
                                       bool retrigger)
{
    IDspPatchManager* outer = Outer();
    // With no outer manager the voice start gets 0.
    return outer ? outer->StartVoice(container, OuterTime(timestamp), voice, retrigger) : 0.0f;
}

void DspPatchManagerProxy::RouteControllerValue(IParameterContainer* container, int64_t timestamp,
                                                int32_t controllerId, float normalized, bool hostControlFlag,
                                                bool plainFlag)
{
    if (IDspPatchManager* outer = Outer())
        outer->RouteControllerValue(container, OuterTime(timestamp), controllerId, normalized,
                                    hostControlFlag, plainFlag);
}

// Lookups and connections carry no time stamp and are forwarded as they are.
dsp_patch_parameter_base* DspPatchManagerProxy::FindHostControlParameter(int32_t hostControl)
{
    IDspPatchManager* outer = Outer();
    return outer ? outer->FindHostControlParameter(hostControl) : nullptr;
}

dsp_patch_parameter_base* DspPatchManagerProxy::CreateParameter(const InterfaceObject& pin,
                                                                int32_t parameterFlags)
{
    IDspPatchManager* outer = Outer();
    return outer ? outer->CreateParameter(pin, parameterFlags) : nullptr;
}

dsp_patch_parameter_base* DspPatchManagerProxy::ConnectHostControlPlug(int32_t hostControl, UPlug* plug)
{
    IDspPatchManager* outer = Outer();
    return outer ? outer->ConnectHostControlPlug(hostControl, plug) : nullptr;
}

void DspPatchManagerProxy::ConnectHostControl(int32_t hostControl, UPlug* plug)
{
    if (IDspPatchManager* outer = Outer())
        outer->ConnectHostControl(hostControl, plug);
}

dsp_patch_parameter_base* DspPatchManagerProxy::ConnectParameterPlug(int32_t parameterHandle, UPlug* plug)
{
    IDspPatchManager* outer = Outer();
    return outer ? outer->ConnectParameterPlug(parameterHandle, plug) : nullptr;
}

ug_base* DspPatchManagerProxy::FindPolyphonicSourceForContainer(IParameterContainer* container)
{
    IDspPatchManager* outer = Outer();
    return outer ? outer->FindPolyphonicSourceForContainer(container) : nullptr;
}

dsp_patch_parameter_base* DspPatchManagerProxy::FindParameter(int32_t moduleHandle, int32_t parameterId)
{
    IDspPatchManager* outer = Outer();
    return outer ? outer->FindParameter(moduleHandle, parameterId) : nullptr;
}
