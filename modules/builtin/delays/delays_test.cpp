/*
 * Drives ug_delay and ug_delay2 on a module test bench at 48 kHz and checks the clamp on the delay
 * time, impulse timing, zero and fractional delays with and without interpolation, feedback
 * echoes, clearing on a new delay time, sleeping, the pin descriptions, and, through a whole
 * engine, the line capacity chosen in Start. Each bench test builds a DelayRig, sets static values
 * or streams on its inputs from given sample times, runs the bench and reads the captured "Signal
 * Out" samples.
 */
#include "modules/builtin/delays/delays.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_creation.h"
#include "engine/master/engine_driver.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// 2^-7 s: 375 samples at 48 kHz, exactly.
constexpr float kShortTime = 0.0078125f;
// The D each short-delay test expects: with "Modulation" at the top of its range, an impulse in at
// t comes out at t + 375.
constexpr int32_t kShortDelay = 375;

// One module of a registered type on its own bench, with its signal and delay-time inputs and a
// probe on its output. bench must stay the first member, because the other initializers call it
// and members are built in declaration order.
struct DelayRig
{
    explicit DelayRig(const char16_t* id = u"Delay")
        : module(bench.AddModule(registeredType(id))), in(bench.Input(module, u"Signal In")),
          time(bench.Input(module, u"Delay Time (secs)")), out(bench.Probe(module, u"Signal Out"))
    {
    }

    // Holds for both rig types, since ug_delay2 derives from ug_delay.
    ug_delay& Delay() { return *dynamic_cast<ug_delay*>(module); }

    ModuleTestBench bench;
    ug_base* module;
    UPlug* in;
    UPlug* time;
    const BenchCapture& out;
};

// A single-sample impulse for stream inputs: 1 at sample `at`, 0 everywhere else.
float impulseAt(int64_t t, int64_t at)
{
    return t == at ? 1.0f : 0.0f;
}
} // namespace

TEST(Delay, DelayTimeIsLimitedToOneSampleAndTenSeconds)
{
    struct Case
    {
        float seconds;
        int32_t samples;
    };
    // NaN and times of 0 or less fall to the 1-sample minimum; 0.25 s x 48000 = 12000; 25 s is cut
    // to the 10 s limit of 480000.
    for (const Case c : {Case{0.0f, 1}, Case{-3.0f, 1}, Case{0.25f, 12000}, Case{10.0f, 480000},
                         Case{25.0f, 480000}, Case{std::nanf(""), 1}})
    {
        DelayRig rig;
        rig.bench.SetValue(rig.time, 0, c.seconds);
        // D is read after one block, once the module has taken the time.
        rig.bench.Run(kBenchBlockSize);
        EXPECT_EQ(rig.Delay().DelaySamples(), c.samples) << c.seconds;
    }
}

TEST(Delay, AnImpulseComesOutAfterTheDelayTime)
{
    DelayRig rig;
    rig.bench.SetValue(rig.time, 0, kShortTime);
    rig.bench.SetStream(rig.in, 0, [](int64_t t) { return impulseAt(t, 10); });
    rig.bench.Run(1000);

    // "Modulation" stays at its default, the top of the range, so the delay is the full D: the
    // impulse at 10 appears at 385 and nowhere else.
    for (int64_t t = 0; t < 1000; ++t)
        ASSERT_EQ(rig.out.samples[static_cast<size_t>(t)], t == 10 + kShortDelay ? 1.0f : 0.0f) << t;
}

TEST(Delay2, ModulationAtZeroPassesTheInputAndTheFeedbackWithoutDelay)
{
    DelayRig rig(u"Delay2");
    UPlug* modulation = rig.bench.Input(rig.module, u"Modulation");
    UPlug* feedback = rig.bench.Input(rig.module, u"Feedback");
    // 0 V is the bottom of Delay2's range, where the delay is 0; 5 V of feedback is a gain of 0.5.
    rig.bench.SetVolts(modulation, 0, 0.0f);
    rig.bench.SetVolts(feedback, 0, 5.0f);
    auto wave = [](int64_t t) { return 0.3f * std::sin(0.05f * static_cast<float>(t)); };
    rig.bench.SetStream(rig.in, 0, wave);
    rig.bench.Run(500);

    // Replays out[t] = wave(t) + 0.5 out[t-1], starting from a silent line.
    float previous = 0.0f;
    for (int64_t t = 0; t < 500; ++t)
    {
        const float expected = wave(t) + 0.5f * previous;
        ASSERT_FLOAT_EQ(rig.out.samples[static_cast<size_t>(t)], expected) << t;
        previous = rig.out.samples[static_cast<size_t>(t)];
    }
}

