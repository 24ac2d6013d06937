#pragma once
// "MIDI Monitor" (`ug_midi_monitor`): shows every MIDI message it receives, on any channel, as one
// text line sent to the controller side in a "prnt" message (int32 character count and UTF-16
// units). A note event that contradicts another event of its key at the same sample is marked
// ambiguous. A line that finds the DSP-to-controller queue without room is dropped.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/midi/midi_monitor_line.h"

#include "engine/core/ug_base.h"

#include <cstdint>
#include <string_view>

class ug_midi_monitor : public ug_base
{
public:
    ug_midi_monitor();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // Fills the controller names and says "Sound ON".
    int32_t Start() override;
    void DispatchEvent(const TimedEvent* event) override;

private:
    void Show(const uint8_t* bytes, int32_t byteCount);
    // Whether a note event contradicts the last event of its key at this very sample; records it.
    bool NoteIsAmbiguous(int32_t channel, int32_t key, bool on);
    void Print(std::u16string_view text);

    int16_t channel_ = -1; // shown on the panel only
    int32_t midiIn_ = 0;
    bool noteOn_[16][128] = {};
    int64_t noteTime_[16][128];
    MidiMonitorLine line_;
};
