/*
 * Tests the "Pan", "X-Mix" and "VCA" modules through ModuleTestBench. Each test adds a module by
 * its registered name and feeds its inputs as held volts, streams or enum values from chosen
 * sample times. It then runs a number of samples and checks the probed outputs, the recorded
 * stream states and the sleep time. Parameterised suites cross a table of value cases with the two
 * Feed modes, so each expected gain is checked on the static path and on the streaming path.
 * Bit-exact tests rebuild every sample from the gain_curves tables attached to the module and
 * repeat over several host block sizes, so slicing must never change a sample.
 */
#include "modules/builtin/mixing/gain_curves.h"
#include "modules/builtin/mixing/pan_xmix_vca.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_creation.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;
// Gain each side gets at the centre under laws 1 and 2, as kPanCases and CrossFade expect it; its
// square is 0.5.
constexpr float kHalfRoot2 = 0.70710678f;

// How a case feeds a group of inputs: held values, or streams that keep those values.
enum class Feed
{
    Static,
    Streaming,
};

// Static sends `volts` as a held value from `time`. Streaming sends a stream whose every sample is
// volts x 0.1, the same value in the sample units streams use (4 V is 0.4, 10 V is 1.0), so both
// modes describe one value.
void feed(ModuleTestBench& bench, UPlug* input, Feed how, int64_t time, float volts)
{
    if (how == Feed::Static)
        bench.SetVolts(input, time, volts);
    else
        bench.SetStream(input, time, [volts](int64_t) { return volts * 0.1f; });
}

// A signal that changes every sample, so a copy or a gain shows sample by sample.
float wave(int64_t t)
{
    // Stays within ±0.4, that is ±4 V, and moves on every sample, so a dropped, shifted or wrongly
    // scaled sample shows in the output.
    return 0.4f * std::sin(0.05f * static_cast<float>(t));
}

float otherWave(int64_t t)
{
    // Ranges over -0.2 to 0.4 at a different rate from wave, so X-Mix tests can tell which input
    // reached the output.
    return -0.3f * std::cos(0.021f * static_cast<float>(t)) + 0.1f;
}

const char* feedName(Feed how)
{
    // Gives the suffix the parameterised suites put into test names.
    return how == Feed::Static ? "Static" : "Streaming";
}

// Compares each module's described pins, in order, with rows giving the name, a 0/1 that is 1 only
// on outputs, the data type, the default, the range or list text, and the flags.
TEST(PanXMixVca, DescribeTheirPins)
{
    // Fade Law list shared by Pan and X-Mix; the cases use its order as law numbers 0, 1 and 2, so
    // the default "1" is Equal Power.
    const std::u16string laws = u"Equal Intensity (0dB), Equal Power(+3dB), Sqr Root";
    // Creates a module of the registered type outside any bench and holds it in a unique_ptr only
    // for the call, so each lookup frees its module.
    auto pinsOf = [](const char16_t* id)
    { return describedPins(*std::unique_ptr<ug_base>(CreateModule(registeredType(id)))); };
    EXPECT_EQ(pinsOf(u"Pan"), (std::vector<PinRow>{{u"Input", 0, DT_VOLTS, u"0", u"", 0x200},
                                                   {u"Pan", 0, DT_VOLTS, u"0", u"5,-5,5,-5", 1},
                                                   {u"Left Out", 1, DT_VOLTS, u"", u"", 0},
                                                   {u"Right Out", 1, DT_VOLTS, u"", u"", 0},
                                                   {u"Volume", 0, DT_VOLTS, u"8", u"", 1},
                                                   {u"Fade Law", 0, DT_ENUM, u"1", laws, 0x40000}}));
    EXPECT_EQ(pinsOf(u"X-Mix"), (std::vector<PinRow>{{u"Input A", 0, DT_VOLTS, u"0", u"", 0x200},
                                                     {u"Input B", 0, DT_VOLTS, u"0", u"", 0x200},
                                                     {u"Mix", 0, DT_VOLTS, u"0", u"5,-5,5,-5", 1},
                                                     {u"Signal Out", 1, DT_VOLTS, u"", u"", 0},
                                                     {u"Fade Law", 0, DT_ENUM, u"1", laws, 0x40000}}));
    // The VCA list gives some values explicitly, so its default "1" picks the entry marked =1,
    // Exponential, not the second entry.
    EXPECT_EQ(pinsOf(u"VCA"), (std::vector<PinRow>{{u"Signal", 0, DT_VOLTS, u"0", u"", 0x200},
                                                   {u"Volume", 0, DT_VOLTS, u"8", u"", 1},
                                                   {u"Output", 1, DT_VOLTS, u"0", u"", 0},
                                                   {u"Response Curve", 0, DT_ENUM, u"1",
                                                    u"Exponential=1,Linear,Decibel,Decibel (old)=0", 0}}));
}

