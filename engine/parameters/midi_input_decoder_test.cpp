/*
 * Checks MidiInputDecoder through RecordingTarget, which logs every call in order. The
 * parameterised MidiRouting table runs each case's messages through one fresh decoder and compares
 * only the routes of the last message. Earlier messages in a case therefore only set up state,
 * such as the velocity prefix or an RPN selection. Separate tests cover the target calls other
 * than Route (program change, hold pedal, key kills, tuning, raw user control) and the per-key
 * loops of the channel-mode controllers. On Linux, one more test counts page faults while decoders
 * are built.
 */
#include "midi_input_decoder.h"

#include "midi_controller_ids.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include "engine/events/resident_pages.h"
#include "engine/events/testing/page_fault_traps.h"
#endif

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// One logged call. For SetUserControl2Raw, id holds the key and both flags stay false.
struct Routed
{
    int32_t id;
    float value;
    bool hostControlFlag;
    bool plainFlag;
};

// Records what the decoder drives, in order.
class RecordingTarget : public MidiDecoderTarget
{
public:
    // Arguments are kept as given, so the order of the two flags can be checked.
    void Route(int32_t id, float value, bool a, bool b) override { routed.push_back({id, value, a, b}); }
    void ChangeProgram(int32_t program) override { programs.push_back(program); }
    void SetHoldPedal(bool down) override { holdPedal.push_back(down); }
    void KillKey(int32_t key) override { killed.push_back(key); }
    void ApplyTuningSysex(const uint8_t* message, int32_t length) override
    {
        // Keeps only the most recent tuning message, copied byte for byte.
        tuning.assign(message, message + length);
    }
    void SetUserControl2Raw(int32_t key, float raw) override
    {
        userControl2.push_back({key, raw, false, false});
    }

    std::vector<Routed> routed;
    std::vector<int32_t> programs;
    std::vector<bool> holdPedal;
    std::vector<int32_t> killed;
    std::vector<uint8_t> tuning;
    std::vector<Routed> userControl2;
};

// Feeds bytes through a buffer of exactly their length, so the sanitizers catch any read past the end.
void decode(MidiInputDecoder& decoder, RecordingTarget& target, const std::vector<uint8_t>& bytes,
            bool fromRedirect = false, bool handleNotes = true)
{
    // An empty message still gets a one-byte buffer so the pointer is non-null. Length 0 is
    // passed, so the decoder must return before reading it.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty())
        std::memcpy(exact.get(), bytes.data(), bytes.size());
    decoder.Decode(target, exact.get(), static_cast<int32_t>(bytes.size()), fromRedirect, handleNotes);
}

// Builds 17 bytes with the header SystemExclusive checks, the status at index 8, the key at 10,
// and word little-endian in 12-15. The decoder's hi is therefore word >> 20 and its lo is word &
// 0xFFF.
std::vector<uint8_t> wrapper(uint8_t status, uint8_t key, uint32_t word)
{
    return {0xF0,
            0x7F,
            0x00,
            0x70,
            0x00,
            0x00,
            0x00,
            0x00,
            status,
            0x00,
            key,
            0x00,
            static_cast<uint8_t>(word),
            static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word >> 16),
            static_cast<uint8_t>(word >> 24),
            0xF7};
}

