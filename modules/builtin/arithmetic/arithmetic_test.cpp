/*
 * Tests the arithmetic modules by building one module on a ModuleTestBench, holding its inputs at
 * volt values or feeding them per-sample streams from chosen sample times, running the bench and
 * checking the probed output against each formula. Besides the samples, the tests check the states
 * the output announces, each paired with its sample time (1 for a held value, 2 for a stream), and
 * when the module goes to sleep. Two-input formulas run through every mix of static and streaming
 * inputs in a parameterized suite, and one-input formulas through their own suite. Separate tests
 * cover edge values, bit-exact pass-through, the polyphony decision and the pin tables.
 */
#include "engine/core/module_creation.h"
#include "modules/builtin/arithmetic/arithmetic.h"

#include "modules/builtin/common/classic_module_flags.h"
#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

namespace
{
// One bench block: a module whose inputs are held from sample 0 is expected to sleep after exactly
// this many samples.
constexpr int32_t kBlock = kBenchBlockSize;

// Samples carry volts divided by ten, so a sample of 0.5 reads as 5 V; the streams in these tests
// multiply by 0.1 for the same reason.
float volts(float sample)
{
    return sample * 10.0f;
}

// One module of a two-input formula type on a bench, its inputs and a probe on its output.
struct TwoInputRig
{
    explicit TwoInputRig(const char16_t* id)
        : module(bench.AddModule(registeredType(id))), in1(bench.Input(module, u"Input 1")),
          in2(bench.Input(module, u"Input 2")), out(bench.Probe(module, u"Output"))
    {
    }

    // Declared first because members are built in declaration order, not initializer-list order,
    // and the initializers of the members below call the bench.
    ModuleTestBench bench;
    ug_base* module;
    UPlug* in1;
    UPlug* in2;
    const BenchCapture& out;
};

// One module of a one-input formula type on a bench, its input and a probe on its output.
struct OneInputRig
{
    explicit OneInputRig(const char16_t* id)
        : module(bench.AddModule(registeredType(id))), in(bench.Input(module, u"Signal in")),
          out(bench.Probe(module, u"Signal Out"))
    {
    }

    ModuleTestBench bench;
    ug_base* module;
    UPlug* in;
    const BenchCapture& out;
};

// Values in volts; the rows show each formula's scaling: Multiply of 5 V and 2 V gives 10 V
// (samples 0.5 × 0.2 × 10), Level Adj and Ring Modulator give 1 V (0.5 × 0.2 taken as is), and
// Divide of 10 V by 2 V gives 5 V.
struct Formula
{
    const char16_t* id;
    float volts1;
    float volts2;
    float expectedVolts;
};

const Formula kFormulas[] = {
    {u"Multiply", 5.0f, 2.0f, 10.0f},   {u"Multiply", -3.0f, 1.5f, -4.5f},
    {u"Level Adj", 5.0f, 2.0f, 1.0f},   {u"Ring Modulator", 5.0f, 2.0f, 1.0f},
    {u"Level Adj", -4.0f, 5.0f, -2.0f}, {u"Divide", 10.0f, 2.0f, 5.0f},
    {u"Divide", -3.0f, 4.0f, -0.75f},   {u"Subtract", 5.0f, 2.0f, 3.0f},
    {u"Subtract", -1.0f, 2.5f, -3.5f},
};

// Static holds the value with SetVolts; Streaming sends the same value as a per-sample stream, so
// both feeds expect the same output and differ only in the routine the module runs and the state
// it announces.
enum class Feed
{
    Static,
    Streaming,
};

struct Case
{
    Formula formula;
    Feed input1;
    Feed input2;
};

// The index keeps names apart because one formula appears in several rows; the two suffixes name
// each input's feed.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = testNameOf(info.param.formula.id) + "_" + std::to_string(info.index);
    name += info.param.input1 == Feed::Static ? "_static" : "_streaming";
    name += info.param.input2 == Feed::Static ? "_static" : "_streaming";
    return name;
}

