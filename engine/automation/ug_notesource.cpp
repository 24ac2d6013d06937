/*
 * Sets up a module that is the polyphonic source of its container. The constructor installs
 * ProcessRange as the process routine. A change of the channel pin reaches OnChannelChanged once
 * for each new value.
 */
#include "engine/automation/ug_notesource.h"

#include "engine/automation/ug_midi_device.h"
#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

ug_notesource::ug_notesource()
{
    flags |= module_flags::kPolyphonic | module_flags::kPolyphonicSource;
    processRoutine = static_cast<ProcessRoutine>(&ug_notesource::ProcessRange);
}

void ug_notesource::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", 0, u"", nullptr);
    AddPinDescription(pins, &channel, u"Channel", DIR_IN, DT_ENUM, u"-1", kMidiChannelList,
                      PF_NONLINEAR_AUDIO_INPUT | PF_IGNORE_PATCH_CHANGE, u"MIDI Channel", nullptr);
}

void ug_notesource::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    // Only the module built from the patch reacts, so voice clones do not call OnChannelChanged
    // again. Comparing with lastChannel skips a repeat of the same value. lastChannel is updated
    // after the call, so OnChannelChanged can still read the previous channel.
    if (OriginalInstance() == this && input->valuePointer == &channel && channel != lastChannel)
    {
        OnChannelChanged();
        lastChannel = channel;
    }
    ug_base::InputStateChanged(time, input, state);
}