// A module is nonlinear across voices only where a signal meets a gain that polyphony reaches: "Pan"
// when "Input" and "Pan" or "Volume" are reached, "X-Mix" when "Mix" and either input are, "VCA" when
// "Signal" and "Volume" are.
TEST(PanXMixVca, ArePolyphonicNonlinearOnlyWhereASignalMeetsAGain)
{
    // One case: module id, the pins marked as reached by polyphony, and whether the module must
    // then report a nonlinear input.
    struct Row
    {
        const char16_t* id;
        std::vector<const char16_t*> reached;
        bool nonlinear;
    };
    const Row rows[] = {
        {u"Pan", {u"Input", u"Pan"}, true},
        {u"Pan", {u"Input", u"Volume"}, true},
        {u"Pan", {u"Pan", u"Volume"}, false},
        {u"Pan", {u"Input"}, false},
        {u"X-Mix", {u"Mix", u"Input A"}, true},
        {u"X-Mix", {u"Mix", u"Input B"}, true},
        {u"X-Mix", {u"Input A", u"Input B"}, false},
        {u"X-Mix", {u"Mix"}, false},
        {u"VCA", {u"Signal", u"Volume"}, true},
        {u"VCA", {u"Signal"}, false},
        {u"VCA", {u"Volume"}, false},
    };
    for (const Row& row : rows)
    {
        // A fresh bench for each row, so flags set for one row never carry into the next.
        ModuleTestBench bench;
        ug_base* module = bench.AddModule(registeredType(row.id));
        for (const char16_t* pin : row.reached)
            module->FindPlugByName(pin)->flags |= plug_flags::kReachedByPolyphony;
        EXPECT_EQ(module->HasPolyphonicNonlinearInput(), row.nonlinear)
            << testNameOf(row.id) << " " << testNameOf(row.reached.front());
    }
}

// --- "Pan" ------------------------------------------------------------------------------------

struct PanCase
{
    // Case name, which also starts the test name.
    const char* name;
    // Index into the Fade Law list: 0 Equal Intensity, 1 Equal Power, 2 Sqr Root.
    int32_t fadeLaw;
    // -5 V is full left and +5 V full right; BeyondTheEndsIsTheEnd expects -9 V to act as -5 V.
    float panVolts;
    float volumeVolts;
    float leftGain; // including the volume curve
    float rightGain;
};

// "db Curve" at 8 V: 10^(-0.2 x 1.9444444).
const float kDbAt8V = static_cast<float>(std::pow(10.0, -0.2 * 3.8888888 * 0.5));

// Volume 10 V is unity, so most rows show the law alone. EqualIntensityQuarter as the moving test
// computes it: 2.5 V is 0.25 in sample units, a = clamp(0.5 - 0.25) = 0.25 on the left and 1 - a =
// 0.75 on the right. EqualPowerAt8V multiplies the centre gain by the curve at 8 V, and SilentAt0V
// expects both sides at 0.
const PanCase kPanCases[] = {
    {"EqualPowerCentre", 1, 0.0f, 10.0f, kHalfRoot2, kHalfRoot2},
    {"EqualIntensityCentre", 0, 0.0f, 10.0f, 0.5f, 0.5f},
    {"SqrRootCentre", 2, 0.0f, 10.0f, kHalfRoot2, kHalfRoot2},
    {"EqualPowerFullLeft", 1, -5.0f, 10.0f, 1.0f, 0.0f},
    {"EqualPowerFullRight", 1, 5.0f, 10.0f, 0.0f, 1.0f},
    {"EqualIntensityQuarter", 0, 2.5f, 10.0f, 0.25f, 0.75f},
    {"BeyondTheEndsIsTheEnd", 0, -9.0f, 10.0f, 1.0f, 0.0f},
    {"EqualPowerAt8V", 1, 0.0f, 8.0f, kHalfRoot2* kDbAt8V, kHalfRoot2* kDbAt8V},
    {"SilentAt0V", 1, 0.0f, 0.0f, 0.0f, 0.0f},
};

// One PanGains parameter: a value case plus how the input and the two controls are fed.
struct PanRun
{
    PanCase values;
    // Static holds 4 V from sample 150; Streaming plays wave from there.
    Feed input;
    Feed controls; // "Pan" and "Volume"
};

// Fixture for the TEST_P below; it adds nothing to TestWithParam.
class PanGains : public testing::TestWithParam<PanRun>
{
};

// Every case under all four pairs of input and control feeds: 9 cases x 2 x 2 = 36 runs.
std::vector<PanRun> panRuns()
{
    std::vector<PanRun> runs;
    for (const PanCase& c : kPanCases)
        for (Feed input : {Feed::Static, Feed::Streaming})
            for (Feed controls : {Feed::Static, Feed::Streaming})
                runs.push_back({c, input, controls});
    return runs;
}
} // namespace