// Nine formulas times the four static/streaming pairs gives 36 cases.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const Formula& formula : kFormulas)
    {
        for (Feed a : {Feed::Static, Feed::Streaming})
        {
            for (Feed b : {Feed::Static, Feed::Streaming})
                cases.push_back({formula, a, b});
        }
    }
    return cases;
}

class TwoInputFormula : public ::testing::TestWithParam<Case>
{
};
} // namespace

// The inputs start at 1 V; at sample 150 (inside the second block) they take the case's values,
// held or as a stream of that value. The output follows from that sample on; a module whose
// inputs are both static writes one block and sleeps.
TEST_P(TwoInputFormula, OutputFollowsTheFormulaFromTheChangingSample)
{
    const Case& c = GetParam();
    TwoInputRig rig(c.formula.id);
    auto& [bench, module, in1, in2, out] = rig;

    bench.SetVolts(in1, 0, 1.0f);
    bench.SetVolts(in2, 0, 1.0f);
    auto feed = [&](UPlug* in, Feed how, float v)
    {
        if (how == Feed::Static)
            bench.SetVolts(in, 150, v);
        else
            bench.SetStream(in, 150, [v](int64_t) { return v * 0.1f; });
    };
    feed(in1, c.input1, c.formula.volts1);
    feed(in2, c.input2, c.formula.volts2);
    bench.Run(600);

    for (int64_t t : {150, 151, 191, 192, 250, 599})
        EXPECT_NEAR(volts(out.samples[static_cast<size_t>(t)]), c.formula.expectedVolts, 1e-5f) << t;

    // A stream on either input makes the last announced state 2 at sample 150; with both held it
    // is 1 and the module sleeps in the slice after 150.
    const bool streaming = c.input1 == Feed::Streaming || c.input2 == Feed::Streaming;
    ASSERT_FALSE(out.states.empty());
    EXPECT_EQ(out.states.back(), (CapturedState{150, streaming ? 2 : 1}));
    if (streaming)
        EXPECT_FALSE(bench.IsAsleep(module));
    else
        EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(150));
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, TwoInputFormula, ::testing::ValuesIn(allCases()), caseName);

TEST(Arithmetic, StreamingInputsAreComputedSampleBySample)
{
    TwoInputRig rig(u"Multiply");
    auto& [bench, module, in1, in2, out] = rig;
    auto wave1 = [](int64_t t) { return 0.5f * std::sin(0.01f * static_cast<float>(t)); };
    auto wave2 = [](int64_t t) { return 0.3f * std::cos(0.023f * static_cast<float>(t)); };
    bench.SetStream(in1, 0, wave1);
    bench.SetVolts(in2, 0, 2.0f);
    bench.SetStream(in2, 130, wave2);
    bench.Run(400);

    for (int64_t t = 0; t < 400; ++t)
    {
        // Input 2 reads 2 V, sample 0.2, until its stream starts at 130.
        const float b = t < 130 ? 0.2f : wave2(t);
        // Multiply works in volts: samples a and b give a × b × 10, so 0.5 (5 V) times 0.2 (2 V)
        // gives 1.0 (10 V).
        EXPECT_FLOAT_EQ(out.samples[static_cast<size_t>(t)], wave1(t) * 10.0f * b) << t;
    }
}

TEST(Arithmetic, MultiplyByAStaticZeroIsAStaticZero)
{
    TwoInputRig rig(u"Multiply");
    auto& [bench, module, in1, in2, out] = rig;
    bench.SetVolts(in1, 0, 3.0f);
    bench.SetStream(in2, 0, [](int64_t t) { return std::cos(0.05f * static_cast<float>(t)); });
    // Input 2 keeps streaming after 150, yet the held zero on Input 1 must make the output a held
    // zero: the state falls back to 1 and the module sleeps.
    bench.SetVolts(in1, 150, 0.0f);
    bench.Run(500);

    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 2}, {150, 1}}));
    for (int64_t t = 150; t < 500; ++t)
        ASSERT_EQ(out.samples[static_cast<size_t>(t)], 0.0f) << t;
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(150));
}