TEST(Delay2, ModulationSetsAFractionalDelayThatInterpolationFollows)
{
    for (const bool interpolate : {false, true})
    {
        DelayRig rig(u"Delay2");
        UPlug* modulation = rig.bench.Input(rig.module, u"Modulation");
        UPlug* interpolation = rig.bench.Input(rig.module, u"Interpolate Output");
        rig.bench.SetValue(rig.time, 0, kShortTime);
        rig.bench.SetValue(interpolation, 0, int32_t{interpolate ? 1 : 0});
        // Read offset (1 - m) D + 1 = 101.5: a delay of 376 - 101.5 = 274.5 samples.
        rig.bench.SetVolts(modulation, 0, 10.0f * (1.0f - 100.5f / kShortDelay));
        rig.bench.SetStream(rig.in, 0, [](int64_t t) { return 0.001f * static_cast<float>(t); });
        rig.bench.Run(1000);

        // Without interpolation the read falls on the whole sample 275. The ramp differs by 0.0005
        // between 274.5 and 275, which is more than the 2e-4 tolerance, so each case tells the two
        // apart.
        const double delay = interpolate ? 274.5 : 275.0;
        // From 300 the ramp has passed the delay of under 276 samples, so its delayed copy is
        // being read.
        for (int64_t t = 300; t < 1000; t += 37)
            EXPECT_NEAR(rig.out.samples[static_cast<size_t>(t)], 0.001 * (static_cast<double>(t) - delay),
                        2e-4)
                << interpolate << " " << t;
    }
}

TEST(Delay, FeedbackRepeatsTheLineEveryDelayPlusOneSample)
{
    struct Case
    {
        float feedbackVolts;
        float gain;
    };
    // 5 V of feedback is a gain of 0.5 and 10 V a gain of 1.
    for (const Case c : {Case{5.0f, 0.5f}, Case{10.0f, 1.0f}})
    {
        DelayRig rig;
        UPlug* feedback = rig.bench.Input(rig.module, u"Feedback");
        rig.bench.SetValue(rig.time, 0, kShortTime);
        rig.bench.SetVolts(feedback, 0, c.feedbackVolts);
        rig.bench.SetStream(rig.in, 0, [](int64_t t) { return impulseAt(t, 10); });
        // From sample 20 the input is a static 0 V, so only fed-back sound remains.
        rig.bench.SetVolts(rig.in, 20, 0.0f);
        // 3860 samples, which is past the eighth echo at 10 + 375 + 7 x 376 = 3017.
        rig.bench.Run(10 * (kShortDelay + 1) + 100);

        float echo = 1.0f;
        for (int32_t k = 0; k < 8; ++k)
        {
            // The output is fed back into the write of the next sample, so each echo comes D + 1 =
            // 376 samples after the one before, with silence one sample earlier.
            const auto at = static_cast<size_t>(10 + kShortDelay + k * (kShortDelay + 1));
            EXPECT_FLOAT_EQ(rig.out.samples[at], echo) << c.gain << " echo " << k;
            EXPECT_EQ(rig.out.samples[at - 1], 0.0f) << c.gain << " echo " << k;
            echo *= c.gain;
        }
        // The line never falls silent, so the module keeps running.
        EXPECT_FALSE(rig.bench.IsAsleep(rig.module)) << c.gain;
    }
}

TEST(Delay, ANewDelayTimeClearsTheLine)
{
    DelayRig rig;
    rig.bench.SetValue(rig.time, 0, kShortTime);
    rig.bench.SetStream(rig.in, 0, [](int64_t) { return 0.1f; });
    // At 1000 D doubles to 750 and the line is cleared, so the steady 0.1 shows again only 750
    // samples later, at 1750.
    rig.bench.SetValue(rig.time, 1000, 2.0f * kShortTime);
    rig.bench.Run(2000);

    EXPECT_FLOAT_EQ(rig.out.samples[999], 0.1f);
    for (int64_t t = 1000; t < 1000 + 2 * kShortDelay; ++t)
        ASSERT_EQ(rig.out.samples[static_cast<size_t>(t)], 0.0f) << t;
    EXPECT_FLOAT_EQ(rig.out.samples[1000 + 2 * kShortDelay], 0.1f);
}

TEST(Delay, SleepsAfterABlockPlusTheDelayOfSilence)
{
    DelayRig rig;
    rig.bench.SetValue(rig.time, 0, kShortTime);
    rig.bench.SetStream(rig.in, 0, [](int64_t t) { return impulseAt(t, 10); });
    // After sample 100 the input is a static 0 V, so the module may sleep once the line has run
    // out.
    rig.bench.SetVolts(rig.in, 100, 0.0f);
    rig.bench.Run(3000);

    ASSERT_EQ(rig.out.samples[10 + kShortDelay], 1.0f);
    EXPECT_TRUE(rig.bench.IsAsleep(rig.module));
    // The last sound is in the block [384, 480); a block plus D silent samples are counted from its
    // end.
    EXPECT_EQ(rig.bench.SleepTime(rig.module), sleepSliceAfter(480 + kShortDelay));
    EXPECT_EQ(rig.out.states.back().state, 1);
}