// The gains take effect from the sample where the values arrive (inside the second block), on the
// static path, the input-streaming path and the per-sample path alike.
TEST_P(PanGains, LeftAndRightFollowTheLawAndTheVolume)
{
    const PanRun& run = GetParam();
    ModuleTestBench bench;
    ug_base* pan = bench.AddModule(registeredType(u"Pan"));
    UPlug* input = bench.Input(pan, u"Input");
    UPlug* position = bench.Input(pan, u"Pan");
    UPlug* volume = bench.Input(pan, u"Volume");
    bench.SetValue(bench.Input(pan, u"Fade Law"), 0, run.values.fadeLaw);
    const BenchCapture& left = bench.Probe(pan, u"Left Out");
    const BenchCapture& right = bench.Probe(pan, u"Right Out");

    // Values held before 150 differ from every case's values, so any checked sample that still
    // shows them fails.
    bench.SetVolts(input, 0, 1.0f);
    bench.SetVolts(position, 0, 1.0f);
    bench.SetVolts(volume, 0, 3.0f);
    if (run.input == Feed::Static)
        bench.SetVolts(input, 150, 4.0f);
    else
        bench.SetStream(input, 150, wave);
    feed(bench, position, run.controls, 150, run.values.panVolts);
    feed(bench, volume, run.controls, 150, run.values.volumeVolts);
    bench.Run(600);

    // Checks start at 150 itself, where the values arrive, so a gain that lags by even one sample
    // fails.
    for (int64_t t : {150, 151, 191, 192, 300, 599})
    {
        // A static input holds 4 V, which is 0.4 in sample units.
        const float in = run.input == Feed::Static ? 0.4f : wave(t);
        const auto i = static_cast<size_t>(t);
        EXPECT_NEAR(left.samples[i], in * run.values.leftGain, 2e-6f) << t;
        EXPECT_NEAR(right.samples[i], in * run.values.rightGain, 2e-6f) << t;
    }
    // Only when nothing streams may Pan sleep, and then at the time sleepSliceAfter gives for a
    // last change at 150.
    if (run.input == Feed::Static && run.controls == Feed::Static)
    {
        EXPECT_EQ(bench.SleepTime(pan), sleepSliceAfter(150));
    }
}

// Test names join the case and both feeds, for example
// EqualPowerCentre_InputStatic_ControlsStreaming.
INSTANTIATE_TEST_SUITE_P(Pan, PanGains, testing::ValuesIn(panRuns()),
                         [](const auto& info)
                         {
                             return std::string(info.param.values.name) + "_Input" +
                                    feedName(info.param.input) + "_Controls" + feedName(info.param.controls);
                         });

// A moving "Pan" and "Volume" give every sample the gains of the law and curve read one sample at a
// time, bit for bit, whatever lengths and starts the ranges take: rising, falling and flat stretches,
// the ends, values far beyond them, -0, infinities and NaN.
TEST(Pan, MovingPanAndVolumeGiveTheSampleBySampleGains)
{
    // Runs in 160-sample cycles of four 40-sample stretches: rising from -0.7 by 0.037 a sample to
    // 0.743, crossing both ends at ±0.5; falling from 0.7 by 0.041; flat at 0.123; then a walk
    // through the extremes. Scale 2 gives Volume the same shape at twice the size.
    const auto moving = [](int64_t t, float scale)
    {
        const float step = static_cast<float>(t % 40);
        switch (t / 40 % 4)
        {
        case 0:
            return scale * (-0.7f + 0.037f * step);
        case 1:
            return scale * (0.7f - 0.041f * step);
        case 2:
            return 0.123f * scale;
        default:
        {
            const float extremes[] = {0.5f,   -0.5f,    0.49999997f, -0.0f,   1e30f,
                                      -1e30f, INFINITY, -INFINITY,   NAN,     3.0f,
                                      0.0f,   1.0f,     2.9999998f,  -1e-30f, 0.25f};
            // Volume reads the table 7 entries ahead of Pan, so the two hit different extremes on
            // the same sample; the extremes themselves are not scaled.
            return extremes[(t + (scale > 1.0f ? 7 : 0)) % 15];
        }
        }
    };
    const auto pan = [&](int64_t t) { return moving(t, 1.0f); };
    const auto volume = [&](int64_t t) { return moving(t, 2.0f); };
    // Equal bit patterns, so -0 differs from +0, or both NaN whatever their payloads.
    const auto sameSample = [](float x, float y)
    { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y) || (std::isnan(x) && std::isnan(y)); };
    for (int32_t law : {0, 1, 2})
    {
        // Host blocks from 1 to 96 samples, odd sizes included, so the ranges start at many
        // different offsets within a block.
        for (int32_t hostBlock : {1, 3, 5, 7, 13, 96})
        {
            ModuleTestBench bench;
            bench.hostBlockSize = hostBlock;
            ug_base* module = bench.AddModule(registeredType(u"Pan"));
            const BenchCapture& left = bench.Probe(module, u"Left Out");
            const BenchCapture& right = bench.Probe(module, u"Right Out");
            bench.SetValue(bench.Input(module, u"Fade Law"), 0, law);
            bench.SetStream(bench.Input(module, u"Input"), 0, wave);
            bench.SetStream(bench.Input(module, u"Pan"), 0, pan);
            bench.SetStream(bench.Input(module, u"Volume"), 0, volume);
            bench.Run(400);

            // Law 1 reads the sine equal-power table and law 2 the other one; law 0 gets a table
            // too but never reads it.
            const float* table = law == 1 ? gain_curves::attachSinEqualPowerLaw(*module)
                                          : gain_curves::attachEqualPowerLaw(*module);
            const float* db = gain_curves::attachDbCurve(*module);
            for (int64_t t = 0; t < 400; ++t)
            {
                // Position from the left, 0..1. Pan -0.5 (-5 V) gives a = 1, full left; a NaN pan
                // passes std::clamp unchanged.
                const float a = std::clamp(0.5f - pan(t), 0.0f, 1.0f);
                const float leftGain = law == 0 ? a : gain_curves::lawAt(table, a);
                const float rightGain = law == 0 ? 1.0f - a : gain_curves::lawAt(table, 1.0f - a);
                // Order matters bit for bit: the input is multiplied by the volume first, then by
                // the side gain.
                const float signal = wave(t) * gain_curves::volumeAt(db, volume(t));
                const auto i = static_cast<size_t>(t);
                ASSERT_PRED2(sameSample, left.samples[i], leftGain * signal)
                    << "law " << law << ", host blocks of " << hostBlock << ", sample " << t;
                ASSERT_PRED2(sameSample, right.samples[i], rightGain * signal)
                    << "law " << law << ", host blocks of " << hostBlock << ", sample " << t;
            }
        }
    }
}