TEST(Arithmetic, LevelAdjAtExactlyTenVoltsPassesTheStreamBitForBit)
{
    TwoInputRig rig(u"Level Adj");
    auto& [bench, module, in1, in2, out] = rig;
    // Values whose product with 1.0 would still be exact are not enough to tell a copy from a
    // multiplication: a signalling NaN pattern survives only a copy.
    auto wave = [](int64_t t) {
        return t % 7 == 3 ? std::bit_cast<float>(0x7fa00001u)
                          : 0.37f * std::sin(0.02f * static_cast<float>(t));
    };
    // At 10 V, sample 1.0, Level Adj multiplies by one, so until 250 the output must be Input 1's
    // own bits; from 250 a held 0 V on Input 2 gives a held zero although Input 1 still streams.
    bench.SetStream(in1, 0, wave);
    bench.SetVolts(in2, 0, 10.0f);
    bench.SetVolts(in2, 250, 0.0f);
    bench.Run(500);

    for (int64_t t = 0; t < 250; ++t)
    {
        ASSERT_EQ(std::bit_cast<uint32_t>(out.samples[static_cast<size_t>(t)]),
                  std::bit_cast<uint32_t>(wave(t)))
            << t;
    }
    for (int64_t t = 250; t < 500; ++t)
        ASSERT_EQ(out.samples[static_cast<size_t>(t)], 0.0f) << t;
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 2}, {250, 1}}));
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(250));
}

// x - (+0) is x for every x, so "Subtract" passes "Input 1" on; x - (-0) turns -0 into +0 and a
// signalling NaN into a quiet one, so a static -0 V is subtracted sample by sample.
TEST(Arithmetic, SubtractPassesTheStreamOnOnlyForAStaticPositiveZero)
{
    // Besides the smooth wave, phase 3 of every seven samples carries the signalling NaN pattern
    // and phase 5 carries -0, the two values that subtracting -0 changes.
    auto wave = [](int64_t t)
    {
        if (t % 7 == 3)
            return std::bit_cast<float>(0x7fa00001u);
        return t % 7 == 5 ? -0.0f : 0.37f * std::sin(0.02f * static_cast<float>(t));
    };
    struct SubtractCase
    {
        float staticInput2;
        bool passes;
    };
    for (const SubtractCase& c : {SubtractCase{0.0f, true}, SubtractCase{-0.0f, false}})
    {
        TwoInputRig rig(u"Subtract");
        auto& [bench, module, in1, in2, out] = rig;
        bench.SetStream(in1, 0, wave);
        bench.SetVolts(in2, 0, c.staticInput2);
        // From 250 Input 2 holds 2 V, so both cases compute x - 0.2 per sample.
        bench.SetVolts(in2, 250, 2.0f);
        bench.Run(500);

        for (int64_t t = 0; t < 250; ++t)
        {
            const float computed = wave(t) - c.staticInput2;
            ASSERT_EQ(std::bit_cast<uint32_t>(out.samples[static_cast<size_t>(t)]),
                      std::bit_cast<uint32_t>(c.passes ? wave(t) : computed))
                << c.staticInput2 << " " << t;
        }
        for (int64_t t = 250; t < 500; ++t)
        {
            // NaN never compares equal to itself, so those samples cannot be checked with
            // ASSERT_EQ.
            if (t % 7 != 3)
            {
                ASSERT_EQ(out.samples[static_cast<size_t>(t)], wave(t) - 0.2f) << t;
            }
        }
        // The output streams throughout: moving Input 2 from one held value to another announces
        // no new state.
        EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 2}}));
    }
}

TEST(Arithmetic, DivideByAStaticDivisorOfZeroGivesInfinity)
{
    TwoInputRig rig(u"Divide");
    auto& [bench, module, in1, in2, out] = rig;
    bench.SetVolts(in1, 0, 10.0f);
    bench.SetVolts(in2, 0, 2.0f);
    bench.SetVolts(in2, 60, 0.0f);
    bench.Run(300);
    // 10 V over 2 V is 5 V, sample 0.5, on the last sample before the divisor drops to 0 V at 60;
    // from then on every sample is infinite and the module sleeps.
    EXPECT_FLOAT_EQ(out.samples[59], 0.5f);
    EXPECT_TRUE(std::isinf(out.samples[60]));
    EXPECT_TRUE(std::isinf(out.samples[299]));
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(60));
}

