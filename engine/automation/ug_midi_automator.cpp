/*
 * "MIDI Automator" describes its pins: its own Channel and MIDI In descriptions in the base's
 * order instead of calling the base, then MIDI Out, a private hidden output and a minimised "Send
 * All On Patch Change" switch.
 */
#include "engine/automation/ug_midi_automator.h"

#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

ug_midi_automator::ug_midi_automator()
{
    // Kept in addition to the flags set by the base construction.
    flags |= module_flags::kMarksUpstream;
}

void ug_midi_automator::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &channel, u"Channel", DIR_IN, DT_ENUM, u"-1", kMidiChannelList,
                      PF_NONLINEAR_AUDIO_INPUT | PF_IGNORE_PATCH_CHANGE, u"MIDI Channel selection", nullptr);
    AddPinDescription(pins, &midiIn, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", 0,
                      u"Use this to automate the controls from a MIDI sequence", nullptr);
    AddPinDescription(pins, &midiOut_, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", 0,
                      u"Sends MIDI controller messages when control is changed", nullptr);
    // Private, so it is not shown as a pin; it only takes part in routing.
    AddPinDescription(pins, &hiddenOutput_, u"Hidden Output", DIR_OUT, DT_MIDI, u"0", u"", PF_PRIVATE,
                      u"Allows routing setup to position this ug correctly in sortorder", nullptr);
    AddPinDescription(
        pins, &sendAllOnPatchChange_, u"Send All On Patch Change", DIR_IN, DT_BOOL, u"0", u"", PF_MINIMISED,
        u"Sends all MIDI Controllers when patch changes, usefull when using TS as a front-end for "
        u"imbedded VSTs",
        nullptr);
}
