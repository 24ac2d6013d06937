/*
 * Runs the logic modules on ModuleTestBench and checks their output samples, stream-state reports,
 * sleep and pin descriptions. Each test adds one registered module type and feeds its inputs with
 * voltage steps (SetVolts) or per-sample functions (SetStream). It then runs the bench for a
 * number of samples and checks the probed output. The gate tests are parameterised over kGates,
 * each with its truth table and its no-input result.
 */
#include "modules/builtin/logic/logic_modules.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_creation.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;

// `count` copies of a gate's "Input" pin (pin 1).
std::string gateInputs(int32_t count)
{
    // Each AutoCopy plug adds one copy of the gate's "Input" pin. Two copies give plugs 0
    // (output), 1 and 2.
    std::string xml;
    for (int32_t k = 0; k < count; ++k)
        xml += R"(<Plug AutoCopy="1"/>)";
    return xml;
}

struct GateCase
{
    const char16_t* id;
    // Output with no inputs: high only for AND (0 high of 0 inputs) and NOR (0 high).
    bool noInputs;
    // Expected output for each input pair, in the order the test applies them.
    bool table[4]; // inputs (low, low), (low, high), (high, low), (high, high)
};

const GateCase kGates[] = {
    {u"AND Gate", true, {false, false, false, true}}, {u"OR Gate", false, {false, true, true, true}},
    {u"XOR Gate", false, {false, true, true, false}}, {u"NAND Gate", false, {true, true, true, false}},
    {u"NOR Gate", true, {true, false, false, false}},
};

class Gates : public ::testing::TestWithParam<GateCase>
{
};
} // namespace

TEST_P(Gates, FollowTheirTruthTableAtTheSampleOfEachChange)
{
    const GateCase& gate = GetParam();
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(gate.id), gateInputs(2));
    // One output plus two input copies.
    ASSERT_EQ(module->plugs.size(), 3u);
    UPlug* a = bench.Input(module->plugs[1]);
    UPlug* b = bench.Input(module->plugs[2]);
    const BenchCapture& out = bench.Probe(module, u"Output");
    // Changes off the block boundaries: (0,0) at 0, (0,1) at 130, (1,0) at 421, (1,1) at 777.
    const int64_t times[4] = {0, 130, 421, 777};
    bench.SetVolts(a, 0, 0.0f);
    bench.SetVolts(b, 0, 0.0f);
    bench.SetVolts(b, times[1], 5.0f);
    bench.SetVolts(a, times[2], 5.0f);
    // At 421 both inputs change together, going from (0,1) to (1,0) with no sample in between.
    bench.SetVolts(b, times[2], 0.0f);
    bench.SetVolts(b, times[3], 5.0f);
    bench.Run(1200);

    for (int32_t row = 0; row < 4; ++row)
    {
        // A high result is 0.5 as a sample, which is 5 V.
        const float expected = gate.table[row] ? 0.5f : 0.0f;
        const auto from = static_cast<size_t>(times[row]);
        // The last row runs to the end of the 1200-sample run.
        const auto to = static_cast<size_t>(row < 3 ? times[row + 1] : 1200);
        for (size_t t = from; t < to; ++t)
            ASSERT_EQ(out.samples[t], expected) << "row " << row << " t " << t;
    }
    // With no streaming inputs the gate sleeps after its last change at 777.
    EXPECT_TRUE(bench.IsAsleep(module));
}

TEST_P(Gates, WithoutInputsOnlyAndAndNorAreHigh)
{
    const GateCase& gate = GetParam();
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(gate.id));
    const BenchCapture& out = bench.Probe(module, u"Output");
    bench.Run(3 * kBlock);

    EXPECT_EQ(out.samples[0], gate.noInputs ? 0.5f : 0.0f);
    EXPECT_EQ(out.samples[kBlock - 1], gate.noInputs ? 0.5f : 0.0f);
    // Exactly one stream-state report, at time 0, and none later.
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}}));
    EXPECT_TRUE(bench.IsAsleep(module));
}

INSTANTIATE_TEST_SUITE_P(Logic, Gates, ::testing::ValuesIn(kGates),
                         [](const auto& info) { return testNameOf(info.param.id); });

TEST(LogicLevels, AnInputBetweenTheThresholdsKeepsItsReading)
{
    // A streaming input: 0 V, up to 3 V (not high yet), 4 V (high), back to 2 V (still high), 1 V.
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"OR Gate"), gateInputs(1));
    UPlug* in = bench.Input(module->plugs[1]);
    const BenchCapture& out = bench.Probe(module, u"Output");
    bench.SetStream(in, 0,
                    [](int64_t t)
                    {
                        const float volts[] = {0.0f, 3.0f, 4.0f, 2.0f, 1.0f};
                        // Volts are scaled by 0.1 to sample values. 3 V (0.3) is not above 1/3 and
                        // stays low, 4 V (0.4) turns high, 2 V (0.2) is not below 1/6 and stays
                        // high, and 1 V (0.1) turns low.
                        return volts[std::min<int64_t>(t / 100, 4)] * 0.1f;
                    });
    bench.Run(500);

    EXPECT_EQ(out.samples[150], 0.0f);
    EXPECT_EQ(out.samples[199], 0.0f);
    EXPECT_EQ(out.samples[200], 0.5f);
    EXPECT_EQ(out.samples[350], 0.5f);
    EXPECT_EQ(out.samples[399], 0.5f);
    EXPECT_EQ(out.samples[400], 0.0f);
}