TEST(Arithmetic, SubtractDefaultsGiveAStaticZero)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Subtract"));
    const BenchCapture& out = bench.Probe(module, u"Output");
    // Both inputs default to 8 V, the pin table's default, so the output is 8 V - 8 V = 0 from
    // sample 0, announced once as a held value, and the module sleeps after one block.
    bench.Run(300);
    for (float sample : out.samples)
        ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}}));
    EXPECT_EQ(bench.SleepTime(module), kBlock);
}

TEST(Arithmetic, TwoInputModulesAreCopiedPerVoiceOnlyWhenPolyphonyReachesBothInputs)
{
    // One input varying per voice: the voices' results sum to the result of the voices' sum, so one
    // shared module serves them all. Both varying: each voice needs its own.
    for (const char16_t* id : {u"Multiply", u"Divide", u"Subtract", u"Level Adj", u"Ring Modulator"})
    {
        const std::u16string_view name(id);
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        ModuleTestBench bench;
        ug_base* module = bench.AddModule(registeredType(id));
        // With no input reached by polyphony, no per-voice copy is asked for.
        EXPECT_FALSE(module->HasPolyphonicNonlinearInput());
        for (int reached : {0, 1})
        {
            // Both flags are cleared before one is set, so each pass has exactly one reached
            // input; plugs 0 and 1 are Input 1 and Input 2 in pin order.
            module->plugs[0]->flags &= ~plug_flags::kReachedByPolyphony;
            module->plugs[1]->flags &= ~plug_flags::kReachedByPolyphony;
            module->plugs[reached]->flags |= plug_flags::kReachedByPolyphony;
            EXPECT_FALSE(module->HasPolyphonicNonlinearInput()) << "input " << reached;
        }
        module->plugs[0]->flags |= plug_flags::kReachedByPolyphony;
        module->plugs[1]->flags |= plug_flags::kReachedByPolyphony;
        EXPECT_TRUE(module->HasPolyphonicNonlinearInput());
    }
}

namespace
{
// Volts into and the expected volts out of one one-input formula.
struct OneInputCase
{
    const char16_t* id;
    float inVolts;
    float outVolts;
};

class OneInputFormula : public ::testing::TestWithParam<OneInputCase>
{
};
} // namespace

TEST_P(OneInputFormula, StaticInputGivesTheWholeVoltRuleAndSleeps)
{
    const OneInputCase& c = GetParam();
    OneInputRig rig(c.id);
    auto& [bench, module, in, out] = rig;
    bench.SetVolts(in, 0, 0.0f);
    // The input steps from 0 V to the case's value at 170; Ceil of 2.3 V, for one, must give 3 V,
    // sample 0.3, on that very sample and until the run ends.
    bench.SetVolts(in, 170, c.inVolts);
    bench.Run(500);

    EXPECT_NEAR(volts(out.samples[170]), c.outVolts, 1e-5f);
    EXPECT_NEAR(volts(out.samples[499]), c.outVolts, 1e-5f);
    EXPECT_EQ(out.states.back(), (CapturedState{170, 1}));
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(170));
}