TEST(Pan, VolumeAt10VIsExactlyUnity)
{
    // The curve at 1.0 (10 V) is exactly 1, so the output below can equal the input bit for bit.
    EXPECT_EQ(gain_curves::dbCurveAt(1.0), 1.0f);

    ModuleTestBench bench;
    ug_base* pan = bench.AddModule(registeredType(u"Pan"));
    bench.SetValue(bench.Input(pan, u"Fade Law"), 0, int32_t{0});
    // Law 0 at full left gives the left side a gain of exactly 1, so only the volume could change
    // a sample.
    bench.SetVolts(bench.Input(pan, u"Pan"), 0, -5.0f);
    bench.SetVolts(bench.Input(pan, u"Volume"), 0, 10.0f);
    bench.SetStream(bench.Input(pan, u"Input"), 0, wave);
    const BenchCapture& left = bench.Probe(pan, u"Left Out");
    bench.Run(300);
    for (int64_t t = 0; t < 300; ++t)
        ASSERT_EQ(left.samples[static_cast<size_t>(t)], wave(t)) << t;
}

// While only the input moves, a side whose gain is 0 stays a static 0; a static input at 0 V or a
// static volume at 0 V makes both sides static even while the position streams.
TEST(Pan, SilentSidesAreAnnouncedStatic)
{
    {
        ModuleTestBench bench;
        ug_base* pan = bench.AddModule(registeredType(u"Pan"));
        // Full left, so the right gain is 0 while the input streams.
        bench.SetVolts(bench.Input(pan, u"Pan"), 0, -5.0f);
        bench.SetVolts(bench.Input(pan, u"Volume"), 0, 10.0f);
        bench.SetStream(bench.Input(pan, u"Input"), 0, wave);
        const BenchCapture& left = bench.Probe(pan, u"Left Out");
        const BenchCapture& right = bench.Probe(pan, u"Right Out");
        bench.Run(200);
        EXPECT_EQ(left.states.back(), (CapturedState{0, 2}));
        EXPECT_EQ(right.states.back(), (CapturedState{0, 1}));
        // A sample well into the run, so the announced silence must be backed by real zeros.
        EXPECT_EQ(right.samples[100], 0.0f);
    }
    // A 0 V Input or a 0 V Volume is each enough: Pan streams the whole time and must not keep the
    // module awake.
    for (const char16_t* silenced : {u"Input", u"Volume"})
    {
        ModuleTestBench bench;
        ug_base* pan = bench.AddModule(registeredType(u"Pan"));
        bench.SetStream(bench.Input(pan, u"Pan"), 0, wave);
        bench.SetVolts(bench.Input(pan, silenced), 0, 0.0f);
        const BenchCapture& left = bench.Probe(pan, u"Left Out");
        bench.Run(400);
        EXPECT_EQ(left.states.back(), (CapturedState{0, 1})) << testNameOf(silenced);
        EXPECT_EQ(left.samples[300], 0.0f);
        EXPECT_TRUE(bench.IsAsleep(pan));
    }
}

// --- "X-Mix" ----------------------------------------------------------------------------------

namespace
{
// One CrossFade parameter: the fade law number and how Mix is fed.
struct MixRun
{
    int32_t fadeLaw;
    Feed mix;
};

class CrossFade : public testing::TestWithParam<MixRun>
{
};

// 3 laws x 2 feeds = 6 runs.
std::vector<MixRun> mixRuns()
{
    std::vector<MixRun> runs;
    for (int32_t law : {0, 1, 2})
        for (Feed mix : {Feed::Static, Feed::Streaming})
            runs.push_back({law, mix});
    return runs;
}

// One "X-Mix" with streaming inputs A = wave and B = otherWave, "Mix" held or streamed at `volts`.
struct MixRig
{
    // Members initialise in declaration order: bench, then module, then out. The list uses bench
    // only after it is built. The rig runs 400 samples at once, so the results are ready when it
    // is constructed.
    MixRig(const MixRun& run, float volts)
        : module(bench.AddModule(registeredType(u"X-Mix"))), out(bench.Probe(module, u"Signal Out"))
    {
        bench.SetValue(bench.Input(module, u"Fade Law"), 0, run.fadeLaw);
        bench.SetStream(bench.Input(module, u"Input A"), 0, wave);
        bench.SetStream(bench.Input(module, u"Input B"), 0, otherWave);
        feed(bench, bench.Input(module, u"Mix"), run.mix, 0, volts);
        bench.Run(400);
    }

    ModuleTestBench bench;
    ug_base* module;
    const BenchCapture& out;
};
} // namespace