// One table row; the defaults decode plain messages with notes handled.
struct MidiCase
{
    std::string name;
    std::vector<std::vector<uint8_t>> messages; // decoded in order by one decoder
    std::vector<Routed> expected;               // the routes of the last message
    bool fromRedirect = false;
    bool handleNotes = true;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const MidiCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiRouting : public ::testing::TestWithParam<MidiCase>
{
};

TEST_P(MidiRouting, RoutesControllerValues)
{
    const MidiCase& c = GetParam();
    MidiInputDecoder decoder;
    RecordingTarget target;
    for (const auto& message : c.messages)
    {
        // Cleared before each message, so only the last message's routes remain to compare.
        target.routed.clear();
        decode(decoder, target, message, c.fromRedirect, c.handleNotes);
    }
    // The size is asserted first, so the loop below never indexes past the recorded routes.
    ASSERT_EQ(target.routed.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(target.routed[i].id, c.expected[i].id);
        // EXPECT_FLOAT_EQ allows a difference of 4 ULPs, since the expected values are worked in a
        // different order from the decoder's scaling.
        EXPECT_FLOAT_EQ(target.routed[i].value, c.expected[i].value);
        EXPECT_EQ(target.routed[i].hostControlFlag, c.expected[i].hostControlFlag);
        EXPECT_EQ(target.routed[i].plainFlag, c.expected[i].plainFlag);
    }
}

// The 7-bit scale the cases expect, so 64 becomes 64/127.
const float k127 = 1.0f / 127.0f;

// Expected ids are written out as numbers. Values are worked by hand: note-on velocity 100 is
// 100*128/16383, or 12801/16383 with prefix 1. RPN 0 with data-entry MSB 2 is 256/16383, and LSB 5
// adds 5. NRPN MSB 1 with LSB 2 is number 130 (0x82). Controller 7 at 64 is 8192/16256. The
// wrapper word 4095 << 20 gives hi 4095, which is velocity 1.0.
INSTANTIATE_TEST_SUITE_P(
    Table, MidiRouting,
    ::testing::Values(
        MidiCase{"NoteOnRoutesVelocityAftertouchAndGate",
                 {{0x90, 60, 100}},
                 {{0x1500003C, 100 * 128 / 16383.0f, true, true},
                  {0x1700003C, 0.0f, true, true},
                  {0x1400003C, 1.0f, true, true}}},
        MidiCase{"NoteOnTakesTheVelocityPrefixOnce",
                 {{0xB0, 88, 1}, {0x90, 60, 100}},
                 {{0x1500003C, (100 * 128 + 1) / 16383.0f, true, true},
                  {0x1700003C, 0.0f, true, true},
                  {0x1400003C, 1.0f, true, true}}},
        MidiCase{"SecondNoteOnHasNoPrefix",
                 {{0xB0, 88, 1}, {0x90, 60, 100}, {0x91, 61, 100}},
                 {{0x1500003D, 100 * 128 / 16383.0f, true, true},
                  {0x1700003D, 0.0f, true, true},
                  {0x1400003D, 1.0f, true, true}}},
        MidiCase{"NoteOnVelocityZeroIsNoteOff",
                 {{0x90, 60, 0}},
                 {{0x1400003C, 0.0f, true, true}, {0x1600003C, 0.0f, true, true}}},
        MidiCase{"NoteOffRoutesGateThenReleaseVelocity",
                 {{0x80, 61, 127}},
                 {{0x1400003D, 0.0f, true, true}, {0x1600003D, 1.0f, true, true}}},
        MidiCase{"NotesIgnoredWithoutPolyphonicSource", {{0x90, 60, 100}}, {}, false, false},
        MidiCase{"PolyPressure", {{0xA0, 64, 127}}, {{0x17000040, 1.0f, true, true}}},
        MidiCase{"ChannelPressure", {{0xD5, 64}}, {{0x07000000, 64 * k127, true, true}}},
        MidiCase{"BendCentre", {{0xE0, 0x00, 0x40}}, {{0x06000000, 0.5f, true, true}}},
        MidiCase{"BendBottomClampsAtZero", {{0xE0, 0x00, 0x00}}, {{0x06000000, 0.0f, true, true}}},
        MidiCase{"BendTop", {{0xE0, 0x7F, 0x7F}}, {{0x06000000, 8191 / 16382.0f + 0.5f, true, true}}},
        MidiCase{"BendFromRedirectIsNotPlain", {{0xE0, 0x00, 0x40}}, {{0x06000000, 0.5f, true, false}}, true},
        MidiCase{"BendWithoutNotesHasNoHostControlFlag",
                 {{0xE0, 0x00, 0x40}},
                 {{0x06000000, 0.5f, false, true}},
                 false,
                 false},
        MidiCase{"ControlChangeFullScaleIsExactlyOne", {{0xB0, 127, 127}}, {{0x0200007F, 1.0f, true, true}}},
        MidiCase{
            "ControlChangeScalesBy16256", {{0xB0, 7, 64}}, {{0x02000007, 64 * 128 / 16256.0f, true, true}}},
        MidiCase{"RpnDataEntry",
                 {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 2}},
                 {{0x03000000, 256 / 16383.0f, true, true}}},
        MidiCase{"RpnDataEntryLsbKeepsMsb",
                 {{0xB0, 101, 0}, {0xB0, 100, 1}, {0xB0, 6, 2}, {0xB0, 38, 5}},
                 {{0x03000001, 261 / 16383.0f, true, true}}},
        MidiCase{"NrpnSelectionClearsRpn",
                 {{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 99, 1}, {0xB0, 98, 2}, {0xB0, 6, 3}},
                 {{0x04000082, 384 / 16383.0f, true, true}}},
        MidiCase{"DataEntryValuesAreKeptPerNumber",
                 {{0xB0, 99, 0},
                  {0xB0, 98, 1},
                  {0xB0, 6, 2},
                  {0xB0, 98, 2},
                  {0xB0, 6, 3},
                  {0xB0, 98, 1},
                  {0xB0, 38, 1}},
                 {{0x04000001, 257 / 16383.0f, true, true}}},
        MidiCase{"DataEntryWithNothingSelected", {{0xB0, 6, 1}}, {{0x02000006, 128 / 16383.0f, true, true}}},
        MidiCase{"RpnSelectionRoutesNothing", {{0xB0, 101, 0}}, {}},
        MidiCase{"HoldPedalRoutesTwice",
                 {{0xB0, 64, 127}},
                 {{0x02000040, 1.0f, true, true}, {0x02000040, 1.0f, true, true}}},
        MidiCase{"HoldPedalFromRedirectReachesHostControlsOnly",
                 {{0xB0, 64, 127}},
                 {{0x02000040, 1.0f, true, false}},
                 true},
        MidiCase{"ControlChangeFromRedirectIsNotRouted", {{0xB0, 7, 64}}, {}, true},
        MidiCase{"AllSoundOffWithZeroDoesNothing", {{0xB0, 120, 0}}, {{0x02000078, 0.0f, true, true}}},
        MidiCase{"ProgramChangeRoutesNothing", {{0xC0, 5}}, {}},
        MidiCase{"RolandSysex",
                 {{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 100, 0x3B, 0xF7}},
                 {{0x05000000, 100 * k127, true, true}}},
        MidiCase{"KeyBasedInstrumentControlVolume",
                 {{0xF0, 0x7F, 0x7F, 0x0A, 0x01, 0x00, 60, 7, 127, 0xF7}},
                 {{0x1F00003C, 1.0f, true, true}}},
        MidiCase{"KeyBasedInstrumentControlModulation",
                 {{0xF0, 0x7F, 0x7F, 0x0A, 0x01, 0x00, 60, 1, 127, 0xF7}},
                 {{0x1F04003C, 1.0f, true, true}}},
        MidiCase{"KeyBasedInstrumentControlPortamento",
                 {{0xF0, 0x7F, 0x7F, 0x0A, 0x01, 0x00, 60, 65, 127, 0xF7}},
                 {{0x1A14003C, 1.0f, true, true}}},
        MidiCase{"KeyBasedControlKeyAbove127Ignored",
                 {{0xF0, 0x7F, 0x7F, 0x0A, 0x01, 0x00, 0x80, 7, 127, 0xF7}},
                 {}},
        MidiCase{
            "WrapperNoteOn",
            {wrapper(0x90, 60, 4095u << 20)},
            {{0x1500003C, 1.0f, true, true}, {0x1700003C, 0.0f, true, true}, {0x1400003C, 1.0f, true, true}}},
        MidiCase{
            "WrapperNoteOnIgnoresPrefix",
            {{0xB0, 88, 5}, wrapper(0x90, 60, 0u)},
            {{0x1500003C, 0.0f, true, true}, {0x1700003C, 0.0f, true, true}, {0x1400003C, 1.0f, true, true}}},
        MidiCase{"WrapperNoteOff",
                 {wrapper(0x80, 60, 4095u << 20)},
                 {{0x1400003C, 0.0f, true, true}, {0x1600003C, 1.0f, true, true}}},
        MidiCase{"WrapperControllerWithoutKey",
                 {wrapper(0xB0, 0xFF, (1000u << 20) | 4095u)},
                 {{0x020003E8, 1.0f, true, true}}},
        MidiCase{"WrapperPerNoteExpression",
                 {wrapper(0xB0, 60, (2u << 20) | 4095u)},
                 {{0x1F02003C, 1.0f, true, true}}},
        MidiCase{"WrapperNoteWithoutKeyIgnored", {wrapper(0x90, 0xFF, 4095u << 20)}, {}},
        MidiCase{"WrapperOtherStatusIgnored", {wrapper(0xE0, 60, 4095u << 20)}, {}},
        MidiCase{"DataByteFirstIgnored", {{0x40, 0x40, 0x40}}, {}},
        MidiCase{"ShortNoteOnIgnored", {{0x90, 60}}, {}}, MidiCase{"ShortControlChangeIgnored", {{0xB0}}, {}},
        MidiCase{"ShortBendIgnored", {{0xE0, 0x00}}, {}}, MidiCase{"EmptyMessageIgnored", {{}}, {}},
        MidiCase{"LoneSysexStatusIgnored", {{0xF0}}, {}},
        MidiCase{"ShortExtendedManufacturerIgnored", {{0xF0, 0x00, 0x20}}, {}},
        MidiCase{"ShortRolandIgnored", {{0xF0, 0x41}}, {}},
        MidiCase{"ShortKeyBasedControlIgnored", {{0xF0, 0x7F, 0x7F, 0x0A, 0x01, 0x00, 60, 7}}, {}},
        MidiCase{"SixteenByteWrapperIgnored",
                 {{0xF0, 0x7F, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 60, 0x00, 0, 0, 0xF0, 0xFF}},
                 {}},
        MidiCase{"OtherSystemMessagesIgnored", {{0xF8}}, {}}),
    [](const ::testing::TestParamInfo<MidiCase>& info) { return info.param.name; });