TEST(LogicLevels, ARampCrossesAtTheExactSample)
{
    // 0.001 per sample: above 1/3 first at sample 334, below 1/6 first at 167 on the way down.
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"NOT Gate"));
    UPlug* in = bench.Input(module, u"Signal in");
    const BenchCapture& out = bench.Probe(module, u"Signal Out");
    // Rises 0.001 per sample to 0.5 at sample 500, then falls back.
    bench.SetStream(in, 0, [](int64_t t) { return 0.001f * static_cast<float>(t < 500 ? t : 1000 - t); });
    bench.Run(1000);

    // 0.333 at 333 is not above 1/3; 0.334 at 334 is, so the inverted output drops there.
    EXPECT_EQ(out.samples[333], 0.5f);
    EXPECT_EQ(out.samples[334], 0.0f);
    // On the way down, 0.167 at 833 is not below 1/6; 0.166 at 834 is.
    EXPECT_EQ(out.samples[833], 0.0f);
    EXPECT_EQ(out.samples[834], 0.5f);
    // One report at the start and one at each crossing.
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}, {334, 1}, {834, 1}}));
}

TEST(NotGate, AConstantLowInputGivesAConstantHighOutputAndSleeps)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"NOT Gate"));
    UPlug* in = bench.Input(module, u"Signal in");
    const BenchCapture& out = bench.Probe(module, u"Signal Out");
    bench.SetVolts(in, 0, 0.0f);
    // 7 V is above the high threshold, so the output falls at 300.
    bench.SetVolts(in, 300, 7.0f);
    bench.Run(1000);

    EXPECT_EQ(out.samples[0], 0.5f);
    EXPECT_EQ(out.samples[299], 0.5f);
    EXPECT_EQ(out.samples[300], 0.0f);
    EXPECT_EQ(out.samples[999], 0.0f);
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(300));
}

TEST(ShiftRegister, ClocksTheInputReadingInAtB0)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Shift Register"));
    UPlug* clock = bench.Input(module, u"Clock");
    UPlug* data = bench.Input(module, u"Input");
    UPlug* reset = bench.Input(module, u"Reset");
    const BenchCapture* bits[4];
    for (int32_t k = 0; k < 4; ++k)
        bits[k] = &bench.Probe(module, std::u16string{u'B', static_cast<char16_t>(u'0' + k)});
    bench.SetVolts(reset, 0, 0.0f);
    bench.SetVolts(data, 0, 5.0f);
    bench.SetVolts(clock, 0, 0.0f);
    // Rising clock edges at 100, 300 and 500, each falling 100 samples later.
    for (int64_t edge : {100, 300, 500})
    {
        bench.SetVolts(clock, edge, 5.0f);
        bench.SetVolts(clock, edge + 100, 0.0f);
    }
    // Reset rises at 1000, after all three clocks.
    bench.SetVolts(reset, 1000, 5.0f);
    bench.Run(1400);

    // Each output moves over 4 samples.
    EXPECT_EQ(bits[0]->samples[99], 0.0f);
    // The B0 ramp starts at the edge sample and reaches 0.5 on its fourth sample, 103.
    EXPECT_GT(bits[0]->samples[100], 0.0f);
    EXPECT_EQ(bits[0]->samples[103], 0.5f);
    // Three clocks with data high fill B0 to B2 and leave B3 low.
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(bits[k]->samples[900], 0.5f) << k;
    EXPECT_EQ(bits[3]->samples[900], 0.0f);
    // B1 becomes high only at the second edge, at 300.
    EXPECT_EQ(bits[1]->samples[299], 0.0f);
    EXPECT_EQ(bits[1]->samples[303], 0.5f);
    // "Reset" clears every bit.
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(bits[k]->samples[1100], 0.0f) << k;
    EXPECT_TRUE(bench.IsAsleep(module));
}

TEST(ShiftRegister, EveryEdgeOfAFastStreamingClockCounts)
{
    // A clock with a period of 8 samples: twelve edges per internal block.
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Shift Register"));
    UPlug* clock = bench.Input(module, u"Clock");
    UPlug* data = bench.Input(module, u"Input");
    const BenchCapture& b9 = bench.Probe(module, u"B9");
    bench.SetVolts(data, 0, 5.0f);
    // The clock is high where t % 8 < 4 and 0 < t < 81, so rising edges fall at 8, 16, ... 80.
    // There is no edge at 0.
    bench.SetStream(clock, 0, [](int64_t t) { return t > 0 && t < 81 && (t % 8) < 4 ? 0.5f : 0.0f; });
    bench.Run(200);

    // Ten edges from sample 8 to 80 fill B0 to B9.
    EXPECT_EQ(b9.samples[71], 0.0f);
    EXPECT_EQ(b9.samples[199], 0.5f);
}

