#pragma once
// The interface through which modules, containers, the audio master and the SDK module adapter reach
// a container's DSP-side patch parameters: `DspPatchManager` for a container with its own
// "PatchManager", `DspPatchManagerProxy` inside an oversampled container.
//
// Everything runs on the audio thread, except that set-up (CreateParameter..., Connect...,
// AttachContainer, FindPolyphonicSourceForContainer) runs on the building thread before the graph
// starts, and GetPresetXml and SetPresetXml also run on a thread that holds the graph while no block
// runs (a rebuild, or the patch state while the processor is not processing).

#include <cstddef>
#include <cstdint>
#include <string>

class IParameterContainer;
class InterfaceObject;
class UPlug;
class Voice;
class VoiceControlState;
class dsp_patch_parameter_base;
class my_input_stream;
class ug_base;

class IDspPatchManager
{
public:
    virtual ~IDspPatchManager() = default;

    // Indexes the parameters, collects the polyphonic ones and sends every value to the graph.
    // [audio thread, when the container starts]
    virtual void CompleteSetup() = 0;
    // MIDI bytes from `source` (the container's patch automator, or a MIDI-to-CV redirect when
    // `fromRedirect`), stamped `timestamp` in the clock of the source's container.
    virtual void OnMidi(VoiceControlState* source, int64_t timestamp, const uint8_t* message, int32_t length,
                        bool fromRedirect) = 0;
    // MIDI may reach the manager through OnMidi: a patch automator or MIDI-to-CV redirect serving it
    // has something connected to its "MIDI In". The manager makes what decoding needs (the RPN and
    // NRPN data-entry values); one that no MIDI can reach keeps none. [building thread, as those
    // modules start]
    virtual void ExpectMidi() = 0;
    // Sends `container`'s per-key values for the voice's key to the voice; returns its pitch in volts
    // (0 without a "Voice/Pitch" parameter). `retrigger`: a new "Voice/Trigger" value is made.
    virtual float StartVoice(IParameterContainer* container, int64_t timestamp, Voice* voice,
                             bool retrigger) = 0;
    // Re-applies every value of the current program (the automator's "Send All On Patch Change").
    virtual void ApplyCurrentProgram() = 0;
    // "EIPC", "setc", "setp" addressed to the container.
    virtual void ReceiveContainerMessage(int32_t messageId, my_input_stream& payload) = 0;
    // One normalised controller value (0..1) for the parameters registered under `controllerId`.
    // hostControlFlag and plainFlag gate the hold pedals and bend (MIDI to parameters).
    virtual void RouteControllerValue(IParameterContainer* container, int64_t timestamp, int32_t controllerId,
                                      float normalized, bool hostControlFlag, bool plainFlag) = 0;
    // Raw value bytes for every parameter registered under exactly `controllerId` (host transport).
    virtual void SetControllerValueRaw(int64_t timestamp, int32_t controllerId, const void* data,
                                       int32_t size) = 0;
    // Applies a preset text (UTF-8); a text that does not parse changes nothing.
    virtual void SetPresetXml(const std::string& text) = 0;
    // Host automation of the parameter at host index `index`; not reported back to the controller.
    virtual void SetParameterNormalized(int64_t timestamp, int32_t index, float normalized) = 0;
    // The same for a parameter that moves continuously (ContinuousHostValue): the value ends a
    // straight line over `samples` samples from `timestamp`, which the modules that follow lines
    // glide along (dsp_patch_parameter_base::SetNormalizedRampAt). [audio thread]
    virtual void SetParameterRamp(int64_t timestamp, int32_t index, float normalized, int32_t samples) = 0;
    // The plug connections that SetParameterNormalized sends a value on, summed over every host
    // index whose parameter moves continuously (ContinuousHostValue), or over every other one: the
    // events one new value of each of those parameters queues at most.
    // [building thread, after CompleteSetup]
    virtual size_t HostAutomationConnections(bool continuous) const = 0;
    // Whether the parameter at host index `index` moves continuously, every value between two
    // others meaning something (a float), so that a host's automation may glide through it; if so,
    // `normalized` is where it stands, as SetParameterNormalized takes it (0..1). False, leaving
    // `normalized` unchanged, for a parameter with steps (a list, a switch, an integer) and for an
    // index without parameter. [audio thread]
    virtual bool ContinuousHostValue(int32_t index, float& normalized) const = 0;
    // The parameter at host index `index`, or null; a caller that sets it from a host's queue asks
    // it for its steps (dsp_patch_parameter_base::HostStep) and still sets it through
    // SetParameterNormalized. [audio thread]
    virtual const dsp_patch_parameter_base* HostIndexParameter(int32_t) const { return nullptr; }
    // Writes the preset text (UTF-8) into `text`. includeUnsaved: also parameters that are not
    // persistent but have no host control and drive a plug.
    virtual void GetPresetXml(std::string& text, bool includeUnsaved) = 0;
    virtual dsp_patch_parameter_base* FindHostControlParameter(int32_t hostControl) = 0;
    // A new parameter of a registered persistence type, owned by the manager; null for an unknown id.
    virtual dsp_patch_parameter_base* CreateParameterByTypeId(int32_t typeId) = 0;
    // A parameter declared by a module: `pin` gives datatype, default, flags and host control;
    // `parameterFlags` are its parameter description's flags (0x400000 polyphonic, 0x800000
    // polyphonic gate). Null for a datatype without parameter type.
    virtual dsp_patch_parameter_base* CreateParameter(const InterfaceObject& pin, int32_t parameterFlags) = 0;
    virtual dsp_patch_parameter_base* ConnectHostControlPlug(int32_t hostControl, UPlug* plug) = 0;
    virtual void ConnectHostControl(int32_t hostControl, UPlug* plug) = 0;
    virtual dsp_patch_parameter_base* ConnectParameterPlug(int32_t parameterHandle, UPlug* plug) = 0;
    // The polyphonic source below `container`'s per-key parameters, or null.
    virtual ug_base* FindPolyphonicSourceForContainer(IParameterContainer* container) = 0;
    virtual void SetProgramNumber(int32_t program) = 0;
    virtual int32_t GetProgramNumber() const = 0;
    // Selects a program and writes "pat2" to the controller, also when it did not change.
    virtual void ChangeProgram(int32_t program) = 0;
    virtual void SetMidiChannel(int32_t channel) = 0;
    virtual int32_t GetMidiChannel() const = 0;
    // Notes are left to a MIDI-to-CV redirect of the container.
    virtual void SuppressNoteHandling() = 0;
    // Registers `parameter` under `controllerId` (-2 arms MIDI learn, negative ids unregister).
    virtual void SetParameterControllerId(dsp_patch_parameter_base* parameter, int32_t controllerId) = 0;
    virtual IParameterContainer* GetContainer() const = 0;
    // Every parameter whose container handle is `container`'s records the container; a per-key gate
    // among them makes room in it for the notes it starts.
    virtual void AttachContainer(IParameterContainer* container) = 0;
    // The first parameter of module `moduleHandle` with module parameter id `parameterId`, or null.
    virtual dsp_patch_parameter_base* FindParameter(int32_t moduleHandle, int32_t parameterId) = 0;
};
