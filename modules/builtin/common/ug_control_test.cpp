/*
 * Tests that ug_control describes its pins as expected and binds them to members of each instance,
 * using PanelControl to reach the protected members.
 */
#include "modules/builtin/common/ug_control.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <gtest/gtest.h>

namespace
{
// Exposes the protected members through using-declarations, so the tests can compare their
// defaults and addresses.
class PanelControl : public ug_control
{
public:
    ug_base* CreateInstance() override { return new PanelControl(); }
    void DescribePins(PinDescriptionList& pins) override { DescribeControlPins(pins); }

    using ug_control::ignoreProgramChange;
    using ug_control::midiChannel;
    using ug_control::midiControllerId;
    using ug_control::midiNrpn;
};
} // namespace

TEST(ControlBase, DescribesTheSixMidiPinsFirst)
{
    PanelControl control;
    // The private pins show flags 0x100, which is PF_PRIVATE as describedPins reports it.
    EXPECT_EQ(describedPins(control),
              (std::vector<PinRow>{
                  {u"Channel", 0, DT_ENUM, u"-1", u"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x103},
                  {u"MIDI In", 0, DT_MIDI, u"0", u"", 0x100},
                  {u"MIDI Out", 1, DT_MIDI, u"", u"", 0x100},
                  {u"MIDI Controller ID", 0, DT_ENUM, u"-1", u"", 0x101},
                  {u"Ignore Program Change", 0, DT_BOOL, u"0", u"", 0x100},
                  {u"MIDI NRPN", 0, DT_ENUM, u"0", u"range 0,16255", 0x100},
              }));
}

TEST(ControlBase, PinValuesLandInTheControlMembers)
{
    PanelControl control;
    PinDescriptionList pins;
    control.DescribePins(pins);
    EXPECT_EQ(control.midiControllerId, -1);
    EXPECT_EQ(control.midiNrpn, 0);
    EXPECT_FALSE(control.ignoreProgramChange);
    // Indices 3 to 5 follow the describe order, so each pin's value pointer must be the member it
    // was given.
    EXPECT_EQ(pins[3]->ValuePointer(), &control.midiControllerId);
    EXPECT_EQ(pins[4]->ValuePointer(), &control.ignoreProgramChange);
    EXPECT_EQ(pins[5]->ValuePointer(), &control.midiNrpn);

    // Each control module has its own "Channel": engines on different threads never write one place.
    PanelControl other;
    PinDescriptionList otherPins;
    other.DescribePins(otherPins);
    // Checked after both objects have described their pins, so a pointer into a shared place or
    // into the last-made object would fail.
    EXPECT_EQ(pins[0]->ValuePointer(), &control.midiChannel);
    EXPECT_EQ(otherPins[0]->ValuePointer(), &other.midiChannel);
}
