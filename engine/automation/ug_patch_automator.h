#pragma once
// "TS Patch Automator": the hidden MIDI consumer of a container that owns a patch manager. The
// container's MIDI input reaches the patch manager through it (with its MIDI tuning table); it turns
// the host transport into controller values (tempo, time signature, bar start, playing, song
// position); and in the top container it is the clock that services the controller-to-DSP queue
// about sixty times a second.
//
// [audio thread, BindPlugById and Start on the building thread]

#include "engine/automation/ug_midi_device.h"
#include "engine/events/transport_record.h"
#include "engine/parameters/voice_control_state.h"
#include "engine/voices/i_container_automators.h"

#include <cstdint>

class IDspPatchManager;

class ug_patch_automator : public ug_midi_device, public VoiceControlState, public IPatchAutomator
{
public:
    ug_patch_automator();

    ug_base* CreateInstance() override { return new ug_patch_automator(); }
    // Its pins come from a static table: "MIDI Out" (2), "Hidden Output" (3) and "Send All On Patch
    // Change" (4) are bound here.
    void BindPlugById(int32_t pinId, UPlug* plug) override;
    // Listens to the host transport, takes the container's tuning from the shell (storing it the
    // first time), starts as a MIDI module, re-applies the program when "Send All On Patch Change"
    // is on; in the top container of the patch's own audio master it starts ticking.
    int32_t Start() override;
    // The tick (kind 18) services the controller-to-DSP queue; every other kind as a MIDI module.
    void DispatchEvent(const TimedEvent* event) override;
    // MIDI from "MIDI In" that passed the channel filter goes to the patch manager.
    void ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes) override;

    // IPatchAutomator.
    void SetMidiChannel(int32_t midiChannel) override { channel = static_cast<int16_t>(midiChannel); }
    void EnableTransportForwarding() override { transportForwarding_ = true; }
    // One block's host transport (the time-information layout): changed tempo, time signature, bar
    // start, playing state and song position become controller values of the patch manager. Nothing
    // while forwarding is off.
    void ForwardHostTransport(const TransportRecord& transport);

    bool SendsAllOnPatchChange() const { return sendAllOnPatchChange_ != 0; }
    // Samples between two services of the controller-to-DSP queue; 0 while it does not tick.
    int32_t TickInterval() const { return tickInterval_; }

private:
    // The process routine while the host plays: song-position values at each whole quarter note
    // and at the cycle end, at their exact samples.
    void ProcessSongPosition(int32_t blockPosition, int32_t sampleCount);
    // Song position `value` at the sample where the position reaches `boundary`.
    void SendSongPositionAt(double boundary, double value);
    void SetRaw(int64_t timestamp, int32_t controllerId, const void* value);
    IDspPatchManager* ServedPatchManager();

    uint8_t sendAllOnPatchChange_ = 0;
    UPlug* midiOut_ = nullptr;
    UPlug* hiddenOutput_ = nullptr;
    int32_t tickInterval_ = 0;
    bool transportForwarding_ = false;
    double lastTempo_ = 0.0;
    double lastSongPosition_ = 0.0;
    double quarterNotesPerSample_ = 0.0;
    double lastBarStart_ = 0.0;
    double cycleStart_ = 0.0;
    double cycleEnd_ = 0.0;
    int32_t lastWholeQuarterSent_ = -99;
    int32_t lastNumerator_ = 0;
    int32_t lastDenominator_ = 0;
    int32_t lastPlayingBits_ = 0;
};
