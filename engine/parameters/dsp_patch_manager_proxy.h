#pragma once
// Stands in for the patch manager inside an oversampled container that has none of its own. It
// forwards to the patch manager of the container around the oversampler, converting the time
// stamps of MIDI, voice starts and controller values from the inner clock into the outer one:
// (t - clock offset) / factor, truncating towards zero. Operations that belong to a manager's own
// parameters (programs, presets, channel) do nothing here. [audio thread, set-up on the building
// thread]

#include "i_dsp_patch_manager.h"

// What the proxy asks of the oversampler that runs its container (`ug_oversampler` implements it).
class IOversamplerLink
{
public:
    // The patch manager of the oversampler module itself (the container around it).
    virtual IDspPatchManager* OuterPatchManager() = 0;
    // Inner clock minus factor x the oversampler's own clock.
    virtual int64_t ClockOffset() const = 0;
    virtual int32_t Factor() const = 0;

protected:
    ~IOversamplerLink() = default;
};

class DspPatchManagerProxy final : public IDspPatchManager
{
public:
    DspPatchManagerProxy(IParameterContainer* innerContainer, IOversamplerLink* oversampler)
        : innerContainer_(innerContainer), oversampler_(oversampler)
    {
    }

    // An inner time stamp in the clock of the container around the oversampler.
    int64_t OuterTime(int64_t innerTime) const;

    void CompleteSetup() override {}
    void OnMidi(VoiceControlState* source, int64_t timestamp, const uint8_t* message, int32_t length,
                bool fromRedirect) override;
    void ExpectMidi() override;
    float StartVoice(IParameterContainer* container, int64_t timestamp, Voice* voice,
                     bool retrigger) override;
    void ApplyCurrentProgram() override {}
    void ReceiveContainerMessage(int32_t, my_input_stream&) override {}
    void RouteControllerValue(IParameterContainer* container, int64_t timestamp, int32_t controllerId,
                              float normalized, bool hostControlFlag, bool plainFlag) override;
    void SetControllerValueRaw(int64_t, int32_t, const void*, int32_t) override {}
    void SetPresetXml(const std::string&) override {}
    void SetParameterNormalized(int64_t, int32_t, float) override {}
    void SetParameterRamp(int64_t, int32_t, float, int32_t) override {}
    size_t HostAutomationConnections(bool) const override { return 0; }
    bool ContinuousHostValue(int32_t, float&) const override { return false; }
    void GetPresetXml(std::string&, bool) override {}
    dsp_patch_parameter_base* FindHostControlParameter(int32_t hostControl) override;
    dsp_patch_parameter_base* CreateParameterByTypeId(int32_t) override { return nullptr; }
    dsp_patch_parameter_base* CreateParameter(const InterfaceObject& pin, int32_t parameterFlags) override;
    dsp_patch_parameter_base* ConnectHostControlPlug(int32_t hostControl, UPlug* plug) override;
    void ConnectHostControl(int32_t hostControl, UPlug* plug) override;
    dsp_patch_parameter_base* ConnectParameterPlug(int32_t parameterHandle, UPlug* plug) override;
    ug_base* FindPolyphonicSourceForContainer(IParameterContainer* container) override;
    void SetProgramNumber(int32_t) override {}
    int32_t GetProgramNumber() const override { return 0; }
    void ChangeProgram(int32_t) override {}
    void SetMidiChannel(int32_t) override {}
    int32_t GetMidiChannel() const override { return 0; }
    void SuppressNoteHandling() override {}
    void SetParameterControllerId(dsp_patch_parameter_base*, int32_t) override {}
    IParameterContainer* GetContainer() const override { return nullptr; }
    void AttachContainer(IParameterContainer*) override {}
    dsp_patch_parameter_base* FindParameter(int32_t moduleHandle, int32_t parameterId) override;

    IParameterContainer* InnerContainer() const { return innerContainer_; }

private:
    IDspPatchManager* Outer() const { return oversampler_ ? oversampler_->OuterPatchManager() : nullptr; }

    IParameterContainer* innerContainer_;
    IOversamplerLink* oversampler_;
};
