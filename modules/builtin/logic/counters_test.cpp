/*
 * Puts each counter on a module bench, drives voltage edges on "Clock" and "Reset", probes every
 * output, and checks which outputs are high at chosen samples. The tests cover step order and
 * wrapping, clocks held off by "Reset", the binary count and its wrap past 255, which counters
 * count an edge at time 0, a fast streamed clock, and the described pins. Each test schedules all
 * its edges first, then runs the bench once and reads the captures.
 */
#include "modules/builtin/logic/counters.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_creation.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A counter on a bench with its clock and reset driven and every output probed.
struct CounterRig
{
    CounterRig(const char16_t* id, std::string_view plugsXml = {})
        : module(bench.AddModule(registeredType(id), plugsXml)), clock(bench.Input(module, u"Clock")),
          reset(bench.Input(module, u"Reset"))
    {
        for (UPlug* plug : module->plugs)
        {
            // Only output plugs are probed, in plug order, so outputs[k] is step k or bit Bk.
            if (plug->direction == 1)
                outputs.push_back(&bench.Probe(plug));
        }
        // Both inputs start low at time 0, so the first 5 V scheduled on either is a rising edge.
        bench.SetVolts(clock, 0, 0.0f);
        bench.SetVolts(reset, 0, 0.0f);
    }

    // A clock pulse of 50 samples at `time`.
    void Pulse(UPlug* input, int64_t time)
    {
        bench.SetVolts(input, time, 5.0f);
        bench.SetVolts(input, time + 50, 0.0f);
    }

    // Which outputs are high at `time` (once their 4-sample moves are over).
    std::vector<bool> High(int64_t time) const
    {
        std::vector<bool> high;
        for (const BenchCapture* out : outputs)
            high.push_back(out->samples[static_cast<size_t>(time)] == 0.5f);
        return high;
    }

    ModuleTestBench bench;
    ug_base* module;
    UPlug* clock;
    UPlug* reset;
    std::vector<const BenchCapture*> outputs;
};

constexpr const char* kThreeOuts = R"(<Plug AutoCopy="2"/><Plug AutoCopy="2"/><Plug AutoCopy="2"/>)";
} // namespace

