/*
 * Tests the sequencers and the counter on a module test bench. Each test adds the registered
 * module type, schedules Gate, Reset and input values at sample times, runs the bench, and then
 * reads the captured "Out" samples, stream states or sent values. SequencerRig gives input k a
 * value of (k + 1) volts, which appears on "Out" as (k + 1) / 10. Steps turns that value back into
 * a step index.
 */
#include "modules/builtin/logic/step_sequencers.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// `count` "In" copies with ids from `firstId` on (the pin id of "In" is `firstId`).
std::string inCopies(int32_t firstId, int32_t count)
{
    std::string xml;
    for (int32_t k = 0; k < count; ++k)
    {
        // Each copy names the first id in AutoCopy and its own id in Id, so firstId 3 with count 3
        // gives ids 3, 4 and 5.
        xml += R"(<Plug AutoCopy=")" + std::to_string(firstId) + R"(" Id=")" + std::to_string(firstId + k) +
               R"("/>)";
    }
    return xml;
}

// A sequencer on a bench; input k holds (k + 1) volts; "Gate" pulses every 100 samples from 100.
struct SequencerRig
{
    SequencerRig(const char16_t* id, int32_t firstInputId, int32_t inputs)
        : module(bench.AddModule(registeredType(id), inCopies(firstInputId, inputs))),
          gate(bench.Input(module, u"Gate")), reset(bench.Input(module, u"Reset")),
          out(bench.Probe(module, u"Out"))
    {
        int32_t k = 0;
        for (UPlug* plug : module->plugs)
        {
            // Plugs with direction 0 and an id from firstInputId get 1, 2, 3 … volts in plug
            // order.
            if (plug->direction == 0 && plug->pinId >= firstInputId)
                bench.SetVolts(bench.Input(plug), 0, static_cast<float>(++k));
        }
        // Reset and Gate both start low at sample 0, so the first rise of Gate counts as a change.
        bench.SetValue(reset, 0, int32_t{0});
        bench.SetValue(gate, 0, int32_t{0});
    }

    void Clock(int32_t pulses)
    {
        for (int32_t k = 1; k <= pulses; ++k)
        {
            // Pulse k rises at 100k and falls at 100k + 50, so Clock(5) rises at 100, 200, 300,
            // 400 and 500.
            bench.SetValue(gate, 100 * k, int32_t{1});
            bench.SetValue(gate, 100 * k + 50, int32_t{0});
        }
    }

    // The step shown in each 100-sample period, from the input's volts.
    std::vector<int32_t> Steps(int32_t periods) const
    {
        std::vector<int32_t> steps;
        for (int32_t k = 0; k < periods; ++k)
            steps.push_back(
                static_cast<int32_t>(out.samples[static_cast<size_t>(100 * k + 75)] * 10.0f + 0.5f) - 1);
        return steps;
    }

    // bench is declared first, so it is constructed before the initializers of module, gate, reset
    // and out use it.
    ModuleTestBench bench;
    ug_base* module;
    UPlug* gate;
    UPlug* reset;
    // A reference into the bench's capture, so it fills while Run executes.
    const BenchCapture& out;
};
} // namespace

TEST(StepSequencer2, StepsThroughItsInputsAndResetsToTheFirst)
{
    SequencerRig rig(u"TS StepSequencer2", 3, 3);
    rig.Clock(5);
    // Reset rises at 520, after the fifth gate at 500, so period 5 is not checked and sample 600
    // shows step 0 again.
    rig.bench.SetValue(rig.reset, 520, int32_t{1});
    rig.bench.Run(700);

    // Periods 0-4: steps 0, 1, 2, 0, 1; then reset.
    EXPECT_EQ(rig.Steps(5), (std::vector<int32_t>{0, 1, 2, 0, 1}));
    // The first input's 1 volt shows as 0.1.
    EXPECT_FLOAT_EQ(rig.out.samples[600], 0.1f);
    // The step changes at the sample of the gate.
    EXPECT_FLOAT_EQ(rig.out.samples[99], 0.1f);
    EXPECT_FLOAT_EQ(rig.out.samples[100], 0.2f);
}

