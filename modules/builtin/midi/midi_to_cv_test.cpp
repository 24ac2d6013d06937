#include "modules/builtin/midi/midi_to_cv.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_creation.h"
#include "engine/util/datatypes.h"
#include "engine/util/utf8.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// This file's names stay its own when the tests are compiled together in one unit.
namespace midi_to_cv_test
{

namespace
{
constexpr float kRate = 48000.0f;

// "Midi to CV" on the bench, its voice pins driven the way the container's patch manager drives a
// voice's clone: a note sets "Voice/Gate" to 10 V with a new "Voice/Trigger", "Voice/VelocityKeyOn"
// and "Voice/Pitch" in one sample.
class MidiToCv
{
public:
    explicit MidiToCv(std::string_view plugs = {}, float rate = kRate)
        : bench(rate), module(bench.AddModule(registeredType(u"Midi to CV"), plugs))
    {
        gate = drive(u"Voice/Gate");
        trigger = drive(u"Voice/Trigger");
        velocity = drive(u"Voice/VelocityKeyOn");
        pitch = drive(u"Voice/Pitch");
        bender = drive(u"Bender");
        aftertouch = drive(u"Voice/Aftertouch");
    }

    void NoteOn(int64_t time, float pitchVolts, float velocityVolts)
    {
        bench.SetValue(gate, time, 10.0f);
        bench.SetValue(trigger, time, static_cast<float>(++triggers_));
        bench.SetValue(velocity, time, velocityVolts);
        bench.SetValue(pitch, time, pitchVolts);
    }
    void NoteOff(int64_t time) { bench.SetValue(gate, time, 0.0f); }

    float At(const BenchCapture& capture, int64_t time) const
    {
        return capture.samples.at(static_cast<size_t>(time));
    }

    ModuleTestBench bench;
    ug_base* module;
    UPlug* gate;
    UPlug* trigger;
    UPlug* velocity;
    UPlug* pitch;
    UPlug* bender;
    UPlug* aftertouch;
    const BenchCapture& gateOut = bench.Probe(module, u"Gate");
    const BenchCapture& pitchOut = bench.Probe(module, u"Pitch");
    const BenchCapture& velocityOut = bench.Probe(module, u"Velocity");
    const BenchCapture& aftertouchOut = bench.Probe(module, u"Aftertouch");

private:
    // Host-connect pins are bound to the container's parameters; the bench takes them over.
    UPlug* drive(std::u16string_view name)
    {
        UPlug* plug = module->FindPlugByName(name);
        plug->DisconnectAll();
        return bench.Input(plug);
    }

