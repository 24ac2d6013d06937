#pragma once
// The patch manager of a container with a "PatchManager" element: it owns the container's DSP-side
// patch parameters, finds them by handle, host index, host control or (module, parameter id),
// connects module plugs to them, turns MIDI into parameter values, starts voices with their per-key
// values, keeps the program number and MIDI channel, and reads and writes the preset XML.
//
// Set up on the building thread; then used on the audio thread, except GetPresetXml and
// SetPresetXml, which also run on a thread that holds the graph while no block runs (a rebuild, or
// the patch state while the processor is not processing). While blocks run, the patch state goes
// through PresetValues, whose audio-thread part only copies values.

#include "i_dsp_patch_manager.h"
#include "midi_input_decoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The plug-in id written into preset texts ("pluginId"). The plug-in sets it from its factory
// document when it loads; 0 until then. [any thread]
void setPresetPluginId(int32_t pluginId);
int32_t presetPluginId();

class DspPatchManager final : public IDspPatchManager
{
public:
    explicit DspPatchManager(IParameterContainer* container);
    // Deletes every parameter.
    ~DspPatchManager() override;
    DspPatchManager(const DspPatchManager&) = delete;
    DspPatchManager& operator=(const DspPatchManager&) = delete;

    void CompleteSetup() override;
    void OnMidi(VoiceControlState* source, int64_t timestamp, const uint8_t* message, int32_t length,
                bool fromRedirect) override;
    void ExpectMidi() override { midi_.PrepareDataEntry(); }
    float StartVoice(IParameterContainer* container, int64_t timestamp, Voice* voice,
                     bool retrigger) override;
    void ApplyCurrentProgram() override;
    void ReceiveContainerMessage(int32_t messageId, my_input_stream& payload) override;
    void RouteControllerValue(IParameterContainer* container, int64_t timestamp, int32_t controllerId,
                              float normalized, bool hostControlFlag, bool plainFlag) override;
    void SetControllerValueRaw(int64_t timestamp, int32_t controllerId, const void* data,
                               int32_t size) override;
    void SetPresetXml(const std::string& text) override;
    void SetParameterNormalized(int64_t timestamp, int32_t index, float normalized) override;
    void SetParameterRamp(int64_t timestamp, int32_t index, float normalized, int32_t samples) override;
    size_t HostAutomationConnections(bool continuous) const override;
    bool ContinuousHostValue(int32_t index, float& normalized) const override;
    const dsp_patch_parameter_base* HostIndexParameter(int32_t index) const override;
    void GetPresetXml(std::string& text, bool includeUnsaved) override;
    dsp_patch_parameter_base* FindHostControlParameter(int32_t hostControl) override;
    dsp_patch_parameter_base* CreateParameterByTypeId(int32_t typeId) override;
    dsp_patch_parameter_base* CreateParameter(const InterfaceObject& pin, int32_t parameterFlags) override;
    dsp_patch_parameter_base* ConnectHostControlPlug(int32_t hostControl, UPlug* plug) override;
    void ConnectHostControl(int32_t hostControl, UPlug* plug) override;
    dsp_patch_parameter_base* ConnectParameterPlug(int32_t parameterHandle, UPlug* plug) override;
    ug_base* FindPolyphonicSourceForContainer(IParameterContainer* container) override;
    void SetProgramNumber(int32_t program) override { programNumber_ = program; }
    int32_t GetProgramNumber() const override { return programNumber_; }
    void ChangeProgram(int32_t program) override;
    void SetMidiChannel(int32_t channel) override { midiChannel_ = channel; }
    int32_t GetMidiChannel() const override { return midiChannel_; }
    void SuppressNoteHandling() override { notesSuppressed_ = true; }
    void SetParameterControllerId(dsp_patch_parameter_base* parameter, int32_t controllerId) override;
    IParameterContainer* GetContainer() const override { return container_; }
    void AttachContainer(IParameterContainer* container) override;
    dsp_patch_parameter_base* FindParameter(int32_t moduleHandle, int32_t parameterId) override;

    // The first parameter with that handle, or null.
    dsp_patch_parameter_base* FindParameterByHandle(int32_t handle);
    // The first list parameter that took the place of the slider with that handle, or null.
    dsp_patch_parameter_base* FindParameterByFormerSliderHandle(int32_t handle);
    // Selects program `program` without telling the controller: each parameter with several patches
    // applies the new program's value where it differs.
    void ChangeProgramNumber(int32_t program);

    const std::vector<std::unique_ptr<dsp_patch_parameter_base>>& Parameters() const { return parameters_; }
    dsp_patch_parameter_base* LearnTarget() const { return learnTarget_; }
    bool EmulateIgnoreProgramChange() const { return emulateIgnoreProgramChange_; }

private:
    class MidiRouting;

    // Controller registry: (controller id, parameter) sorted by id, equal ids in registration order.
    // Each parameter has at most one entry, so a capacity of one entry per parameter (reserved as
    // parameters are created) keeps registration on the audio thread (MIDI learn) free of allocation.
    struct Registration
    {
        int32_t controllerId;
        dsp_patch_parameter_base* parameter;
    };
    std::vector<Registration>::const_iterator RegisteredBegin(int32_t controllerId) const;
    void Adopt(dsp_patch_parameter_base* parameter);
    void Unregister(dsp_patch_parameter_base* parameter);
    // Calls `action` for each parameter registered under exactly `controllerId`, in registration order.
    template <typename Action> void ForEachRegistered(int32_t controllerId, Action action);
    void SendProgramToController(int32_t program);

    std::vector<std::unique_ptr<dsp_patch_parameter_base>> parameters_;
    std::vector<dsp_patch_parameter_base*> polyphonicParameters_;
    dsp_patch_parameter_base* learnTarget_ = nullptr;
    std::vector<Registration> registry_;
    IParameterContainer* container_;
    int32_t programNumber_ = 0;
    int32_t midiChannel_ = -1;
    int32_t triggerCounter_ = 0;
    std::vector<dsp_patch_parameter_base*> parametersByIndex_;
    MidiInputDecoder midi_{MidiInputDecoder::WithoutDataEntryTable{}};
    bool notesSuppressed_ = false;
    bool emulateIgnoreProgramChange_ = false;
};