TEST_P(OneInputFormula, StreamingInputIsComputedPerSample)
{
    const OneInputCase& c = GetParam();
    OneInputRig rig(c.id);
    auto& [bench, module, in, out] = rig;
    // Every third sample carries the case's value; the others 0 V.
    bench.SetStream(in, 50, [&](int64_t t) { return t % 3 == 0 ? c.inVolts * 0.1f : 0.0f; });
    bench.Run(300);

    // 51 is the first sample at or after the stream's start (50) with t % 3 == 0, which carries
    // the case's value; the zeros between such samples keep a held value from passing the check.
    for (int64_t t = 51; t < 300; t += 3)
        ASSERT_NEAR(volts(out.samples[static_cast<size_t>(t)]), c.outVolts, 1e-5f) << t;
    EXPECT_EQ(out.states.back(), (CapturedState{50, 2}));
    EXPECT_FALSE(bench.IsAsleep(module));
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, OneInputFormula,
    ::testing::Values(OneInputCase{u"Ceil", 2.3f, 3.0f}, OneInputCase{u"Ceil", -2.3f, -2.0f},
                      OneInputCase{u"Ceil", 2.0f, 3.0f}, OneInputCase{u"Ceil", -2.0f, -1.0f},
                      OneInputCase{u"Floor", -2.3f, -3.0f}, OneInputCase{u"Floor", 2.3f, 2.0f},
                      OneInputCase{u"Floor", 2.0f, 2.0f}, OneInputCase{u"Floor", -2.0f, -2.0f},
                      OneInputCase{u"Rectifier", -4.5f, 4.5f}, OneInputCase{u"Rectifier", 4.5f, 4.5f}),
    [](const ::testing::TestParamInfo<OneInputCase>& info)
    { return testNameOf(info.param.id) + "_" + std::to_string(info.index); });

TEST(Arithmetic, CeilAndFloorClampInputsBeyondTheIntegerRange)
{
    for (const char16_t* id : {u"Ceil", u"Floor"})
    {
        OneInputRig rig(id);
        auto& [bench, module, in, out] = rig;
        // Raw samples of ±1e11 and NaN repeat every three samples; the outputs must keep their
        // sign beyond ±1e7, and NaN must come out finite.
        const float pattern[] = {1e11f, -1e11f, std::nanf("")};
        bench.SetStream(in, 0, [&](int64_t t) { return pattern[t % 3]; });
        bench.Run(3);
        EXPECT_GT(out.samples[0], 1e7f);
        EXPECT_LT(out.samples[1], -1e7f);
        EXPECT_TRUE(std::isfinite(out.samples[2]));
    }
}

TEST(Arithmetic, RectifierClearsTheSignOfNegativeZero)
{
    OneInputRig rig(u"Rectifier");
    auto& [bench, module, in, out] = rig;
    bench.SetStream(in, 0, [](int64_t) { return -0.0f; });
    bench.Run(10);
    // All bits zero is +0: the sign of -0 has been cleared.
    EXPECT_EQ(std::bit_cast<uint32_t>(out.samples[5]), 0u);
}

TEST(Arithmetic, TwoInputPinTables)
{
    struct Table
    {
        const char16_t* id;
        int32_t flags1;
        int32_t flags2;
    };
    // Audio inputs without linearInput also carry the non-linear flag 1.
    for (const Table& t : {Table{u"Multiply", 0x200, 1}, Table{u"Divide", 0x200, 1}, Table{u"Subtract", 1, 1},
                           Table{u"Level Adj", 0x200, 0x200}, Table{u"Ring Modulator", 0x200, 0x200}})
    {
        std::unique_ptr<ug_base> module(CreateModule(registeredType(t.id)));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(describedPins(*module), (std::vector<PinRow>{
                                              {u"Input 1", 0, DT_VOLTS, u"8", u"", t.flags1},
                                              {u"Input 2", 0, DT_VOLTS, u"8", u"", t.flags2},
                                              {u"Output", 1, DT_VOLTS, u"0", u"", 0},
                                          }));
        // Every two-input module must carry this flag, as its routines write whole groups of four
        // that can reach past the slice.
        EXPECT_TRUE(module->flags & classic_flags::kSimdOverwritesBufferEnd);
    }
    // The one-input modules carry flag 1 on their input and an empty default on their output.
    for (const char16_t* id : {u"Ceil", u"Floor", u"Rectifier"})
    {
        std::unique_ptr<ug_base> module(CreateModule(registeredType(id)));
        EXPECT_EQ(describedPins(*module), (std::vector<PinRow>{
                                              {u"Signal in", 0, DT_VOLTS, u"0", u"", 1},
                                              {u"Signal Out", 1, DT_VOLTS, u"", u"", 0},
                                          }));
    }
}