TEST(Monostable, TheDefaultPulseLastsTenMillisecondsAndIgnoresRetriggers)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Monostable"));
    UPlug* in = bench.Input(module, u"Signal in");
    const BenchCapture& out = bench.Probe(module, u"Signal Out");
    bench.SetVolts(in, 0, 0.0f);
    // The rise at 1000 starts a pulse. The rise at 1300 falls inside the 480-sample pulse and is
    // ignored.
    bench.SetVolts(in, 1000, 5.0f);
    bench.SetVolts(in, 1100, 0.0f);
    bench.SetVolts(in, 1300, 5.0f); // during the pulse
    bench.SetVolts(in, 1400, 0.0f);
    bench.Run(3000);

    EXPECT_EQ(out.samples[999], 0.0f);
    for (int64_t t = 1000; t < 1480; ++t)
        ASSERT_EQ(out.samples[static_cast<size_t>(t)], 0.5f) << t;
    // The pulse ends 480 samples after 1000.
    EXPECT_EQ(out.samples[1480], 0.0f);
    EXPECT_EQ(out.samples[2999], 0.0f);
    // Reports at the start, the pulse start and the pulse end; the ignored retrigger adds none.
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}, {1000, 1}, {1480, 1}}));
    EXPECT_TRUE(bench.IsAsleep(module));
}

TEST(Monostable, APulseOfABlockOrMoreEndsOnTimeWhileTheModuleSleeps)
{
    // At 32768 Hz a pulse length in samples is an exact binary fraction of a second.
    constexpr float kRate = 32768.0f;
    // Both lengths are at least a block, so Evaluate queues EndPulseEvent for each.
    for (const int64_t samples : {int64_t{kBlock}, int64_t{4800}})
    {
        ModuleTestBench bench(kRate);
        ug_base* module = bench.AddModule(registeredType(u"Monostable"));
        UPlug* in = bench.Input(module, u"Signal in");
        UPlug* length = bench.Input(module, u"Pulse Length (ds)");
        const BenchCapture& out = bench.Probe(module, u"Signal Out");
        // samples / kRate times kRate gives exactly `samples` after truncation.
        bench.SetStream(length, 0, [samples](int64_t) { return static_cast<float>(samples) / kRate; });
        bench.SetVolts(in, 0, 0.0f);
        bench.SetVolts(in, 2 * kBlock, 5.0f);
        bench.Run(8000);

        // The pulse starts at 2 * kBlock and must end exactly `samples` later.
        const auto end = static_cast<size_t>(2 * kBlock + samples);
        EXPECT_EQ(out.samples[end - 1], 0.5f) << samples;
        EXPECT_EQ(out.samples[end], 0.0f) << samples;
        EXPECT_EQ(out.states.back(), (CapturedState{static_cast<int64_t>(end), 1})) << samples;
    }
}

TEST(LogicModules, DescribeTheirPins)
{
    std::unique_ptr<ug_base> gate(CreateModule(registeredType(u"XOR Gate")));
    EXPECT_EQ(describedPins(*gate), (std::vector<PinRow>{
                                        {u"Output", 1, DT_VOLTS, u"", u"", 0},
                                        {u"Input", 0, DT_VOLTS, u"", u"", 0x49},
                                    }));
    std::unique_ptr<ug_base> monostable(CreateModule(registeredType(u"Monostable")));
    EXPECT_EQ(describedPins(*monostable), (std::vector<PinRow>{
                                              {u"Signal in", 0, DT_VOLTS, u"0", u"", 1},
                                              {u"Pulse Length (ds)", 0, DT_VOLTS, u"0.1", u"", 1},
                                              {u"Signal Out", 1, DT_VOLTS, u"", u"", 0},
                                          }));
    std::unique_ptr<ug_base> shift(CreateModule(registeredType(u"Shift Register")));
    const std::vector<PinRow> shiftPins = describedPins(*shift);
    // Three inputs plus outputs B0 to B9.
    ASSERT_EQ(shiftPins.size(), 13u);
    EXPECT_EQ(shiftPins[2], (PinRow{u"Reset", 0, DT_VOLTS, u"", u"", 1}));
    EXPECT_EQ(shiftPins[12], (PinRow{u"B9", 1, DT_VOLTS, u"", u"", 0}));
    std::unique_ptr<ug_base> inverter(CreateModule(registeredType(u"NOT Gate")));
    // "Signal in" and "Signal Out".
    EXPECT_EQ(describedPins(*inverter).size(), 2u);
}