    int triggers_ = 0;
};

// Plugs-element defaults for the mode pins: Mono Mode (7), Retrigger (8), Portamento Time (9),
// Polyphony Mode (13), Portamento Rate (15), Auto Glide (16).
std::string modePlugs(int monoMode, int retrigger, float portamentoVolts = 0.0f, int autoGlide = 0,
                      int portamentoRate = 0)
{
    return "<Plug Idx=\"7\" Default=\"" + std::to_string(monoMode) + "\"/><Plug Idx=\"8\" Default=\"" +
           std::to_string(retrigger) + "\"/><Plug Idx=\"9\" Default=\"" + std::to_string(portamentoVolts) +
           "\"/><Plug Idx=\"13\" Default=\"0\"/><Plug Idx=\"15\" Default=\"" +
           std::to_string(portamentoRate) + "\"/><Plug Idx=\"16\" Default=\"" + std::to_string(autoGlide) +
           "\"/>";
}

// Portamento Time 10 V: T = 2^((12000 - 10400) / 1200) s, about 2.52 s.
const double kTenVoltGlideSamples = std::exp2(1600.0 / 1200.0) * kRate;
} // namespace

TEST(MidiToCvModule, DescribesVoicePinsBoundToHostControls)
{
    std::unique_ptr<ug_base> module(CreateModule(registeredType(u"Midi to CV")));
    const std::vector<PinRow> pins = describedPins(*module);
    ASSERT_EQ(pins.size(), 27u);
    EXPECT_EQ(pins[0].name, u"MIDI In");
    EXPECT_EQ(pins[1].name, u"Channel");
    EXPECT_EQ(pins[9], (PinRow{u"Portamento Time", 0, DT_VOLTS, u"0", u"", 0x202}));
    EXPECT_EQ(pins[13], (PinRow{u"Polyphony Mode", 0, DT_ENUM, u"-1",
                                u"Overriden =-1,Soft Steal, Hard Steal, Overlap", 0x2000}));
    for (size_t i : {14u, 18u, 19u, 20u, 21u, 22u, 23u, 25u})
        EXPECT_EQ(pins[i].flags, 0x600100) << encodeUtf8(pins[i].name);
    EXPECT_EQ(pins[24], (PinRow{u"Bender", 0, DT_FLOAT, u"", u"", 0x200100}));
    EXPECT_EQ(pins[26], (PinRow{u"HoldPedal", 0, DT_FLOAT, u"", u"", 0x200100}));
}

TEST(MidiToCvModule, ANoteRaisesTheGateThreeSamplesLaterAndANoteOffLowersItThreeSamplesLater)
{
    MidiToCv m;
    m.NoteOn(200, 5.0f, 8.0f);
    m.NoteOff(600);
    m.bench.Run(1200);

    EXPECT_EQ(m.At(m.gateOut, 202), 0.0f);
    EXPECT_EQ(m.At(m.gateOut, 203), 1.0f) << "10 V";
    EXPECT_EQ(m.At(m.gateOut, 602), 1.0f);
    EXPECT_EQ(m.At(m.gateOut, 603), 0.0f);
    EXPECT_FLOAT_EQ(m.At(m.pitchOut, 200), 0.5f) << "Voice/Pitch 5 V";
    EXPECT_FLOAT_EQ(m.At(m.velocityOut, 200), 0.8f) << "the first note's velocity jumps";
    EXPECT_TRUE(m.bench.IsAsleep(m.module));
}

TEST(MidiToCvModule, LegatoInMonoModeWithoutRetriggerKeepsTheGateAndSlidesTheVelocity)
{
    MidiToCv m(modePlugs(1, 0));
    m.NoteOn(200, 5.0f, 8.0f);
    m.NoteOn(1000, 6.0f, 4.0f); // the gate stays at 10 V: legato
    m.bench.Run(2000);

    for (int64_t t = 203; t < 2000; ++t)
        ASSERT_EQ(m.At(m.gateOut, t), 1.0f) << t;
    // A cubic slide over int((|0.4 - 0.8| + 1) x 60) = 84 samples.
    const int64_t arrival = 1000 + 84 - 1;
    EXPECT_FLOAT_EQ(m.At(m.velocityOut, 999), 0.8f);
    EXPECT_GT(m.At(m.velocityOut, 1040), 0.4f);
    EXPECT_LT(m.At(m.velocityOut, 1040), 0.8f);
    EXPECT_GT(m.At(m.velocityOut, arrival - 1), 0.4f);
    EXPECT_EQ(m.At(m.velocityOut, arrival), 0.4f);
    EXPECT_FLOAT_EQ(m.At(m.pitchOut, 1000), 0.6f) << "no portamento time: no glide";
}

TEST(MidiToCvModule, LegatoWithRetriggerDropsTheGateForThreeSamples)
{
    MidiToCv m(modePlugs(1, 1));
    m.NoteOn(200, 5.0f, 8.0f);
    m.NoteOn(1000, 6.0f, 4.0f);
    m.bench.Run(1200);

    EXPECT_EQ(m.At(m.gateOut, 999), 1.0f);
    for (int64_t t = 1000; t < 1003; ++t)
        EXPECT_EQ(m.At(m.gateOut, t), 0.0f) << t;
    EXPECT_EQ(m.At(m.gateOut, 1003), 1.0f);
    EXPECT_FLOAT_EQ(m.At(m.velocityOut, 1000), 0.4f) << "a retriggered note's velocity jumps";
}

TEST(MidiToCvModule, PortamentoTimeOfTenVoltsGlidesForAboutTwoAndAHalfSeconds)
{
    MidiToCv m(modePlugs(1, 0, 10.0f));
    m.NoteOn(200, 5.0f, 8.0f);
    m.NoteOn(1000, 6.0f, 8.0f);
    m.bench.Run(1000 + 4800 + 1);

    EXPECT_FLOAT_EQ(m.At(m.pitchOut, 999), 0.5f);
    // Constant time: the whole octave (0.1) over T x sample rate samples (the float steps round).
    const double expected = 0.5 + 4800 * 0.1 / kTenVoltGlideSamples;
    EXPECT_NEAR(m.At(m.pitchOut, 1000 + 4799), expected, 1e-4);
    EXPECT_EQ(m.pitchOut.states.back(), (CapturedState{1000, 2})) << "Pitch streams while it glides";
}

struct GlideCase
{
    const char* name;
    float rate;
    float portamentoVolts;
    int portamentoRate; // 0 constant time, 1 constant rate
    float fromVolts;
    float toVolts;
};

class MidiToCvGlide : public testing::TestWithParam<GlideCase>
{
};

// A glide runs for its time and then lands on the new note exactly, also when its step per sample is
// far below the float precision of the pitch; then "Pitch" stops streaming and the module sleeps.
TEST_P(MidiToCvGlide, EndsOnTheNoteAfterItsTime)
{
    const GlideCase& c = GetParam();
    // Auto glide: the first note (the gate still low) jumps to its pitch, the second glides.
    MidiToCv m(modePlugs(1, 0, c.portamentoVolts, 1, c.portamentoRate), c.rate);
    constexpr int64_t kStart = 1000;
    m.NoteOn(200, c.fromVolts, 8.0f);
    m.NoteOn(kStart, c.toVolts, 8.0f);

    // T = 2^((volts x 1200 - 10400) / 1200) s for the interval (constant time) or per volt.
    const double seconds = std::exp2((c.portamentoVolts * 1200.0 - 10400.0) / 1200.0);
    const double interval = c.portamentoRate == 0 ? 1.0 : std::fabs(c.toVolts - c.fromVolts);
    const auto length = static_cast<int64_t>(std::llround(seconds * c.rate * interval));
    m.bench.Run(kStart + length + 4 * kBenchBlockSize);

    const float from = c.fromVolts * 0.1f;
    const float to = c.toVolts * 0.1f;
    EXPECT_EQ(m.At(m.pitchOut, kStart - 1), from);
    const float halfway = m.At(m.pitchOut, kStart + length / 2);
    EXPECT_NEAR(halfway, (from + to) / 2.0f, std::fabs(to - from) * 0.01f) << "a linear glide";
    EXPECT_NE(m.At(m.pitchOut, kStart + length * 9 / 10), to) << "still on its way";
    // The glide's first step is at its note's sample, its last (on the note) `length` - 1 later;
    // from the next sample on "Pitch" is a single value.
    ASSERT_FALSE(m.pitchOut.states.empty());
    const CapturedState end = m.pitchOut.states.back();
    EXPECT_EQ(end.state, 1) << testing::PrintToString(m.pitchOut.states);
    EXPECT_NEAR(static_cast<double>(end.time), static_cast<double>(kStart + length), 1.0)
        << "on the note after its time";
    for (int64_t t = end.time - 1; t < static_cast<int64_t>(m.pitchOut.samples.size()); ++t)
        ASSERT_EQ(m.At(m.pitchOut, t), to) << t;
    EXPECT_TRUE(m.bench.IsAsleep(m.module));
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndLengths, MidiToCvGlide,
    testing::Values(
        GlideCase{"TenCentsOverTwoAndAHalfSecondsAt48k", 48000.0f, 10.0f, 0, 5.0f, 5.0f + 1.0f / 120.0f},
        GlideCase{"ASemitoneOverTwoAndAHalfSecondsAt192k", 192000.0f, 10.0f, 0, 5.0f, 5.0f + 1.0f / 12.0f},
        GlideCase{"AnOctaveDownAtConstantRateAt96k", 96000.0f, 10.0f, 1, 6.0f, 5.0f},
        GlideCase{"ShortAt44k", 44100.0f, 1.0f, 0, 5.0f, 6.0f},
        GlideCase{"ShortAtConstantRateAt192k", 192000.0f, 1.0f, 1, 5.0f, 5.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiToCvModule, WithAutoGlideANotePlayedAfterTheReleaseDoesNotGlide)
{
    MidiToCv m(modePlugs(1, 0, 10.0f, 1));
    m.NoteOn(200, 5.0f, 8.0f);
    m.NoteOff(500);
    m.NoteOn(1000, 6.0f, 8.0f);
    m.bench.Run(1200);

    EXPECT_FLOAT_EQ(m.At(m.pitchOut, 1000), 0.6f);
    EXPECT_FLOAT_EQ(m.At(m.pitchOut, 1199), 0.6f);
}

TEST(MidiToCvModule, AFullBendUpMovesPitchByTheBendRangeWithinASixtiethOfASecond)
{
    MidiToCv m; // "Bend Range" 2
    m.NoteOn(200, 5.0f, 8.0f);
    m.bench.SetValue(m.bender, 1000, 1.0f);
    m.bench.Run(3000);

    const float bent = 0.5f + 2.0f / 120.0f; // 2/12 V higher
    const int64_t slide = static_cast<int64_t>(kRate / 60.0f);
    EXPECT_FLOAT_EQ(m.At(m.pitchOut, 999), 0.5f);
    EXPECT_GT(m.At(m.pitchOut, 1000 + slide / 2), 0.5f);
    EXPECT_LT(m.At(m.pitchOut, 1000 + slide / 2), bent);
    EXPECT_EQ(m.At(m.pitchOut, 1000 + slide), bent);
    EXPECT_EQ(m.At(m.pitchOut, 2999), bent);
    EXPECT_TRUE(m.bench.IsAsleep(m.module));
}

TEST(MidiToCvModule, AftertouchMovesLinearlyOverFourSamples)
{
    MidiToCv m;
    m.NoteOn(200, 5.0f, 8.0f);
    m.bench.SetValue(m.aftertouch, 400, 4.0f);
    m.bench.Run(600);

    EXPECT_FLOAT_EQ(m.At(m.aftertouchOut, 400), 0.1f);
    EXPECT_FLOAT_EQ(m.At(m.aftertouchOut, 402), 0.3f);
    EXPECT_FLOAT_EQ(m.At(m.aftertouchOut, 403), 0.4f);
}

struct OverrideCase
{
    const char* name;
    int polyphonyMode;
    int monoMode;
    int priority;
    int retrigger;
    int32_t expected;
};

class AllocationOverride : public testing::TestWithParam<OverrideCase>
{
};

// The container's voice list takes its allocation mode from the module built from the patch.
TEST_P(AllocationOverride, TheModeInputsSetTheContainersOverride)
{
    const OverrideCase& row = GetParam();
    MidiToCv m("<Plug Idx=\"13\" Default=\"" + std::to_string(row.polyphonyMode) +
               "\"/><Plug Idx=\"7\" Default=\"" + std::to_string(row.monoMode) +
               "\"/><Plug Idx=\"10\" Default=\"" + std::to_string(row.priority) +
               "\"/><Plug Idx=\"8\" Default=\"" + std::to_string(row.retrigger) + "\"/>");
    m.bench.Run(96);
    EXPECT_EQ(m.module->ParentContainer()->allocationModeOverride, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationOverride,
                         testing::Values(OverrideCase{"NoOverride", -1, 1, 3, 1, -1},
                                         OverrideCase{"SoftSteal", 0, 0, 3, 1, 0},
                                         OverrideCase{"Overlap", 2, 0, 1, 0, 2},
                                         OverrideCase{"MonoHighestRetrigger", 0, 1, 2, 1, 0x205},
                                         OverrideCase{"MonoLastLegato", 1, 1, 3, 0, 0x304}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace midi_to_cv_test