TEST(StepCounter, CyclesThroughItsOutputsAndHoldsWhileResetIsHigh)
{
    CounterRig rig(u"Step Counter", kThreeOuts);
    ASSERT_EQ(rig.outputs.size(), 3u);
    // The pulses at 100, 300 and 500 move through steps 1 and 2 and wrap to 0. Those at 700 and
    // 900 come while "Reset" is high and are ignored, so the pulse at 1100 moves to step 1.
    rig.Pulse(rig.clock, 100);
    rig.Pulse(rig.clock, 300);
    rig.Pulse(rig.clock, 500);
    rig.bench.SetVolts(rig.reset, 650, 5.0f);
    rig.Pulse(rig.clock, 700); // while "Reset" is high
    rig.Pulse(rig.clock, 900);
    rig.bench.SetVolts(rig.reset, 950, 0.0f);
    rig.Pulse(rig.clock, 1100);
    rig.bench.Run(1400);

    // No clock has come by sample 90, so this is the first step that Start raised.
    EXPECT_EQ(rig.High(90), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(rig.High(200), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(rig.High(400), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(rig.High(600), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(rig.High(1000), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(rig.High(1200), (std::vector<bool>{false, true, false}));
    // The step changes at the clock's sample, over 4 samples.
    EXPECT_EQ(rig.outputs[1]->samples[99], 0.0f);
    // Output 1 leaves 0 at the clock's sample 100 and reaches full level at 103.
    EXPECT_GT(rig.outputs[1]->samples[100], 0.0f);
    EXPECT_EQ(rig.outputs[1]->samples[103], 0.5f);
    EXPECT_TRUE(rig.bench.IsAsleep(rig.module));
}

TEST(StepCounter, AResetReturnsToTheFirstStep)
{
    CounterRig rig(u"Decade Counter");
    ASSERT_EQ(rig.outputs.size(), 10u);
    // This schedules twelve pulses, at 100 through 1200.
    for (int64_t t = 100; t < 1300; t += 100)
        rig.Pulse(rig.clock, t);
    rig.Pulse(rig.reset, 1400);
    rig.bench.Run(1600);

    // Twelve clocks on ten steps: step 2.
    std::vector<bool> stepTwo(10, false);
    stepTwo[2] = true;
    EXPECT_EQ(rig.High(1350), stepTwo);
    std::vector<bool> stepZero(10, false);
    stepZero[0] = true;
    // The reset pulse at 1400 returns to step 0.
    EXPECT_EQ(rig.High(1500), stepZero);
}

TEST(BinaryCounter, ShowsTheCountAndWrapsAfter255)
{
    CounterRig rig(u"Binary Counter");
    ASSERT_EQ(rig.outputs.size(), 8u);
    for (int64_t k = 0; k < 256; ++k)
        rig.Pulse(rig.clock, 100 + 100 * k);
    rig.bench.Run(100 + 100 * 256 + 200);

    // After five clocks: binary 101.
    EXPECT_EQ(rig.High(100 + 100 * 4 + 60),
              (std::vector<bool>{true, false, true, false, false, false, false, false}));
    // Pulses k = 0 to 254 make 255 clocks, so all eight bits are high. The 256th clock wraps the
    // low 8 bits to 0. The +60 lands after the 50-sample pulse and the 4-sample move.
    EXPECT_EQ(rig.High(100 + 100 * 254 + 60),
              (std::vector<bool>{true, true, true, true, true, true, true, true}));
    EXPECT_EQ(rig.High(100 + 100 * 256 + 100), std::vector<bool>(8, false));
}

TEST(Counters, AClockEdgeAtTimeZeroCountsOnlyForTheClassicStepCounters)
{
    struct Case
    {
        const char16_t* id;
        const char* plugs;
        bool counts;
    };
    for (const Case c : {Case{u"Step Counter", kThreeOuts, true}, Case{u"Decade Counter", "", true},
                         Case{u"Step Counter2", kThreeOuts, false}, Case{u"Binary Counter", "", false}})
    {
        CounterRig rig(c.id, c.plugs);
        // This replaces the constructor's 0 V at time 0 with 5 V, giving a rising edge at time 0.
        rig.bench.SetVolts(rig.clock, 0, 5.0f);
        rig.bench.Run(200);

        // A counted edge leaves the second step (or count 1) showing.
        const std::vector<bool> high = rig.High(150);
        // A counted edge shows as count 1 on B0 for the binary counter and as output 1 (the second
        // step) for the step counters.
        const bool counted = testNameOf(c.id) == "BinaryCounter" ? high[0] : high[1];
        EXPECT_EQ(counted, c.counts) << testNameOf(c.id);
    }
}

TEST(Counters, EveryEdgeOfAFastStreamingClockCounts)
{
    CounterRig rig(u"Binary Counter");
    // Period 6 samples from sample 1: 16 rising edges per 96-sample block, 40 in all.
    rig.bench.SetStream(rig.clock, 0,
                        [](int64_t t) { return t >= 1 && t <= 240 && (t - 1) % 6 < 3 ? 0.5f : 0.0f; });
    rig.bench.Run(400);

    // 40 = binary 101000.
    EXPECT_EQ(rig.High(399), (std::vector<bool>{false, false, false, true, false, true, false, false}));
}

TEST(Counters, DescribeTheirPins)
{
    std::unique_ptr<ug_base> step(CreateModule(registeredType(u"Step Counter2")));
    // Step Counter2 lists the two clock inputs and then one "Out" row.
    EXPECT_EQ(describedPins(*step), (std::vector<PinRow>{
                                        {u"Clock", 0, DT_VOLTS, u"", u"", 1},
                                        {u"Reset", 0, DT_VOLTS, u"", u"", 1},
                                        {u"Out", 1, DT_VOLTS, u"", u"", 8},
                                    }));
    for (const auto& [id, outputs] : {std::pair{u"Binary Counter", 8u}, std::pair{u"Decade Counter", 10u}})
    {
        std::unique_ptr<ug_base> module(CreateModule(registeredType(id)));
        const std::vector<PinRow> pins = describedPins(*module);
        // The pins are the two clock inputs plus the bit outputs, and the last is named "B7" or
        // "B9".
        ASSERT_EQ(pins.size(), 2 + outputs) << testNameOf(id);
        EXPECT_EQ(pins.back().name, u"B" + std::u16string(1, static_cast<char16_t>(u'0' + outputs - 1)));
    }
}