TEST_P(CrossFade, EndsGiveOneInputExactlyAndTheMiddleFollowsTheLaw)
{
    const MixRun& run = GetParam();
    // Mix at +5 V must be all A, -5 V all B, 7.5 V still all A, and 0 V must weigh both inputs by
    // the law's centre gain.
    MixRig atA(run, 5.0f);
    MixRig atB(run, -5.0f);
    MixRig beyondA(run, 7.5f);
    MixRig middle(run, 0.0f);
    // Centre gain: 0.5 for Equal Intensity, sqrt(0.5) for the other two laws.
    const float middleGain = run.fadeLaw == 0 ? 0.5f : kHalfRoot2;
    for (int64_t t : {0, 1, 95, 96, 250, 399})
    {
        const auto i = static_cast<size_t>(t);
        EXPECT_EQ(atA.out.samples[i], wave(t)) << t;
        EXPECT_EQ(atB.out.samples[i], otherWave(t)) << t;
        EXPECT_EQ(beyondA.out.samples[i], wave(t)) << t;
        EXPECT_NEAR(middle.out.samples[i], middleGain * (wave(t) + otherWave(t)), 2e-6f) << t;
    }
}

// Test names such as Law2_MixStreaming.
INSTANTIATE_TEST_SUITE_P(XMix, CrossFade, testing::ValuesIn(mixRuns()),
                         [](const auto& info) {
                             return "Law" + std::to_string(info.param.fadeLaw) + "_Mix" +
                                    feedName(info.param.mix);
                         });

// A moving "Mix" weighs every sample as the law read one sample at a time does (lawAt, or the
// clamped position for Equal Intensity), bit for bit, whatever lengths and starts the ranges take:
// rising, falling and flat stretches, exact ends, values far beyond them, -0, infinities and NaN.
TEST(XMix, MovingMixWeighsEverySampleAsTheSampleBySampleLaw)
{
    // A 200-sample cycle of five 40-sample stretches; the fifth plays wave itself as the position,
    // so Mix changes on every sample.
    const auto moving = [](int64_t t)
    {
        const float step = static_cast<float>(t % 40);
        switch (t / 40 % 5)
        {
        case 0:
            return -0.7f + 0.037f * step; // rising through both ends
        case 1:
            return 0.7f - 0.041f * step; // falling
        case 2:
            return 0.123f; // flat
        case 3:
        {
            const float extremes[] = {0.5f,
                                      -0.5f,
                                      0.49999997f,
                                      -0.49999997f,
                                      -0.0f,
                                      1e30f,
                                      -1e30f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN()};
            // Over its 40 samples t % 10 walks the ten values four times.
            return extremes[t % 10];
        }
        default:
            return wave(t);
        }
    };
    const auto sameSample = [](float x, float y)
    { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y) || (std::isnan(x) && std::isnan(y)); };
    for (int32_t law : {0, 1, 2})
    {
        for (int32_t hostBlock : {1, 3, 7, 13, 96})
        {
            ModuleTestBench bench;
            bench.hostBlockSize = hostBlock;
            ug_base* module = bench.AddModule(registeredType(u"X-Mix"));
            const BenchCapture& out = bench.Probe(module, u"Signal Out");
            bench.SetValue(bench.Input(module, u"Fade Law"), 0, law);
            bench.SetStream(bench.Input(module, u"Input A"), 0, wave);
            bench.SetStream(bench.Input(module, u"Input B"), 0, otherWave);
            bench.SetStream(bench.Input(module, u"Mix"), 0, moving);
            bench.Run(400);

            const float* table = law == 1 ? gain_curves::attachSinEqualPowerLaw(*module)
                                          : gain_curves::attachEqualPowerLaw(*module);
            for (int64_t t = 0; t < 400; ++t)
            {
                const float m = moving(t);
                float expected;
                if (law == 0)
                {
                    // Law 0 mixes linearly: position 0 is all A and 1 is all B, so Mix 0.5 (5 V)
                    // gives position 0 and A alone.
                    const float position = std::clamp(0.5f - m, 0.0f, 1.0f);
                    expected = (1.0f - position) * wave(t) + position * otherWave(t);
                }
                else
                {
                    // The other laws read the table at 0.5 - m for B and 0.5 + m for A, with no
                    // clamping here. The sum adds the B term first, which matters bit for bit.
                    expected = gain_curves::lawAt(table, 0.5f - m) * otherWave(t) +
                               gain_curves::lawAt(table, 0.5f + m) * wave(t);
                }
                ASSERT_PRED2(sameSample, out.samples[static_cast<size_t>(t)], expected)
                    << "law " << law << ", host blocks of " << hostBlock << ", sample " << t;
            }
        }
    }
}