// Status 0xC3 shows the channel is ignored, and data byte 0x85 is masked to 5. The second,
// redirected change is dropped.
TEST(MidiInputDecoder, ProgramChangeChangesProgramUnlessRedirected)
{
    MidiInputDecoder decoder;
    RecordingTarget target;
    decode(decoder, target, {0xC3, 0x85});
    decode(decoder, target, {0xC0, 9}, true);
    EXPECT_EQ(target.programs, std::vector<int32_t>{5});
}

// Controller 64 at value 64 counts as down and 69 at 63 as up. The third message, sent without
// handling notes, calls nothing.
TEST(MidiInputDecoder, HoldPedalSetsContainerFlagOnlyWhenHandlingNotes)
{
    MidiInputDecoder decoder;
    RecordingTarget target;
    decode(decoder, target, {0xB0, 64, 64});
    decode(decoder, target, {0xB0, 69, 63});
    decode(decoder, target, {0xB0, 64, 127}, false, false);
    EXPECT_EQ(target.holdPedal, (std::vector<bool>{true, false}));
}

// Value 127 is non-zero, so every key 0-127 is gated off and killed in ascending order.
TEST(MidiInputDecoder, AllSoundOffGatesAndKillsEveryKey)
{
    MidiInputDecoder decoder;
    RecordingTarget target;
    decode(decoder, target, {0xB0, 120, 127});
    ASSERT_EQ(target.killed.size(), 128u);
    EXPECT_EQ(target.killed.front(), 0);
    EXPECT_EQ(target.killed.back(), 127);
    // The controller itself, then a gate-off per key.
    ASSERT_EQ(target.routed.size(), 129u);
    EXPECT_EQ(target.routed[1].id, 0x14000000);
    EXPECT_EQ(target.routed[128].id, 0x1400007F);
}