TEST(StepSequencer3, StepCountLimitsTheStepsUsed)
{
    struct Case
    {
        int32_t stepCount;
        std::vector<int32_t> steps;
    };
    // Step counts 0 and 9 are outside 1 to 3 and 4 equals the input count, so all three cases use
    // every input; 2 uses only two.
    const Case cases[] = {
        {0, {0, 1, 2, 3, 0, 1}},
        {4, {0, 1, 2, 3, 0, 1}},
        {9, {0, 1, 2, 3, 0, 1}},
        {2, {0, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SequencerRig rig(u"TS StepSequencer3", 4, 4);
        rig.bench.SetValue(rig.bench.Input(rig.module, u"Step Count"), 0, c.stepCount);
        rig.Clock(5);
        rig.bench.Run(700);
        // Six periods span the five gates, so the sixth value shows the wrap.
        EXPECT_EQ(rig.Steps(6), c.steps) << c.stepCount;
    }
}

TEST(StepSequencer2, WithoutInputsTheOutputIsSilentAndStatic)
{
    // Zero "In" copies take the no-input paths of onPinsChanged and CopyStep.
    SequencerRig rig(u"TS StepSequencer2", 3, 0);
    rig.Clock(2);
    rig.bench.Run(400);

    EXPECT_EQ(rig.out.samples[350], 0.0f);
    ASSERT_FALSE(rig.out.states.empty());
    // The last captured state must be the one produced when the no-input path announces a
    // non-streaming output.
    EXPECT_EQ(rig.out.states.back().state, 1);
}

TEST(StepSequencer2, AStreamingStepStreamsTheOutput)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"TS StepSequencer2"), inCopies(3, 2));
    UPlug* gate = bench.Input(module, u"Gate");
    const BenchCapture& out = bench.Probe(module, u"Out");
    // Plug indices 3 and 4 address the two "In" copies that follow Gate, Reset and Out; the first
    // gets a fixed 2 volts and the second a stream that repeats every 50 samples.
    bench.SetVolts(bench.Input(module->plugs[3]), 0, 2.0f);
    bench.SetStream(bench.Input(module->plugs[4]), 0,
                    [](int64_t t) { return 0.001f * static_cast<float>(t % 50); });
    bench.SetValue(gate, 0, int32_t{0});
    bench.SetValue(gate, 200, int32_t{1});
    bench.Run(500);

    // Before the gate at 200, Out still shows the fixed input's 2 volts as 0.2.
    EXPECT_FLOAT_EQ(out.samples[199], 0.2f);
    EXPECT_FLOAT_EQ(out.samples[437], 0.001f * (437 % 50));
    // The step change at 200 onto a streaming input is announced at that sample.
    EXPECT_EQ(out.states.back(), (CapturedState{200, 2}));
}

TEST(IntegerCounter2, CountsUpToStepsAndWraps)
{
    struct Case
    {
        int32_t steps;
        std::vector<int32_t> sent;
    };
    // With Steps 1 the count never changes, so only the value sent at time 0 appears.
    const Case cases[] = {
        {3, {0, 1, 2, 0, 1}}, {1, {0}}, // stays at 0 and sends nothing on "Gate"
    };
    for (const Case& c : cases)
    {
        ModuleTestBench bench;
        ug_base* module = bench.AddModule(registeredType(u"TS Integer Counter2"));
        UPlug* gate = bench.Input(module, u"Gate");
        UPlug* reset = bench.Input(module, u"Reset");
        const BenchCapture& out = bench.Probe(module, u"Out");
        bench.SetValue(bench.Input(module, u"Steps"), 0, c.steps);
        bench.SetValue(reset, 0, int32_t{0});
        // Four pulses rise at 100, 200, 300 and 400.
        for (int32_t k = 1; k <= 4; ++k)
        {
            bench.SetValue(gate, 100 * k, int32_t{1});
            bench.SetValue(gate, 100 * k + 50, int32_t{0});
        }
        bench.Run(600);

        std::vector<int32_t> sent;
        for (const CapturedValue& value : out.values)
            sent.push_back(value.As<int32_t>());
        EXPECT_EQ(sent, c.sent) << c.steps;
    }
}

TEST(IntegerCounter2, ResetSendsZeroOnlyWhenTheCountIsNotZero)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"TS Integer Counter2"));
    UPlug* gate = bench.Input(module, u"Gate");
    UPlug* reset = bench.Input(module, u"Reset");
    const BenchCapture& out = bench.Probe(module, u"Out");
    bench.SetValue(reset, 0, int32_t{0});
    // The gate at 100 sends 1, and Reset rising at 200 sends 0.
    bench.SetValue(gate, 100, int32_t{1});
    bench.SetValue(reset, 200, int32_t{1});
    bench.SetValue(gate, 250, int32_t{0});
    // While Reset is high, the rising Gate at 300 does not advance.
    bench.SetValue(gate, 300, int32_t{1}); // held off by "Reset"
    bench.SetValue(reset, 400, int32_t{0});
    bench.SetValue(reset, 450, int32_t{1}); // already 0
    bench.Run(600);

    std::vector<int64_t> times;
    std::vector<int32_t> sent;
    for (const CapturedValue& value : out.values)
    {
        times.push_back(value.time);
        sent.push_back(value.As<int32_t>());
    }
    EXPECT_EQ(sent, (std::vector<int32_t>{0, 1, 0}));
    // Nothing is sent at 300 or 450, so three values arrive at 0, 100 and 200.
    EXPECT_EQ(times, (std::vector<int64_t>{0, 100, 200}));
}