// At either end of a static "Mix" the output is the one input bit for bit, whatever the other holds:
// a signalling NaN and -0 survive only a copy, and B x 0 would turn an infinite B into a NaN. Away
// from the ends, and while "Mix" streams, both inputs are weighted again.
TEST(XMix, EitherEndOfAStaticMixPassesItsInputOnBitForBit)
{
    // Every 7th sample from 3 is the signalling NaN and every 7th from 5 is -0; any arithmetic on
    // them could change their bits.
    const auto marked = [](int64_t t)
    {
        if (t % 7 == 3)
            return std::bit_cast<float>(0x7fa00001u);
        return t % 7 == 5 ? -0.0f : wave(t);
    };
    // Every 5th sample from 1 is +infinity, which times 0 would give NaN.
    const auto infinite = [](int64_t t)
    { return t % 5 == 1 ? std::numeric_limits<float>::infinity() : otherWave(t); };
    for (const float end : {5.0f, -5.0f})
    {
        ModuleTestBench bench;
        ug_base* module = bench.AddModule(registeredType(u"X-Mix"));
        const BenchCapture& out = bench.Probe(module, u"Signal Out");
        bench.SetValue(bench.Input(module, u"Fade Law"), 0, 0);
        // The marked stream goes to the side the end selects: A at +5 V, B at -5 V.
        bench.SetStream(bench.Input(module, u"Input A"), 0, end > 0.0f ? marked : infinite);
        bench.SetStream(bench.Input(module, u"Input B"), 0, end > 0.0f ? infinite : marked);
        UPlug* mix = bench.Input(module, u"Mix");
        bench.SetVolts(mix, 0, end);
        // At 250 Mix moves to the centre, after which both inputs are weighted.
        bench.SetVolts(mix, 250, 0.0f);
        bench.Run(500);

        for (int64_t t = 0; t < 250; ++t)
        {
            ASSERT_EQ(std::bit_cast<uint32_t>(out.samples[static_cast<size_t>(t)]),
                      std::bit_cast<uint32_t>(marked(t)))
                << end << " " << t;
        }
        for (int64_t t : {251, 300, 499})
        {
            // Skips samples where either input holds a special value: 251 is skipped (251 % 5 ==
            // 1), while 300 and 499 are checked.
            if (t % 7 != 3 && t % 5 != 1)
            {
                // Law 0 at the centre gives each input 0.5.
                EXPECT_FLOAT_EQ(out.samples[static_cast<size_t>(t)], 0.5f * (wave(t) + otherWave(t))) << t;
            }
        }
        // Only the state recorded at 0: moving Mix to the centre at 250 sends no new state.
        EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 2}}));
    }
}

// A static input is weighed as the same values streaming would be, bit for bit, its value read
// afresh in every range (here one that changes at 200), on either side and with "Mix" away from its
// ends.
TEST(XMix, OneStaticInputGivesWhatTheSameValuesStreamingGive)
{
    // 0.3 until 200, then -0.7; the static path sends the same values as volts x 10.
    const auto held = [](int64_t t) { return t < 200 ? 0.3f : -0.7f; };
    for (const char16_t* heldSide : {u"Input A", u"Input B"})
    {
        // outputs[0] holds the static run and outputs[1] the streaming run.
        std::vector<float> outputs[2];
        for (const bool streams : {false, true})
        {
            ModuleTestBench bench;
            ug_base* module = bench.AddModule(registeredType(u"X-Mix"));
            const BenchCapture& out = bench.Probe(module, u"Signal Out");
            bench.SetValue(bench.Input(module, u"Fade Law"), 0, 0);
            // Compares by content through a string view, since two equal literals need not share a
            // pointer.
            const char16_t* other = heldSide == std::u16string_view(u"Input A") ? u"Input B" : u"Input A";
            bench.SetStream(bench.Input(module, other), 0, wave);
            UPlug* heldInput = bench.Input(module, heldSide);
            if (streams)
            {
                bench.SetStream(heldInput, 0, held);
            }
            else
            {
                bench.SetVolts(heldInput, 0, 10.0f * held(0));
                bench.SetVolts(heldInput, 200, 10.0f * held(200));
            }
            // 1.7 V keeps Mix away from both ends, so both inputs are weighted.
            bench.SetVolts(bench.Input(module, u"Mix"), 0, 1.7f);
            bench.Run(400);
            outputs[streams ? 1 : 0] = out.samples;
        }
        for (size_t t = 0; t < 400; ++t)
            ASSERT_EQ(std::bit_cast<uint32_t>(outputs[0][t]), std::bit_cast<uint32_t>(outputs[1][t]))
                << testNameOf(heldSide) << " " << t;
    }
}

TEST(XMix, StaticInputsGiveAStaticOutputThatSleeps)
{
    ModuleTestBench bench;
    ug_base* mix = bench.AddModule(registeredType(u"X-Mix"));
    // A is 0.4 and B is 0.2 in sample units; Mix passes A until 200, then B.
    bench.SetVolts(bench.Input(mix, u"Input A"), 0, 4.0f);
    bench.SetVolts(bench.Input(mix, u"Input B"), 0, 2.0f);
    UPlug* position = bench.Input(mix, u"Mix");
    bench.SetVolts(position, 0, 5.0f);
    bench.SetVolts(position, 200, -5.0f);
    const BenchCapture& out = bench.Probe(mix, u"Signal Out");
    bench.Run(600);
    EXPECT_EQ(out.samples[150], 0.4f);
    EXPECT_EQ(out.samples[200], 0.2f);
    EXPECT_EQ(out.samples[599], 0.2f);
    // The last state records the change at 200.
    EXPECT_EQ(out.states.back(), (CapturedState{200, 1}));
    EXPECT_EQ(bench.SleepTime(mix), sleepSliceAfter(200));
}

// --- "VCA" ------------------------------------------------------------------------------------