// The controller's own route comes first, then two routes for each key, release velocity and then
// gate-off, giving 1 + 2*128. The value 0.503937 is 64/127.
TEST(MidiInputDecoder, AllNotesOffReleasesEveryKeyWithVelocity64)
{
    MidiInputDecoder decoder;
    RecordingTarget target;
    decode(decoder, target, {0xB0, 123, 0});
    ASSERT_EQ(target.routed.size(), 1u + 256u);
    EXPECT_EQ(target.routed[1].id, 0x16000000);
    EXPECT_FLOAT_EQ(target.routed[1].value, 0.503937f);
    EXPECT_EQ(target.routed[2].id, 0x14000000);
    EXPECT_EQ(target.routed[2].value, 0.0f);
}

// Routes come from controller 88 once, controller 101 not at all, and controller 121 once plus 120
// zeroes for controllers 0-119. RPN MSB 0 over nothing selected leaves number 0x7F, and the reset
// keeps it.
TEST(MidiInputDecoder, ResetAllControllersClearsPrefixAndZeroesControllers)
{
    MidiInputDecoder decoder;
    RecordingTarget target;
    decode(decoder, target, {0xB0, 88, 7});
    decode(decoder, target, {0xB0, 101, 0});
    decode(decoder, target, {0xB0, 121, 0});
    EXPECT_EQ(decoder.VelocityPrefix(), 0);
    EXPECT_EQ(decoder.RpnNumber(), 0x7F); // the selection survives
    ASSERT_EQ(target.routed.size(), 1u + 1u + 120u);
    EXPECT_EQ(target.routed.back().id, 0x02000077);
    EXPECT_EQ(target.routed.back().value, 0.0f);
}

