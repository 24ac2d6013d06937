#pragma once
// What a patch manager and its DSP-side parameters ask of the container they serve: its handle and
// audio master, its voice list (voice allocation, per-key voices, host-control values), its hidden
// automator modules, its place among containers (parents, clocks) and its host-control routing.
// `ug_container` implements it; a container that lacks one of its hidden modules (no "MIDI Automator
// Output", no patch automator) answers with the neutral result documented below. Declarations only:
// no link dependency.
//
// [audio thread, the connection operations also on the building thread]

#include <cstdint>
#include <string>

class ITsAudioMaster;
class IDspPatchManager;
class UPlug;
class Voice;
class dsp_patch_parameter_base;
class ug_base;

class IParameterContainer
{
public:
    // The container's module handle and the audio master that runs it.
    virtual int32_t ContainerHandle() const = 0;
    virtual ITsAudioMaster* ContainerAudioMaster() const = 0;
    // The patch manager the container's modules use (its own, else its parent's); null when none.
    virtual IDspPatchManager* ContainerPatchManager() const = 0;
    // The nearest container at or above this one that is polyphonic (ug_container::VoiceContainer).
    virtual IParameterContainer* VoiceContainer() = 0;

    // `timestamp`, stamped in the clock of `source`, in this container's clock
    // (ug_container::TranslateTimestamp with `source` as the target of the walk up).
    virtual int64_t TranslateTimestamp(IParameterContainer* source, int64_t timestamp) = 0;
    // The container that holds `plug`'s module (any container of the graph, not only this one).
    virtual IParameterContainer* PlugContainer(const UPlug& plug) const = 0;
    // The polyphonic source downstream of an input plug (UPlug::QueryPolyphonicSource), or null.
    virtual ug_base* QueryPolyphonicSource(UPlug& input) = 0;

    // The container as a voice list.
    virtual bool HasPolyphonicSource() const = 0;
    virtual void SetHoldPedal(bool down) = 0;
    virtual int32_t Polyphony() const = 0;
    virtual void SetPolyphony(int32_t voices) = 0;
    virtual int32_t VoiceReserve() const = 0;
    virtual void SetVoiceReserve(int32_t voices) = 0;
    // Allocation-mode word (host control 14) in effect.
    virtual bool IsMonophonicMode(int32_t allocationMode) const = 0;
    // A negative key (0x8000 and up) releases every voice.
    virtual void ReleaseKey(int64_t timestamp, int16_t key) = 0;
    virtual void KillKey(int64_t timestamp, int32_t key) = 0;
    virtual void NoteOff(int64_t timestamp, int32_t key) = 0;
    virtual void QueueNoteOn(int64_t timestamp, int32_t key, int32_t voiceIndex) = 0;
    // Makes room for the notes a per-key gate parameter queues, so that queuing them allocates
    // nothing; a container no such parameter drives keeps none. [building thread]
    virtual void ExpectNotes() = 0;
    virtual void NoteOnPending(int64_t timestamp) = 0;
    // The voice playing `key`, or null.
    virtual Voice* FindVoiceForKey(int32_t key) = 0;
    // Host controls 14 and 40 hand their value bytes to the voice list.
    virtual void SetHostControlValue(int32_t hostControl, int32_t size, const void* data) = 0;
    // The key and the voice index of a voice of this container.
    virtual int32_t VoiceKey(const Voice& voice) const = 0;
    virtual int32_t VoiceIndex(const Voice& voice) const = 0;

    // The "TS Patch Automator" of voice 0: forward host transport; take a MIDI channel. Nothing
    // when the container has none.
    virtual void EnableTransportForwarding() = 0;
    virtual void SetAutomatorMidiChannel(int32_t channel) = 0;
    // The "MIDI Automator Output" (ug_patch_automator_out). HasMidiAutomatorOutput is false when the
    // container has none; the two sends then do nothing.
    virtual bool HasMidiAutomatorOutput() const = 0;
    virtual void SendProgramChange(int32_t program) = 0;
    virtual void SendParameterChange(float normalized, int32_t index, int32_t controllerId,
                                     const std::u16string& sysex, bool fromProgramChange,
                                     int32_t* lastSent) = 0;

    // Host-control routing: the container's "TS Patch Parameter Setter" feeds `input` from the
    // parameter (ug_patch_param_setter::ConnectParameter).
    virtual void ConnectParameterToPlug(dsp_patch_parameter_base& parameter, UPlug& input) = 0;
    // The parent routes a host control it could not serve (ug_container::RouteHostControlPlug);
    // false when there is no parent.
    virtual bool RouteHostControlToParent(int32_t hostControl, UPlug& input) = 0;

protected:
    ~IParameterContainer() = default;
};
