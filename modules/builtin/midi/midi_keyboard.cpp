/*
 * Turns on-screen keyboard input into three-byte MIDI messages on "MIDI Out". HandleNotification
 * and HandleGuiMessage never send anything themselves. They only append to the pending ring
 * through Queue, which switches the process routine to SendQueued. The next process call drains
 * the ring oldest first, stamping every message with the current clock, and then goes back to
 * sleeping. pendingFirst_ and pendingCount_ are the only state the two sides share, and both run
 * on the audio thread.
 */
#include "modules/builtin/midi/midi_keyboard.h"

#include "engine/automation/ug_midi_device.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

namespace
{
constexpr int32_t kMidiOutPlug = 1;
constexpr int32_t kKeyDown = 3;
constexpr int32_t kKeyUp = 4;
constexpr int32_t kKeyDownVelocity = 90;
constexpr int32_t kKeyUpVelocity = 64;
constexpr int32_t kMessageBytes = 3;
} // namespace

ug_midi_keyboard::ug_midi_keyboard()
{
    // Nothing is pending yet; Queue is what wakes the module.
    processRoutine = &ug_base::SleepWhenIdle;
}

ug_base* ug_midi_keyboard::CreateInstance()
{
    return new ug_midi_keyboard();
}

void ug_midi_keyboard::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &channel_, u"Channel", DIR_IN, DT_ENUM, u"0", kMidiChannelList,
                      PF_NONLINEAR_AUDIO_INPUT | PF_IGNORE_PATCH_CHANGE, u"MIDI Channel", nullptr);
    AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", 0, u"", nullptr);
}

void ug_midi_keyboard::HandleNotification(int32_t code, int32_t value)
{
    // Keys outside 0 to 127 make no MIDI message.
    const bool validKey = value >= 0 && value <= 127;
    // With "Channel" 3, key 60 down becomes 0x93 60 90 and key 60 up becomes 0x83 60 64.
    if (code == kKeyDown)
    {
        if (validKey)
            Queue(0x90 + StatusChannel(), value, kKeyDownVelocity);
    }
    else if (code == kKeyUp)
    {
        if (validKey)
            Queue(0x80 + StatusChannel(), value, kKeyUpVelocity);
    }
    else
    {
        ug_base::HandleNotification(code, value);
    }
}

void ug_midi_keyboard::HandleGuiMessage(int32_t messageId, my_input_stream& payload)
{
    ug_base::HandleGuiMessage(messageId, payload);
    if (messageId != que_msg_id::sdk)
        return;
    int32_t unused = 0;
    int32_t byteCount = 0;
    // The first int32 is skipped, and byteCount is the declared length of the message that
    // follows.
    payload >> unused >> byteCount;
    // A payload shorter than its three message bytes is ignored.
    if (byteCount < kMessageBytes || payload.BytesLeft() < kMessageBytes)
        return;
    uint8_t bytes[kMessageBytes] = {};
    payload.Read(bytes, kMessageBytes);
    // Any bytes past the first three stay unread. The channel is added to the status, so 0xB0 on
    // channel 3 goes out as 0xB3.
    Queue(bytes[0] + StatusChannel(), bytes[1], bytes[2]);
}

void ug_midi_keyboard::Queue(int32_t status, int32_t data1, int32_t data2)
{
    // When 64 messages are already waiting, the new one is dropped and the older ones are kept.
    if (pendingCount_ == kPendingCapacity)
        return;
    // This is the slot just past the newest message. For example, first 62 with count 3 writes
    // slot (62 + 3) % 64 = 1.
    pending_[(pendingFirst_ + pendingCount_) % kPendingCapacity] = {
        static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)};
    ++pendingCount_;
    processRoutine = static_cast<ProcessRoutine>(&ug_midi_keyboard::SendQueued);
}

void ug_midi_keyboard::SendQueued(int32_t blockPosition, int32_t sampleCount)
{
    // Each step sends the oldest message, then moves first forward with wraparound and lowers the
    // count. The loop ends with the ring empty.
    for (; pendingCount_ > 0; --pendingCount_, pendingFirst_ = (pendingFirst_ + 1) % kPendingCapacity)
        plugs[kMidiOutPlug]->SendValue(clock, kMessageBytes, pending_[pendingFirst_].data());
    processRoutine = &ug_base::SleepWhenIdle;
    // The sleep routine is put back first, so the rest of this block is handled as idle.
    SleepWhenIdle(blockPosition, sampleCount);
}
