#pragma once
// "KeyBoard" (`ug_midi_keyboard`): the DSP side of the on-screen keyboard. Keys pressed on the
// panel arrive as notifications (code 3 key down, code 4 key up) or as raw three-byte messages in an
// "sdk" message; each becomes a MIDI message on the chosen channel, sent on "MIDI Out" by the next
// process call, oldest first. Pending messages wait in a fixed ring; one that finds it full is
// dropped.
//
// [audio thread, except DescribePins on the building thread]

#include "engine/automation/ug_midi_device.h"
#include "engine/core/ug_base.h"

#include <array>
#include <cstdint>

class ug_midi_keyboard : public ug_base
{
public:
    ug_midi_keyboard();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // Code 3 (key k down): note-on velocity 90; code 4 (key k up): note-off velocity 64.
    void HandleNotification(int32_t code, int32_t value) override;
    // After the base: "sdk" carries int32 (unused), int32 byte count, then a message whose first
    // three bytes are sent with the channel added to the status.
    void HandleGuiMessage(int32_t messageId, my_input_stream& payload) override;

private:
    void Queue(int32_t status, int32_t data1, int32_t data2);
    void SendQueued(int32_t blockPosition, int32_t sampleCount);
    int32_t StatusChannel() const { return statusChannel(channel_); }

    static constexpr size_t kPendingCapacity = 64;

    int16_t channel_ = 0;
    std::array<uint8_t, 3> pending_[kPendingCapacity] = {};
    size_t pendingFirst_ = 0;
    size_t pendingCount_ = 0;
};
