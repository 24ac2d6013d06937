#pragma once
// Per-key tuning of a MIDI consumer. `hasMidiTuning` holds the pitch of every MIDI key in 1/16384
// semitone (key << 14 in equal temperament); the voice list and every `VoiceControlState` derive
// from it. `VoiceControlState` is the MIDI source a patch manager's `IDspPatchManager::OnMidi` is
// called with (the container's "TS Patch Automator", each "TS MIDICVRedirect"): it applies MIDI
// Tuning Standard messages to its table and routes changed key pitches to its container.
// [audio thread]

#include <array>
#include <cstdint>

class IParameterContainer;

class hasMidiTuning
{
public:
    hasMidiTuning();
    virtual ~hasMidiTuning() = default;

    virtual void TuningChanged() {}
    // One key's tuning changed (`tuning` in 1/16384 semitone). The base calls TuningChanged.
    virtual void KeyTuningChanged(int64_t timestamp, int32_t key, int32_t tuning);

    static constexpr int32_t kKeys = 128;
    std::array<int32_t, kKeys> tuning;
};

class VoiceControlState : public hasMidiTuning
{
public:
    // Routes the key's pitch, (tuning / 196608 - 0.75) x 0.1 (volts / 10), to the container's patch
    // manager as controller 0x13000000 | key with both flags set.
    void KeyTuningChanged(int64_t timestamp, int32_t key, int32_t tuning) override;

    // Applies a MIDI Tuning Standard message (universal SysEx with sub-id 1 at byte 3 = 8; sub-id 2
    // at byte 4: 1 bulk dump, 2 single note change, 4 bulk dump with bank, 7 single note change with
    // bank; others nothing). Reads only the `length` bytes given; entries that do not fit and keys of
    // 128 or more are skipped. An entry of 0x1FFFFF leaves its key unchanged.
    void ApplyTuningSysex(int64_t timestamp, const uint8_t* message, int32_t length);

    // The container this MIDI source serves; null until set.
    IParameterContainer* container = nullptr;
};
