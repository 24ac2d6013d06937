/*
 * Tests the ADSR module on a 48 kHz bench. Each test sets gate or control voltages (or streams) at
 * sample times, runs the bench, then checks the probe's captured samples and stream states.
 * Expected segment lengths come from segmentSamples, which applies the rate formula. firstTime
 * finds the sample where a segment ends. AdsrRig holds one module, an optional driven Gate input
 * and a probe on Signal Out. The pin defaults checked at the end (Attack 0, Decay 5, Sustain 7,
 * Release 4, Overall Level 10) are the voltages that the other tests' expected numbers assume.
 */
#include "modules/builtin/envelopes/envelopes.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_creation.h"
#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;

// The length in samples of a move over `fraction` of full scale at a rate input of `volts`, by the
// formula: a full-scale move takes 2^((12000 v - 8000) / 1200) seconds for v = volts / 10.
double segmentSamples(double volts, double fraction)
{
    // Worked values: 0 V gives exp2(-6.667) ≈ 0.00984 s, about 472.4 samples for full scale. 5 V
    // gives about 0.315 s (15119 samples). 4 V gives about 0.1575 s (7560 samples).
    return fraction * kRate * std::exp2((1200.0 * volts - 8000.0) / 1200.0);
}

// The first time at or after `from` whose output sample satisfies `test`, or -1.
int64_t firstTime(const BenchCapture& out, int64_t from, const std::function<bool(float)>& test)
{
    // Callers pass a non-negative `from`. A result of -1 is caught by the ASSERT_GT that follows
    // each call.
    for (auto t = static_cast<size_t>(from); t < out.samples.size(); ++t)
    {
        if (test(out.samples[t]))
            return static_cast<int64_t>(t);
    }
    return -1;
}

bool near(float a, float b)
{
    // Sustain levels such as 0.7f and 1.2f are matched within 1e-5 rather than exactly. Peak and
    // end use exact comparisons with 1.0f and 0.0f.
    return std::fabs(a - b) < 1e-5f;
}

// With driveGate false, `gate` stays null and the Gate pin is left unconnected.
struct AdsrRig
{
    explicit AdsrRig(bool driveGate = true)
        : module(bench.AddModule(registeredType(u"ADSR"))),
          gate(driveGate ? bench.Input(module, u"Gate") : nullptr), out(bench.Probe(module, u"Signal Out"))
    {
    }

    // Must stay declared before module, gate and out. Members are built in declaration order, and
    // their initializers call into the bench.
    ModuleTestBench bench{kRate};
    ug_base* module;
    UPlug* gate;
    // Refers into the bench's own capture, so it is valid only as long as the rig.
    const BenchCapture& out;
};
} // namespace

