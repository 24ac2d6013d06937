/*
 * Appends the six control pins in a fixed order. Four of them write into the module's own members;
 * the two MIDI pins have no storage.
 */
#include "modules/builtin/common/ug_control.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

void ug_control::DescribeControlPins(PinDescriptionList& pins)
{
    // The enum list names -1 "All", matching both the default text and the member's initial value.
    AddPinDescription(pins, &midiChannel, u"Channel", DIR_IN, DT_ENUM, u"-1",
                      u"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x103, u"", nullptr);
    AddPinDescription(pins, nullptr, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, &midiControllerId, u"MIDI Controller ID", DIR_IN, DT_ENUM, u"-1", u"", 0x101, u"",
                      nullptr);
    AddPinDescription(pins, &ignoreProgramChange, u"Ignore Program Change", DIR_IN, DT_BOOL, u"0", u"",
                      PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, &midiNrpn, u"MIDI NRPN", DIR_IN, DT_ENUM, u"0", u"range 0,16255", PF_PRIVATE, u"",
                      nullptr);
}