namespace
{
// One "VCA" with "Signal" streaming `wave`, "Response Curve" set at time 0 and "Volume" fed as asked.
struct VcaRig
{
    // Only sets up: callers run the bench and may change volume or response before they do.
    // Members are declared in the order the list initialises them, bench first.
    VcaRig(int32_t curve, Feed volumeFeed, float volumeVolts)
        : module(bench.AddModule(registeredType(u"VCA"))), volume(bench.Input(module, u"Volume")),
          response(bench.Input(module, u"Response Curve")), out(bench.Probe(module, u"Output"))
    {
        bench.SetStream(bench.Input(module, u"Signal"), 0, wave);
        bench.SetValue(response, 0, curve);
        feed(bench, volume, volumeFeed, 0, volumeVolts);
    }

    // The gain seen at sample t.
    float GainAt(int64_t t) const { return out.samples[static_cast<size_t>(t)] / wave(t); }

    ModuleTestBench bench;
    ug_base* module;
    UPlug* volume;
    UPlug* response;
    const BenchCapture& out;
};

struct CurveCase
{
    const char* name;
    // A Response Curve value: one of ug_vca's constants, or any other integer.
    int32_t response;
    float volts;
    // Expected gain as a double; the tolerance grows with it.
    double gain;
};

// LinearDouble shows that Linear keeps scaling past 10 V (20 V gives 2). UnlistedIsExponential and
// NegativeIsExponential expect exactly the Exponential gains at the same volts for the values 7
// and -1.
const CurveCase kCurveCases[] = {
    {"LinearHalf", ug_vca::kLinear, 5.0f, 0.5},
    {"LinearDouble", ug_vca::kLinear, 20.0f, 2.0},
    {"ExponentialUnity", ug_vca::kExponential, 10.0f, 1.0},
    {"Exponential5V", ug_vca::kExponential, 5.0f, 1.0 - (1.0 - std::exp(-1.5)) * 1.0523957},
    {"Exponential2V", ug_vca::kExponential, 2.0f, 1.0 - (1.0 - std::exp(-2.4)) * 1.0523957},
    {"DecibelUnity", ug_vca::kDecibel, 10.0f, 1.0},
    {"Decibel5V", ug_vca::kDecibel, 5.0f, std::pow(10.0, -0.5 * 1.9444444)},
    {"DecibelOld5V", ug_vca::kDecibelOld, 5.0f, std::pow(10.0, -2.5)},
    {"DecibelOld1V", ug_vca::kDecibelOld, 1.0f, std::pow(10.0, 3.0 * -4.5 + 8.0)},
    {"UnlistedIsExponential", 7, 5.0f, 1.0 - (1.0 - std::exp(-1.5)) * 1.0523957},
    {"NegativeIsExponential", -1, 2.0f, 1.0 - (1.0 - std::exp(-2.4)) * 1.0523957},
};

struct CurveRun
{
    CurveCase values;
    Feed volume;
};

// Fixture for the TEST_P below; it adds nothing to TestWithParam.
class VcaCurves : public testing::TestWithParam<CurveRun>
{
};

// 11 cases x 2 feeds = 22 runs.
std::vector<CurveRun> curveRuns()
{
    std::vector<CurveRun> runs;
    for (const CurveCase& c : kCurveCases)
        for (Feed volume : {Feed::Static, Feed::Streaming})
            runs.push_back({c, volume});
    return runs;
}
} // namespace

// A static volume computes its gain from the curve's formula, a streaming one reads the curve's
// table: both give the same gain.
TEST_P(VcaCurves, GainFollowsTheResponseCurveOnBothPaths)
{
    const CurveRun& run = GetParam();
    VcaRig rig(run.values.response, run.volume, run.values.volts);
    rig.bench.Run(300);
    // Starts at 3 because wave(0) is 0 and GainAt divides by wave(t).
    for (int64_t t : {3, 95, 96, 200, 299})
        EXPECT_NEAR(rig.GainAt(t), run.values.gain, 1e-5 + 1e-4 * run.values.gain) << t;
}

INSTANTIATE_TEST_SUITE_P(VCA, VcaCurves, testing::ValuesIn(curveRuns()),
                         [](const auto& info) {
                             return std::string(info.param.values.name) + "_Volume" +
                                    feedName(info.param.volume);
                         });