TEST(Adsr, SegmentsTakeTheirFormulaTimeWithinOneSample)
{
    AdsrRig rig;
    constexpr int64_t kRise = 250;
    constexpr int64_t kFall = 12000;
    rig.bench.SetVolts(rig.gate, 0, 0.0f);
    rig.bench.SetVolts(rig.gate, kRise, 5.0f);
    rig.bench.SetVolts(rig.gate, kFall, 0.0f);
    rig.bench.Run(24000);

    // The output is still 0 one sample before the gate rise and moves on the rise sample itself.
    EXPECT_EQ(rig.out.samples[kRise - 1], 0.0f);
    EXPECT_GT(rig.out.samples[kRise], 0.0f);
    // Attack (0 V) to 10 V.
    const int64_t peak = firstTime(rig.out, kRise, [](float s) { return s == 1.0f; });
    ASSERT_GT(peak, 0);
    // peak + 1 - kRise counts the samples from the rise through the first sample at 1.0,
    // inclusive: about 472.4 at 0 V.
    EXPECT_NEAR(static_cast<double>(peak + 1 - kRise), segmentSamples(0.0, 1.0), 1.0);
    // A straight line on the way.
    EXPECT_NEAR(rig.out.samples[kRise + 99], 100.0 / segmentSamples(0.0, 1.0), 1e-4);
    // Decay (5 V) to the sustain level of 7 V, which then holds.
    const int64_t sustain = firstTime(rig.out, peak + 1, [](float s) { return near(s, 0.7f); });
    ASSERT_GT(sustain, 0);
    // Decay covers 1.0 down to 0.7, which is 0.3 of full scale at 5 V: about 4536 samples. The
    // sustain level is therefore reached near sample 5258, well before the fall at 12000.
    EXPECT_NEAR(static_cast<double>(sustain - peak), segmentSamples(5.0, 0.3), 1.0);
    EXPECT_TRUE(near(rig.out.samples[kFall - 1], 0.7f));
    // Release (4 V) to 0.
    const int64_t end = firstTime(rig.out, kFall, [](float s) { return s == 0.0f; });
    ASSERT_GT(end, 0);
    // Release from 0.7 at 4 V takes 0.7 × 7560 ≈ 5292 samples, so it ends near 17292, inside the
    // 24000-sample run.
    EXPECT_NEAR(static_cast<double>(end + 1 - kFall), segmentSamples(4.0, 0.7), 1.0);
    EXPECT_EQ(rig.out.samples.back(), 0.0f);
    EXPECT_EQ(rig.bench.SleepTime(rig.module), sleepSliceAfter(end + 1));

    // Streaming while moving, a single value while resting.
    EXPECT_EQ(rig.out.states.front(), (CapturedState{0, 1}));
    EXPECT_TRUE(std::find(rig.out.states.begin(), rig.out.states.end(), CapturedState{kRise, 2}) !=
                rig.out.states.end());
    EXPECT_EQ(rig.out.states.back(), (CapturedState{end + 1, 1}));
}

TEST(Adsr, AGateFallingDuringTheAttackReleasesFromTheLevelReached)
{
    AdsrRig rig;
    rig.bench.SetVolts(rig.gate, 0, 0.0f);
    rig.bench.SetVolts(rig.gate, 100, 10.0f);
    rig.bench.SetVolts(rig.gate, 300, 0.0f);
    rig.bench.Run(6000);

    // With the gate high from sample 100 to 300, the attack ran 200 samples: 200 / 472.4 ≈ 0.423.
    const float reached = rig.out.samples[299];
    EXPECT_NEAR(reached, 200.0 / segmentSamples(0.0, 1.0), 1e-4);
    EXPECT_LT(rig.out.samples[300], reached);
    EXPECT_LT(*std::max_element(rig.out.samples.begin(), rig.out.samples.end()), reached + 1e-6f);
    const int64_t end = firstTime(rig.out, 300, [](float s) { return s == 0.0f; });
    // Releasing 0.423 of full scale at 4 V takes about 3200 samples, starting at 300.
    EXPECT_NEAR(static_cast<double>(end + 1 - 300), segmentSamples(4.0, reached), 1.0);
}

TEST(Adsr, ARisingGateDuringTheReleaseAttacksFromThePresentLevel)
{
    AdsrRig rig;
    rig.bench.SetVolts(rig.gate, 0, 10.0f);
    rig.bench.SetVolts(rig.gate, 6000, 0.0f);
    rig.bench.SetVolts(rig.gate, 7000, 10.0f);
    rig.bench.Run(8000);

    // Attack and decay end near sample 5008. The 1000 release samples from 6000 then drop 1000 /
    // 7560 ≈ 0.13, leaving roughly 0.57.
    const float present = rig.out.samples[6999];
    EXPECT_GT(present, 0.1f);
    EXPECT_LT(present, 0.7f);
    EXPECT_GT(rig.out.samples[7000], present);
    // The attack from there to 10 V takes the rest of a full-scale attack.
    const int64_t peak = firstTime(rig.out, 7000, [](float s) { return s == 1.0f; });
    // The remaining 1 - present ≈ 0.43 of full scale at 0 V takes about 204 samples.
    EXPECT_NEAR(static_cast<double>(peak + 1 - 7000), segmentSamples(0.0, 1.0 - present), 1.0);
}

