#include "packs/shapers/dsp/shape_oscillator.h"
#include "packs/shapers/factory/testing/shaper_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace shape_oscillator_test
{

namespace
{
constexpr int32_t kActive = 0;
constexpr int32_t kShape = 1;
constexpr int32_t kPitchMode = 2;
constexpr int32_t kPitch = 3;
constexpr int32_t kSync = 4;
constexpr int32_t kPhaseMod = 5;
constexpr int32_t kFeedback = 6;
constexpr int32_t kInterpolation = 7;
constexpr int32_t kOut = 8;
constexpr int32_t kBlock = 64;
// 2^15: 8 Hz is exactly one table entry per sample.
constexpr float kRate = 32768.0f;

const std::vector<SdkTestHost::Pin> kPins = {
    {kActive, vexa::MP_IN, vexa::MP_DT_ENUM},    {kShape, vexa::MP_IN, vexa::MP_DT_TEXT},
    {kPitchMode, vexa::MP_IN, vexa::MP_DT_ENUM}, {kPitch, vexa::MP_IN, vexa::MP_DT_AUDIO},
    {kSync, vexa::MP_IN, vexa::MP_DT_AUDIO},     {kPhaseMod, vexa::MP_IN, vexa::MP_DT_AUDIO},
    {kFeedback, vexa::MP_IN, vexa::MP_DT_AUDIO}, {kInterpolation, vexa::MP_IN, vexa::MP_DT_ENUM},
    {kOut, vexa::MP_OUT, vexa::MP_DT_AUDIO},
};

struct Oscillator
{
    SdkTestHost host;
    int64_t samples = 0;

    // Active, in hertz (`Pitch` 0.8 = 8 Hz) or volts per octave, with the shape and mode.
    Oscillator(const std::u16string& shape, bool hertz, float pitch, int32_t mode = 0,
               float sampleRate = kRate)
        : host(packFactoryUnknown(), u"KV_ShapeOsc", kPins, kBlock, sampleRate)
    {
        host.sendInt(kActive, 1);
        host.sendText(kShape, shape);
        host.sendInt(kPitchMode, hertz ? 0 : 1);
        host.sendInt(kInterpolation, mode);
        for (const int32_t pin : {kPitch, kSync, kPhaseMod, kFeedback})
            host.sendStreaming(pin, true);
        host.fillInput(kPitch, pitch);
    }

    KV_ShapeOsc& module() { return *dynamic_cast<KV_ShapeOsc*>(host.module()); }

    // Runs `count` samples; `each` may set the inputs of sample n (position i of its block).
    template <class Each> std::vector<float> run(int64_t count, Each each)
    {
        const int64_t start = samples;
        samples += count;
        auto out = runSamples(host, kOut, count,
                              [&](int64_t first, int32_t n)
                              {
                                  for (int32_t i = 0; i < n; ++i)
                                      each(start + first + i, i);
                              });
        for (float& v : out)
            v *= 10.0f;
        return out;
    }
    std::vector<float> run(int64_t count)
    {
        return run(count, [](int64_t, int32_t) {});
    }
};
} // namespace

TEST(ShapeOscillator, InactiveIsSilentAndNotStreaming)
{
    Oscillator osc(u"(-5,3)(5,3)", true, 0.8f);
    osc.host.sendInt(kActive, 0);
    for (float v : osc.run(128))
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(lastAnnounced(osc.host, kOut), false);
    osc.host.sendInt(kActive, 5);
    EXPECT_NEAR(osc.run(2)[1], 3.0f, 1e-5f);
    EXPECT_EQ(lastAnnounced(osc.host, kOut), true);
}

TEST(ShapeOscillator, PitchSetsTheStep)
{
    struct Case
    {
        bool hertz;
        float pitch;
        double hz;
    };
    const float rate = 44100.0f;
    const Case cases[] = {
        {false, 0.5f, 440.0}, {false, -0.2f, 13.75}, {false, 0.0f, 13.75}, {false, 1.7f, 14080.0},
        {false, 0.6f, 880.0}, {true, 44.0f, 440.0},  {true, -3.0f, 0.0},   {true, 5000.0f, rate / 2},
        {true, 0.0f, 0.0},    {true, 0.1f, 1.0},
    };
    for (const Case& c : cases)
    {
        Oscillator osc(u"(-5,-5)(5,5)", c.hertz, c.pitch, 0, rate);
        osc.run(1);
        EXPECT_NEAR(osc.module().step(), c.hz * 4096.0 / rate, c.hz * 4096.0 / rate * 7e-5 + 1e-9)
            << (c.hertz ? "Hz " : "V/oct ") << c.pitch;
    }
}

TEST(ShapeOscillator, ChangingThePitchModeRecomputesTheStep)
{
    // 5 in hertz and 5 V in volts per octave: the same number, different steps.
    Oscillator osc(u"(-5,-5)(5,5)", true, 0.5f);
    osc.run(1);
    EXPECT_NEAR(osc.module().step(), 5.0 * 4096.0 / kRate, 1e-9);
    osc.host.sendInt(kPitchMode, 1);
    osc.run(1);
    EXPECT_NEAR(osc.module().step(), 440.0 * 4096.0 / kRate, 1e-6);
}

TEST(ShapeOscillator, PowerOfTwoIsExactAtZeroAndCloseEverywhere)
{
    EXPECT_EQ(KV_ShapeOsc::powerOfTwo(0.0f), 1.0f);
    for (int32_t i = -500; i <= 500; ++i)
    {
        const float p = static_cast<float>(i) / 100.0f;
        ASSERT_NEAR(KV_ShapeOsc::powerOfTwo(p) / std::exp2(p), 1.0, 7e-5) << p;
    }
}

TEST(ShapeOscillator, DefaultShapeIsARisingRamp)
{
    Oscillator osc(u"(-5,-5)(5,5)", true, 0.8f);
    const auto out = osc.run(8192);
    for (int32_t n = 0; n < 8192; ++n)
        ASSERT_NEAR(out[n], -5.0f + 10.0f * static_cast<float>(n % 4096) / 4095.0f, 1e-4f) << n;
}

TEST(ShapeOscillator, SyncResetsThePhaseOnARisingEdgeOnly)
{
    Oscillator osc(u"(-5,-5)(5,5)", true, 0.8f);
    const auto out =
        osc.run(400, [&](int64_t n, int32_t i) { osc.host.input(kSync)[i] = n >= 300 ? 0.5f : 0.0f; });
    EXPECT_NEAR(out[299], -5.0f + 10.0f * 299 / 4095.0f, 1e-4f);
    // The sample of the reset averages the span swept back to 0; the next reads entry 1.
    EXPECT_NEAR(out[300], -5.0f + 10.0f * 149.5f / 4095.0f, 2e-3f);
    EXPECT_NEAR(out[301], -5.0f + 10.0f / 4095.0f, 1e-4f);
    EXPECT_NEAR(out[399], -5.0f + 10.0f * 99 / 4095.0f, 1e-4f) << "a held sync does not reset again";
}

TEST(ShapeOscillator, PhaseModulationShiftsTheWaveAndAWholeCycleJumpGivesTheMean)
{
    Oscillator osc(u"(-5,-5)(5,5)", true, 0.8f);
    osc.host.fillInput(kPhaseMod, 0.5f);
    const auto out = osc.run(100);
    for (int32_t n = 1; n < 100; ++n)
        ASSERT_NEAR(out[n], -5.0f + 10.0f * static_cast<float>(2048 + n) / 4095.0f, 1e-4f) << n;

    // Standing still, the phase offset jumps by a whole cycle: that sample is the table's mean.
    Oscillator still(u"(-5,0)(0,5)(5,5)", true, 0.0f);
    const auto jump =
        still.run(3, [&](int64_t n, int32_t i) { still.host.input(kPhaseMod)[i] = n >= 2 ? 1.0f : 0.0f; });
    const auto& values = still.module().currentBank().values;
    double sum = 0;
    for (float v : values)
        sum += v;
    EXPECT_NEAR(jump[2], 5.0f * static_cast<float>(sum / 4096.0), 1e-4f);
    EXPECT_NEAR(jump[2], 3.75f, 0.01f);
}

TEST(ShapeOscillator, ImpulsesAllReachTheOutputAtHighPitch)
{
    // 1000 entries per sample: 1000 cycles in 4096 samples. Two impulses of 1 per cycle: the box
    // averages keep their energy, so the outputs (on the -1-to-1 scale) sum to about 2.
    Oscillator osc(u"(-5,0)(-2,5)(1,5)(5,0)", true, 800.0f, 3);
    const auto out = osc.run(4096);
    double total = 0;
    for (float v : out)
    {
        ASSERT_TRUE(std::isfinite(v));
        total += v / 5.0f;
    }
    EXPECT_NEAR(osc.module().step(), 1000.0, 1e-9);
    EXPECT_NEAR(total, 2.0, 0.01);
    const auto& bank = osc.module().currentBank();
    EXPECT_EQ(std::count_if(bank.values.begin(), bank.values.end(), [](float v) { return v != 0.0f; }), 2);
    EXPECT_FLOAT_EQ(bank.sums[4095], 2.0f);
}

TEST(ShapeOscillator, ShapeChangesWaitForTheNextCycle)
{
    Oscillator osc(u"(-5,2)(5,2)", true, 0.8f);
    auto out = osc.run(1000);
    EXPECT_NEAR(out[999], 2.0f, 1e-5f);
    osc.host.sendText(kShape, u"(-5,-3)(5,-3)");
    out = osc.run(3096);
    EXPECT_NEAR(out[3095], 2.0f, 1e-5f) << "sample 4095: still the old cycle";
    // Sample 4096 starts the next cycle with the new shape. A shape sent one sample later, as the
    // phase's wrap ends, waits for the cycle after: the wrap does not switch twice.
    osc.host.sendText(kShape, u"(-5,4)(5,4)", 1);
    out = osc.run(4097);
    EXPECT_NEAR(out[0], -3.0f, 1e-5f);
    EXPECT_NEAR(out[1], -3.0f, 1e-5f);
    EXPECT_NEAR(out[4095], -3.0f, 1e-5f);
    EXPECT_NEAR(out[4096], 4.0f, 1e-5f);

    // An invalid shape silences at once.
    osc.host.sendText(kShape, u"(-5,4)");
    for (float v : osc.run(10))
        ASSERT_EQ(v, 0.0f);
}

TEST(ShapeOscillator, InputsThatAreNotNumbersNeverLeaveTheTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const int32_t pin : {kPitch, kPhaseMod, kFeedback, kSync})
    {
        for (const float bad : {nan, inf, -inf, 1e30f})
        {
            Oscillator osc(u"(-5,-5)(0,5)(5,-2)", false, 0.5f, 1);
            osc.host.fillInput(kFeedback, 0.9f);
            const auto out =
                osc.run(300, [&](int64_t n, int32_t i)
                        { osc.host.input(pin)[i] = n % 7 == 3 ? bad : (pin == kPitch ? 0.5f : 0.3f); });
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 5.0f) << pin << " " << bad;
        }
    }
}

} // namespace shape_oscillator_test
