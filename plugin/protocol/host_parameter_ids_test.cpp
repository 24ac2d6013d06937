/*
 * Tests host parameter decoding. A parameterised table of MIDI-band ids and values lists the exact
 * bytes expected. Other tests cover the ids that must decode to nothing, patch parameter ids
 * passed through by index, agreement between carriesMidi and the decoder, and the fixed id
 * constants.
 */
#include "plugin/protocol/host_parameter_ids.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Kind = HostParameterAction::Kind;

struct MidiCase
{
    vst3::ParamID id;
    double value;
    std::vector<uint8_t> bytes;
};

class HostParameterMidi : public testing::TestWithParam<MidiCase>
{
};

TEST_P(HostParameterMidi, MidiBandIdsBecomeChannelOneMessages)
{
    const MidiCase& c = GetParam();
    const HostParameterAction action = decodeHostParameter(c.id, c.value);
    ASSERT_EQ(action.kind, Kind::Midi);
    // Only the first midiSize bytes are compared, so channel pressure's unused third byte does not
    // matter.
    EXPECT_EQ(std::vector<uint8_t>(action.midi, action.midi + action.midiSize), c.bytes);
}

// Id 10129 at 0.5 expects E0 00 40 because 8192 splits into a low byte of 0 and a high byte of 64.
// Id 10128 is channel pressure, with a single data byte.
INSTANTIATE_TEST_SUITE_P(
    Table, HostParameterMidi,
    testing::Values(MidiCase{10064, 0.5, {0xB0, 0x40, 0x40}}, MidiCase{10064, 1.0, {0xB0, 0x40, 0x7F}},
                    MidiCase{10000, 0.0, {0xB0, 0x00, 0x00}}, MidiCase{10127, 1.0, {0xB0, 0x7F, 0x7F}},
                    MidiCase{10129, 0.5, {0xE0, 0x00, 0x40}}, MidiCase{10129, 1.0, {0xE0, 0x7F, 0x7F}},
                    MidiCase{10129, 0.0, {0xE0, 0x00, 0x00}}, MidiCase{10128, 1.0, {0xD0, 0x7F}},
                    MidiCase{10128, 0.5, {0xD0, 0x40}},
                    // Values outside 0 to 1 are clamped, never wrapped by the 7-bit mask.
                    MidiCase{10007, 1.5, {0xB0, 0x07, 0x7F}}, MidiCase{10007, -0.5, {0xB0, 0x07, 0x00}},
                    MidiCase{10129, 2.0, {0xE0, 0x7F, 0x7F}}));

TEST(HostParameterIds, TheProgramAndIdsAboveTheBandDoNothing)
{
    // 9999 is the program id, 10130 is the first id past the band, and 0x7FFFFFFF is the largest
    // id that stays positive as a signed number.
    for (const vst3::ParamID id : {9999u, 10130u, 20000u, 0x7FFFFFFFu})
    {
        EXPECT_EQ(decodeHostParameter(id, 0.5).kind, Kind::None) << id;
    }
}

TEST(HostParameterIds, IdsBelowTheProgramArePatchParametersByIndex)
{
    // Index 0 and 9998 are the lowest and highest patch parameter ids, just below the program id.
    const HostParameterAction first = decodeHostParameter(0, 0.25);
    EXPECT_EQ(first.kind, Kind::PatchParameter);
    EXPECT_EQ(first.index, 0);
    EXPECT_FLOAT_EQ(first.value, 0.25f);

    const HostParameterAction last = decodeHostParameter(9998, 1.0);
    EXPECT_EQ(last.kind, Kind::PatchParameter);
    EXPECT_EQ(last.index, 9998);
}

// What the processor passes over without decoding where nothing takes MIDI is exactly the band
// that decodes as MIDI, at its edges and for ids that are negative as signed numbers.
TEST(HostParameterIds, TheBandThatCarriesMidiIsWhatDecodesAsMidi)
{
    // 0x80000000 and 0xFFFFFFFF are negative as signed integers, and neither function may count
    // them as MIDI.
    for (const vst3::ParamID id : {0u, 9998u, 9999u, 10000u, 10064u, 10127u, 10128u, 10129u, 10130u,
                                   0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(host_parameter_ids::carriesMidi(id), decodeHostParameter(id).kind == Kind::Midi) << id;
    }
}

TEST(HostParameterIds, ControllerIdsFollowTheControllerNumber)
{
    EXPECT_EQ(host_parameter_ids::ofController(7), 10007);
    EXPECT_EQ(host_parameter_ids::kChannelPressure, 10128);
    EXPECT_EQ(host_parameter_ids::kPitchBend, 10129);
}
} // namespace