TEST(Adsr, WithoutAGateConnectionItAttacksAtStartAndHoldsTheSustainLevel)
{
    AdsrRig rig(false);
    rig.bench.Run(10000);

    // With no Gate connection, the attack begins at sample 0 itself.
    EXPECT_GT(rig.out.samples[0], 0.0f);
    const int64_t peak = firstTime(rig.out, 0, [](float s) { return s == 1.0f; });
    EXPECT_NEAR(static_cast<double>(peak + 1), segmentSamples(0.0, 1.0), 1.0);
    EXPECT_TRUE(near(rig.out.samples.back(), 0.7f));
    // By 10000 both attack and decay are long over (about 5008 samples), so the held level lets
    // the module sleep.
    EXPECT_TRUE(rig.bench.IsAsleep(rig.module));
}

TEST(Adsr, ASustainAboveTenVoltsMakesTheDecayRise)
{
    AdsrRig rig;
    UPlug* sustain = rig.bench.Input(rig.module, u"Sustain");
    // 12 V reads as a sustain level of 1.2, above the 1.0 peak.
    rig.bench.SetVolts(sustain, 0, 12.0f);
    rig.bench.SetVolts(rig.gate, 0, 10.0f);
    rig.bench.Run(8000);

    const int64_t peak = firstTime(rig.out, 0, [](float s) { return s == 1.0f; });
    EXPECT_GT(rig.out.samples[static_cast<size_t>(peak + 1)], 1.0f);
    const int64_t held = firstTime(rig.out, peak + 1, [](float s) { return near(s, 1.2f); });
    // Rising from 1.0 to 1.2 is 0.2 of full scale at 5 V: about 3024 samples.
    EXPECT_NEAR(static_cast<double>(held - peak), segmentSamples(5.0, 0.2), 1.0);
    EXPECT_TRUE(near(rig.out.samples.back(), 1.2f));
}

TEST(Adsr, AStreamingGateActsAtTheSampleItCrossesZero)
{
    AdsrRig rig;
    constexpr int64_t kRise = 1234;
    constexpr int64_t kFall = 7001;
    // The stream sits at -0.2 outside [kRise, kFall) and at 0.3 inside, so the sign changes
    // exactly at 1234 and 7001.
    rig.bench.SetStream(rig.gate, 0, [](int64_t t) { return t >= kRise && t < kFall ? 0.3f : -0.2f; });
    rig.bench.Run(20000);

    EXPECT_EQ(rig.out.samples[kRise - 1], 0.0f);
    EXPECT_GT(rig.out.samples[kRise], 0.0f);
    EXPECT_TRUE(near(rig.out.samples[kFall - 1], 0.7f));
    EXPECT_LT(rig.out.samples[kFall], rig.out.samples[kFall - 1]);
    const int64_t end = firstTime(rig.out, kFall, [](float s) { return s == 0.0f; });
    EXPECT_NEAR(static_cast<double>(end + 1 - kFall), segmentSamples(4.0, 0.7), 1.0);
    // The gate keeps streaming, so the module stays awake to scan it.
    EXPECT_FALSE(rig.bench.IsAsleep(rig.module));
}

TEST(Adsr, OverallLevelScalesTheOutput)
{
    struct Case
    {
        bool streaming;
        float volts;
    };
    // Streaming 0.5 is compared with a static 5 V, so both cases must give the same output. The 0
    // V case must give silence throughout.
    for (const Case c : {Case{false, 5.0f}, Case{true, 5.0f}, Case{false, 0.0f}})
    {
        AdsrRig rig;
        UPlug* overall = rig.bench.Input(rig.module, u"Overall Level");
        if (c.streaming)
            rig.bench.SetStream(overall, 0, [&c](int64_t) { return c.volts * 0.1f; });
        else
            rig.bench.SetVolts(overall, 0, c.volts);
        rig.bench.SetVolts(rig.gate, 0, 10.0f);
        rig.bench.Run(8000);

        // The peak equals volts × 0.1: 0.5 for 5 V, so the sustain is checked at 0.7 × 0.5 = 0.35.
        EXPECT_NEAR(*std::max_element(rig.out.samples.begin(), rig.out.samples.end()), c.volts * 0.1f, 1e-6)
            << c.streaming;
        EXPECT_NEAR(rig.out.samples.back(), 0.7f * c.volts * 0.1f, 1e-6) << c.streaming;
    }
}

