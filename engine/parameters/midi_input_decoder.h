#pragma once
// Turns MIDI bytes into controller values for a patch manager: notes become per-key gate and velocity
// values, controllers, RPN/NRPN data entry, bend and pressure become normalised values under their
// controller ids, program change, hold pedals, the channel-mode messages, Roland and universal SysEx
// (tuning standard, key-based instrument control) and the 17-byte high-definition wrapper the VST3
// processor writes for note expression. The channel is not looked at.
//
// The decoder keeps the MIDI state of one patch manager (RPN/NRPN selection, data-entry values,
// velocity prefix) and never reads past the length it is given: short and malformed messages are
// ignored. It allocates nothing while it decodes. [audio thread]

#include <cstdint>
#include <memory>

// What decoded MIDI drives. The patch manager implements it for one incoming message (its container,
// time stamp and MIDI source bound in). [audio thread]
class MidiDecoderTarget
{
public:
    // One controller value: IDspPatchManager::RouteControllerValue with the message's container and time.
    virtual void Route(int32_t controllerId, float normalized, bool hostControlFlag, bool plainFlag) = 0;
    // MIDI program change (0-127).
    virtual void ChangeProgram(int32_t program) = 0;
    // Hold pedal (controllers 64 and 69) state for the container's voices.
    virtual void SetHoldPedal(bool down) = 0;
    // All-sound-off for one key (0-127): its playing voices are cut.
    virtual void KillKey(int32_t key) = 0;
    // A MIDI Tuning Standard message (universal SysEx sub-id 8) for the MIDI source; n >= 5.
    virtual void ApplyTuningSysex(const uint8_t* message, int32_t length) = 0;
    // The wrapper's per-note user control 2 (number 300): the raw 12-bit value, not normalised, for
    // key 0-127.
    virtual void SetUserControl2Raw(int32_t key, float raw) = 0;

protected:
    ~MidiDecoderTarget() = default;
};

class MidiInputDecoder
{
public:
    // With its table of data-entry values (64 KiB, made resident and zeroed).
    MidiInputDecoder();
    // Without that table until PrepareDataEntry: a patch manager that no MIDI can reach keeps none.
    struct WithoutDataEntryTable
    {
    };
    explicit MidiInputDecoder(WithoutDataEntryTable) {}
    // Makes the table unless it is made. [building thread]
    void PrepareDataEntry();
    bool HasDataEntryTable() const { return dataEntry_ != nullptr; }

    // Decodes one MIDI message of length bytes. fromRedirect: the MIDI comes from a MIDI-to-CV
    // redirect module; handleNotes: notes, pressure and voice messages reach the voices.
    void Decode(MidiDecoderTarget& target, const uint8_t* message, int32_t length, bool fromRedirect,
                bool handleNotes);

    int32_t VelocityPrefix() const { return velocityPrefix_; }
    uint16_t RpnNumber() const { return rpn_; }
    uint16_t NrpnNumber() const { return nrpn_; }

private:
    void ControlChange(MidiDecoderTarget& target, int32_t controller, int32_t value, bool fromRedirect,
                       bool handleNotes);
    void SystemExclusive(MidiDecoderTarget& target, const uint8_t* m, int32_t n, bool fromRedirect,
                         bool handleNotes);
    void HighDefinitionWrapper(MidiDecoderTarget& target, const uint8_t* m, bool fromRedirect,
                               bool handleNotes);
    void NoteOn(MidiDecoderTarget& target, int32_t key, float velocity);
    void NoteOff(MidiDecoderTarget& target, int32_t key, float releaseVelocity);
    uint16_t& DataEntryValue(uint16_t key);

    static constexpr uint16_t kNoneSelected = 0xFFFF;
    // Data-entry keys: NRPN numbers 0-0x3FFF, RPN numbers | 0x4000, and 0xFFFF (nothing selected)
    // stored at the last index.
    static constexpr int32_t kDataEntryKeys = 0x8001;

    uint16_t rpn_ = kNoneSelected;
    uint16_t nrpn_ = kNoneSelected;
    uint16_t dataEntryRegister_ = 0;
    int32_t velocityPrefix_ = 0;
    // A value per data-entry key; without it (a decoder no MIDI was expected to reach) every key
    // shares `sharedEntry_`.
    std::unique_ptr<uint16_t[]> dataEntry_;
    uint16_t sharedEntry_ = 0;
};
