/*
 * Checks that the name table keeps the list's spellings, that no entry is empty and that a second
 * call returns the same object. Also checks the 14-bit register helpers, normalisation and the
 * per-key class test.
 */
#include "midi_cc_names.h"
#include "midi_controller_ids.h"

#include <gtest/gtest.h>

namespace
{
TEST(MidiCcNames, NamesEveryControllerAsTheListSpellsIt)
{
    const MidiCcNames& names = ensureMidiCcNames();
    EXPECT_EQ(names[0], u"0 - Bank Select");
    EXPECT_EQ(names[3], u"3");
    EXPECT_EQ(names[33], u"33 - Mod Wheel LSB");
    EXPECT_EQ(names[66], u"66 - Sustenuto");
    EXPECT_EQ(names[92], u"92 - Tremelo Level");
    // An entry without "=" takes the number after the previous one, so "98/99 - NRPN HI" follows
    // 98 and lands at 99.
    EXPECT_EQ(names[99], u"98/99 - NRPN HI");
    EXPECT_EQ(names[101], u"100/101 - RPN HI");
    EXPECT_EQ(names[102], u"102");
    EXPECT_EQ(names[122], u"122 - local keybord on/off");
    EXPECT_EQ(names[127], u"127 - Polyphonic");
    for (const auto& name : names)
        EXPECT_FALSE(name.empty());
    EXPECT_EQ(&ensureMidiCcNames(), &names);
}

TEST(Midi14Bit, RegistersReplaceSevenBitsAtATime)
{
    uint16_t reg = 0xFFFF;
    setMidi14Lsb(reg, 5);
    // 0xFFFF & 0x3F80 = 0x3F80, plus 5 gives 0x3F85.
    EXPECT_EQ(reg, 0x3F85);
    setMidi14Msb(reg, 1);
    // 0x3F85 & 0x7F = 0x05, plus 1 * 128 gives 0x85.
    EXPECT_EQ(reg, 0x0085);
    int16_t signedReg = 0x12;
    setMidi14Msb(signedReg, 127);
    // 0x12 + 127 * 128 = 0x3F92.
    EXPECT_EQ(signedReg, 0x3F92);
}

TEST(Midi14Bit, NormalizesBy16256AndClamps)
{
    // 8128 / 16256 = 0.5.
    EXPECT_FLOAT_EQ(midi14BitToNormalized(8128), 0.5f);
    EXPECT_EQ(midi14BitToNormalized(16256), 1.0f);
    EXPECT_EQ(midi14BitToNormalized(16383), 1.0f);
    EXPECT_EQ(midi14BitToNormalized(-5), 0.0f);
}

TEST(ControllerIds, PerVoiceClassesAreAbove17)
{
    EXPECT_FALSE(isPerVoiceControllerClass(0x11));
    EXPECT_TRUE(isPerVoiceControllerClass(0x12));
    EXPECT_TRUE(isPerVoiceControllerClass(0x1F));
    EXPECT_EQ(midi_controller::classOf(0x1F020000), 0x1F);
    // -1 shifted as unsigned leaves 0xFF.
    EXPECT_EQ(midi_controller::classOf(-1), 0xFF);
}
} // namespace