TEST(Adsr, AStreamingSustainIsFollowedWhileHolding)
{
    AdsrRig rig;
    UPlug* sustain = rig.bench.Input(rig.module, u"Sustain");
    rig.bench.SetStream(sustain, 0,
                        [](int64_t t) { return 0.5f + 0.1f * std::sin(0.001f * static_cast<float>(t)); });
    rig.bench.SetVolts(rig.gate, 0, 10.0f);
    rig.bench.Run(12000);

    // Checked every 500 samples from 8000 on, after attack and decay have ended. There, the output
    // must equal the streamed sustain value at that very sample.
    for (int64_t t = 8000; t < 12000; t += 500)
        EXPECT_NEAR(rig.out.samples[static_cast<size_t>(t)],
                    0.5f + 0.1f * std::sin(0.001f * static_cast<float>(t)), 1e-6)
            << t;
}

TEST(Adsr, RateFormulaMatchesTheStatedTimes)
{
    struct Case
    {
        float volts;
        double seconds; // full scale
    };
    // RateOf takes the normalised value (volts × 0.1) and returns the per-sample step of a
    // full-scale move. Its reciprocal over the sample rate is therefore the full-scale time: 10 V
    // gives 2^(4000/1200) ≈ 10.08 s. The tolerance is 0.1 %.
    for (const Case c : {Case{0.0f, 0.00984}, Case{5.0f, 0.31498}, Case{10.0f, 10.0794}})
        EXPECT_NEAR(1.0 / (ug_envelope_base::RateOf(c.volts * 0.1f, kRate) * kRate), c.seconds,
                    c.seconds * 1e-3)
            << c.volts;
    // Not a number reads as 0 V rather than poisoning the level.
    EXPECT_FLOAT_EQ(ug_envelope_base::RateOf(std::nanf(""), kRate), ug_envelope_base::RateOf(0.0f, kRate));
}

TEST(Adsr, AVoiceResumedWithItsGateHighAttacksAgain)
{
    // The voice was suspended while its key was held; on resume the envelope starts idle and takes
    // the gate afresh.
    AdsrRig rig;
    // A whole number of blocks, so the resume lands on a known sample. kResume - 1 is asserted to
    // be past the decay already.
    constexpr int64_t kResume = 62 * kBenchBlockSize; // bench actions run at a slice's start
    rig.bench.SetVolts(rig.gate, 0, 10.0f);
    rig.bench.At(kResume,
                 [&rig](int64_t)
                 {
                     // The flag is set first so that Resume is called on a module marked
                     // suspended.
                     rig.module->flags |= module_flags::kSuspended;
                     rig.module->Resume();
                 });
    rig.bench.Run(8000);

    ASSERT_TRUE(near(rig.out.samples[kResume - 1], 0.7f));
    // At kResume the output has dropped below 0.01, and the attack to 1.0 then takes the full 472
    // samples again.
    EXPECT_LT(rig.out.samples[kResume], 0.01f);
    const int64_t peak = firstTime(rig.out, kResume, [](float s) { return s == 1.0f; });
    EXPECT_NEAR(static_cast<double>(peak + 1 - kResume), segmentSamples(0.0, 1.0), 1.0);
}

TEST(Adsr, DescribesItsPins)
{
    std::unique_ptr<ug_base> module(CreateModule(registeredType(u"ADSR")));
    EXPECT_EQ(describedPins(*module), (std::vector<PinRow>{
                                          {u"Gate", 0, DT_VOLTS, u"1", u"", 1},
                                          {u"Attack", 0, DT_VOLTS, u"0", u"", 1},
                                          {u"Decay", 0, DT_VOLTS, u"5", u"", 1},
                                          {u"Sustain", 0, DT_VOLTS, u"7", u"", 1},
                                          {u"Release", 0, DT_VOLTS, u"4", u"", 1},
                                          {u"Overall Level", 0, DT_VOLTS, u"10", u"", 1},
                                          {u"Signal Out", 1, DT_VOLTS, u"0", u"", 0},
                                      }));
}