// A moving "Volume" scales every sample by its curve read one sample at a time (volumeAt), bit for
// bit, whatever lengths and starts the ranges take: rising, falling and flat volumes, the table's
// ends (0 V, 30 V) and the samples around them, values far beyond, -0, infinities and NaN.
TEST(VCA, MovingVolumeScalesEverySampleAsTheSampleBySampleCurve)
{
    // A 160-sample cycle: rising from -0.2 to 3.31, past 0 and 3.0; falling from 1.1 to -0.109;
    // flat at 0.8; then 16 extremes.
    const auto moving = [](int64_t t)
    {
        const float step = static_cast<float>(t % 40);
        switch (t / 40 % 4)
        {
        case 0:
            return -0.2f + 0.09f * step; // rising past both ends
        case 1:
            return 1.1f - 0.031f * step; // falling
        case 2:
            return 0.8f; // flat
        default:
        {
            const float extremes[] = {0.0f,       -0.0f,  3.0f,     2.9999998f, 3.0000002f, 0.0025f,
                                      -1e-30f,    1e30f,  INFINITY, -INFINITY,  NAN,        1.0f,
                                      0.0024999f, -1e30f, 1e-30f,   2.5f};
            // Indexed by t, so the walk starts mid-table at t = 120 (120 % 16 = 8).
            return extremes[t % 16];
        }
        }
    };
    for (const int16_t response : {ug_vca::kDecibelOld, ug_vca::kExponential, ug_vca::kDecibel})
    {
        for (const int32_t hostBlock : {1, 3, 5, 7, 13, 96})
        {
            ModuleTestBench bench;
            bench.hostBlockSize = hostBlock;
            ug_base* vca = bench.AddModule(registeredType(u"VCA"));
            const BenchCapture& out = bench.Probe(vca, u"Output");
            bench.SetValue(bench.Input(vca, u"Response Curve"), 0, int32_t{response});
            bench.SetStream(bench.Input(vca, u"Signal"), 0, wave);
            bench.SetStream(bench.Input(vca, u"Volume"), 0, moving);
            bench.Run(400);

            // Curve table matching the response, attached to the module whose streaming volume
            // reads it.
            const float* curve = response == ug_vca::kDecibelOld    ? gain_curves::attachOldDbCurve(*vca)
                                 : response == ug_vca::kExponential ? gain_curves::attachTruncExpCurve(*vca)
                                                                    : gain_curves::attachDbCurve(*vca);
            for (int64_t t = 0; t < 400; ++t)
            {
                // Same order as the module: the curve value first, then times the signal.
                const float expected = wave(t) * gain_curves::volumeAt(curve, moving(t));
                ASSERT_EQ(std::bit_cast<uint32_t>(out.samples[static_cast<size_t>(t)]),
                          std::bit_cast<uint32_t>(expected))
                    << "curve " << response << ", host blocks of " << hostBlock << ", sample " << t;
            }
        }
    }
}

TEST(VCA, ExponentialAt10VCopiesTheSignal)
{
    VcaRig rig(ug_vca::kExponential, Feed::Static, 10.0f);
    rig.bench.Run(300);
    // Exact equality: Exponential at 10 V must copy the signal, not multiply it by a gain near 1.
    for (int64_t t = 0; t < 300; ++t)
        ASSERT_EQ(rig.out.samples[static_cast<size_t>(t)], wave(t)) << t;
    EXPECT_EQ(rig.out.states.back(), (CapturedState{0, 2}));
}

// A static volume at or below 0 V silences a streaming signal: a static 0 for one block, then sleep.
// A second silencing value sends nothing new.
TEST(VCA, VolumeAtOrBelowZeroGivesAStaticZero)
{
    VcaRig rig(ug_vca::kExponential, Feed::Static, 0.0f);
    // A second silencing value at 300, this time below 0 V.
    rig.bench.SetVolts(rig.volume, 300, -2.0f);
    rig.bench.Run(600);
    for (int64_t t : {0, 50, 299, 300, 599})
        EXPECT_EQ(rig.out.samples[static_cast<size_t>(t)], 0.0f) << t;
    // One state in all: the change at 300 adds none.
    EXPECT_EQ(rig.out.states, (std::vector<CapturedState>{{0, 1}}));
    EXPECT_TRUE(rig.bench.IsAsleep(rig.module));
}

// Switching to an unlisted curve while the volume streams reads the Exponential table, not the
// table chosen before.
TEST(VCA, UnlistedCurveWhileStreamingReadsTheExponentialTable)
{
    VcaRig rig(ug_vca::kDecibelOld, Feed::Streaming, 5.0f);
    // 42 is no listed curve value.
    rig.bench.SetValue(rig.response, 250, int32_t{42});
    rig.bench.Run(500);
    // Before the switch the gain is DecibelOld's at 5 V.
    EXPECT_NEAR(rig.GainAt(200), std::pow(10.0, -2.5), 1e-6);
    EXPECT_NEAR(rig.GainAt(250), 1.0 - (1.0 - std::exp(-1.5)) * 1.0523957, 1e-5);
    EXPECT_NEAR(rig.GainAt(499), 1.0 - (1.0 - std::exp(-1.5)) * 1.0523957, 1e-5);
}

TEST(VCA, StaticSignalAndVolumeWriteOneBlockAndSleep)
{
    ModuleTestBench bench;
    ug_base* vca = bench.AddModule(registeredType(u"VCA"));
    UPlug* signal = bench.Input(vca, u"Signal");
    // Linear at 5 V gives 0.5, so 4 V (0.4) becomes 0.2.
    bench.SetValue(bench.Input(vca, u"Response Curve"), 0, int32_t{ug_vca::kLinear});
    bench.SetVolts(bench.Input(vca, u"Volume"), 0, 5.0f);
    bench.SetVolts(signal, 0, 4.0f);
    bench.SetVolts(signal, 300, 0.0f);
    const BenchCapture& out = bench.Probe(vca, u"Output");
    bench.Run(700);
    EXPECT_FLOAT_EQ(out.samples[100], 0.2f);
    EXPECT_EQ(out.samples[300], 0.0f);
    // One static state for each signal change, at 0 and at 300.
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}, {300, 1}}));
    EXPECT_EQ(bench.SleepTime(vca), sleepSliceAfter(300));
}