TEST(Delay, BothModulesDescribeTheirPins)
{
    // PinRow columns: name, direction (0 in, 1 out), datatype, default, metadata, flags.
    std::unique_ptr<ug_base> delay(CreateModule(registeredType(u"Delay")));
    EXPECT_EQ(describedPins(*delay), (std::vector<PinRow>{
                                         {u"Signal In", 0, DT_VOLTS, u"", u"", 0x200},
                                         {u"Modulation", 0, DT_VOLTS, u"5", u"5,-5,5,-5", 1},
                                         {u"Signal Out", 1, DT_VOLTS, u"", u"", 0},
                                         {u"Delay Time (secs)", 0, DT_FLOAT, u"0.25", u"", 0x40000},
                                         {u"Interpolate Output", 0, DT_BOOL, u"0", u"", 0x40000},
                                         {u"Feedback", 0, DT_VOLTS, u"0", u"10,0,10,0", 1},
                                     }));
    // Delay2 differs only in the modulation default and range (0 to 10 V) and its 1.0 s default
    // delay time.
    std::unique_ptr<ug_base> delay2(CreateModule(registeredType(u"Delay2")));
    const std::vector<PinRow> pins2 = describedPins(*delay2);
    ASSERT_EQ(pins2.size(), 6u);
    EXPECT_EQ(pins2[1], (PinRow{u"Modulation", 0, DT_VOLTS, u"10", u"10,0,10,0", 1}));
    EXPECT_EQ(pins2[3], (PinRow{u"Delay Time (secs)", 0, DT_FLOAT, u"1.0", u"", 0x40000}));
}

// Through the engine: a delay time given by the document alone never changes, so the line holds that
// delay and no more; a time that something in the patch sends may change while playing, so the line
// holds the longest the module allows. Either way it is made before the first block.
TEST(Delay, TheLineHoldsTheLongestDelayItsPatchCanAsk)
{
    struct Case
    {
        const char* timeDefault; // nullptr: the pin's own default (0.25 s)
        bool timeFromPatch;      // "Delay Time (secs)" fed by a "VoltsToFloat"
        int32_t capacity;
        int32_t delay;
    };
    // The pin default of 0.25 s gives 12000, 0.5 s gives 24000, 0 s is raised to 1 sample and 25 s
    // cut to 480000; a fed time makes room for the full 10 s (480000) while using 0.5 s.
    for (const Case c :
         {Case{nullptr, false, 12000, 12000}, Case{"0.5", false, 24000, 24000}, Case{"0", false, 1, 1},
          Case{"25", false, 480000, 480000}, Case{"0.5", true, 480000, 24000}})
    {
        SCOPED_TRACE(std::string(c.timeDefault ? c.timeDefault : "default") +
                     (c.timeFromPatch ? " fed" : ""));
        // Plug 3, "Delay Time (secs)", gets a document Default only when the case names one.
        std::string delay = R"(<Module Type="Delay" Id="10">)";
        if (c.timeDefault)
            delay += R"(<Plugs><Plug Idx="3" Default=")" + std::string(c.timeDefault) + R"("/></Plugs>)";
        delay += "</Module>";
        // IO Mod 3's pin 0 feeds "Signal In", and "Signal Out" goes back to the IO Mod's pin 1.
        std::string lines =
            R"(<Line From="3" FromPin="0" To="10" ToPin="0"/><Line From="10" FromPin="2" To="3" ToPin="1"/>)";
        if (c.timeFromPatch)
        {
            // The input's static 0.5 V sent as the float 0.5 to the delay time.
            delay += R"(<Module Type="VoltsToFloat" Id="11"/>)";
            lines +=
                R"(<Line From="3" FromPin="0" To="11" ToPin="0"/><Line From="11" FromPin="3" To="10" ToPin="3"/>)";
        }
        const std::string patch = R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
<Module Type="Container" Id="2" ExpandInline="0">
 <Plugs><Plug Direction="0" Datatype="5"/><Plug Direction="1" Datatype="5"/></Plugs>
 <Modules>
  <Module Type="IO Mod" Id="3"><Plugs>
   <Plug Direction="1" Datatype="5" TiedTo="2" TiedToPinIdx="3"/>
   <Plug Direction="0" Datatype="5" TiedTo="2" TiedToPinIdx="4"/>
  </Plugs></Module>
  )" + delay + R"(
 </Modules>
 <Lines>)" + lines + R"(</Lines>
</Module></Modules></Module></DSP></Document>)";
        EngineDriver driver(patch, {.sampleRate = 48000.0f, .maxBlockSize = 128});
        auto* module = dynamic_cast<ug_delay*>(driver.Master().FindByHandle(10));
        ASSERT_NE(module, nullptr);
        // The capacity is checked before anything is rendered, because the line is made in Start.
        EXPECT_EQ(module->LineCapacity(), c.capacity);

        // A constant 0.05, the static 0.5 V that the fed case turns into 0.5 s; DelaySamples is
        // read after the engine has run.
        const std::vector<float> input(6000, 0.05f);
        driver.Render({input}, {});
        EXPECT_EQ(module->DelaySamples(), c.delay);
    }
}