// The 12-byte message reaches the target whole, but only once notes are handled. The 4-byte
// sub-id-8 message is under the 5-byte minimum.
TEST(MidiInputDecoder, TuningStandardGoesToTheSourceOnlyWhenHandlingNotes)
{
    MidiInputDecoder decoder;
    RecordingTarget target;
    const std::vector<uint8_t> singleNote{0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00,
                                          0x01, 69,   0x45, 0x00, 0x00, 0xF7};
    decode(decoder, target, singleNote, false, false);
    EXPECT_TRUE(target.tuning.empty());
    decode(decoder, target, singleNote);
    EXPECT_EQ(target.tuning, singleNote);
    target.tuning.clear();
    decode(decoder, target, {0xF0, 0x7E, 0x00, 0x08}); // too short to carry a sub-id
    EXPECT_TRUE(target.tuning.empty());
}

// hi 300 takes the raw path, so lo 1234 arrives unscaled and nothing is routed.
TEST(MidiInputDecoder, WrapperUserControl2StoresRawValue)
{
    MidiInputDecoder decoder;
    RecordingTarget target;
    decode(decoder, target, wrapper(0xB0, 60, (300u << 20) | 1234u));
    EXPECT_TRUE(target.routed.empty());
    ASSERT_EQ(target.userControl2.size(), 1u);
    EXPECT_EQ(target.userControl2[0].id, 60);
    EXPECT_EQ(target.userControl2[0].value, 1234.0f);
}

// Controller 120 in key-based control kills key 61 and routes nothing.
TEST(MidiInputDecoder, KeyBasedAllSoundOffKillsTheKey)
{
    MidiInputDecoder decoder;
    RecordingTarget target;
    decode(decoder, target, {0xF0, 0x7F, 0x7F, 0x0A, 0x01, 0x00, 61, 120, 0, 0xF7});
    EXPECT_EQ(target.killed, std::vector<int32_t>{61});
    EXPECT_TRUE(target.routed.empty());
}
} // namespace

#ifdef __linux__
// Its 64 KiB of data-entry values are written as it is made, a page fault for each page unless they
// are made resident first.
TEST(MidiInputDecoder, IsMadeWithoutAPageFaultForEachPageOfItsDataEntryTable)
{
    // The 64 KiB probe also checks that pages can be made resident here; if either facility is
    // missing, the test is skipped rather than failed.
    page_fault_traps::Counter traps;
    std::vector<char> probe(1 << 16);
    if (!traps.available() || !resident_pages::makeResident(probe.data(), probe.size()))
        GTEST_SKIP() << "this system cannot count page faults or make pages resident ahead";
    constexpr int kDecoders = 8;
    std::vector<std::unique_ptr<MidiInputDecoder>> decoders;
    const auto trapped = traps.during(
        [&]
        {
            for (int i = 0; i < kDecoders; ++i)
                decoders.push_back(std::make_unique<MidiInputDecoder>());
        });
    // Eight decoders at two faults each allow 16 in all, rather than one per page of every table.
    EXPECT_LE(trapped, 2 * kDecoders) << "at most the partial pages at either end of each table";
}
#endif
