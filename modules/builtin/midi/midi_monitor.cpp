/*
 * Receives MIDI events, turns each one into a text line with MidiMonitorLine, and writes that line
 * to the controller-side queue as a "prnt" message. DispatchEvent passes only MIDI events to Show
 * and hands every other kind to the base. Before formatting, Show checks each note event against
 * per-key state kept in noteOn_ and noteTime_. Print needs the audio master, its shell and the
 * shell's GUI queue; if any of them is missing, the line is dropped without a word.
 */
#include "modules/builtin/midi/midi_monitor.h"

#include "engine/automation/ug_midi_device.h"
#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/parameters/midi_cc_names.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>

ug_midi_monitor::ug_midi_monitor()
{
    processRoutine = &ug_base::SleepWhenIdle;
    // No note event has happened yet.
    std::fill_n(&noteTime_[0][0], 16 * 128, int64_t{-1});
}

ug_base* ug_midi_monitor::CreateInstance()
{
    return new ug_midi_monitor();
}

void ug_midi_monitor::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &midiIn_, u"MIDI In", DIR_IN, DT_MIDI, u"", u"", 0, u"MIDI Input Plug", nullptr);
    AddPinDescription(pins, &channel_, u"Channel", DIR_IN, DT_ENUM, u"-1", kMidiChannelList,
                      PF_NONLINEAR_AUDIO_INPUT | PF_IGNORE_PATCH_CHANGE, u"MIDI Channel", nullptr);
}

int32_t ug_midi_monitor::Start()
{
    ug_base::Start();
    ensureMidiCcNames();
    Print(u"Sound ON");
    processRoutine = &ug_base::SleepWhenIdle;
    return 0;
}

void ug_midi_monitor::DispatchEvent(const TimedEvent* event)
{
    if (event->kind != event_kind::kMidi)
    {
        ug_base::DispatchEvent(event);
        return;
    }
    // An empty event is skipped, since Show reads the status byte without checking.
    if (event->size > 0)
        Show(static_cast<const uint8_t*>(event->Data()), event->size);
}

void ug_midi_monitor::Show(const uint8_t* bytes, int32_t byteCount)
{
    const int32_t status = bytes[0];
    int32_t kind = status & 0xF0;
    // A note-on with velocity 0, or with no velocity byte, counts as a note-off. For example, 0x90
    // 60 0 is an off.
    if (kind == 0x90 && (byteCount < 3 || (bytes[2] & 0x7F) == 0))
        kind = 0x80;
    bool ambiguous = false;
    // The key byte is needed, so a one-byte note message skips the check.
    if ((kind == 0x80 || kind == 0x90) && byteCount >= 2)
        ambiguous = NoteIsAmbiguous(status & 0x0F, bytes[1] & 0x7F, kind == 0x90);
    line_.Format(bytes, byteCount, ambiguous);
    Print(line_.Text());
}

bool ug_midi_monitor::NoteIsAmbiguous(int32_t channel, int32_t key, bool on)
{
    bool& flag = noteOn_[channel][key];
    int64_t& time = noteTime_[channel][key];
    // The event is ambiguous only if the same channel and key already got the opposite state at
    // this same clock. An off and then an on for key 60, both at sample 500, marks the on.
    const bool ambiguous = time == clock && flag != on;
    flag = on;
    time = clock;
    return ambiguous;
}

void ug_midi_monitor::Print(std::u16string_view text)
{
    ITsShellDsp* shell = audioMaster ? audioMaster->Shell() : nullptr;
    IWriteableQue* queue = shell ? shell->GuiQueue() : nullptr;
    if (!queue)
        return;
    // The payload is the int32 plus two bytes per UTF-16 unit. A 10-unit line gives 4 + 20 = 24.
    const auto payloadSize = static_cast<int32_t>(sizeof(int32_t) + text.size() * sizeof(char16_t));
    // A line that does not fit is dropped whole: a partial one would corrupt the queue.
    if (queue->FreeSpace() < payloadSize + static_cast<int32_t>(sizeof(QueMessageHeader)))
        return;
    my_msg_que_output_stream stream(*queue, handle, que_msg_id::prnt);
    stream << payloadSize;
    stream.WriteWideText(text);
    // The message is sent only once it has been written whole.
    queue->Send();
}
