/*
 * Tests for the two switch modules, run on a module test bench. The ManyToOne fixture builds
 * "Switch (Many->1)" with three routed inputs. Its tests queue volts, streams and "Choice" values
 * at chosen sample times, run the bench, then check the captured output samples, the states the
 * output announces, and when the module sleeps. The other tests build their modules themselves:
 * "Switch (1->Many)" with two routed outputs, a Many->1 with no routed plugs, and the pin tables
 * of both.
 */
#include "engine/core/module_creation.h"
#include "modules/builtin/mixing/switches.h"

#include "modules/builtin/common/classic_module_flags.h"
#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <cmath>

// This file's names stay its own when the tests are compiled together in one unit.
namespace switches_test
{

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;

// A stream that depends only on the sample time, so expected output is simply wave(t). Tests
// compare it with exact equality because the switch copies samples unchanged.
float wave(int64_t t)
{
    return 0.4f * std::sin(0.03f * static_cast<float>(t)) + 0.05f;
}

// Three auto-duplicated plugs of the spare pin (pin 2).
constexpr const char* kThreeRouted = R"(<Plug AutoCopy="2"/><Plug AutoCopy="2"/><Plug AutoCopy="2"/>)";
// Two copies of the spare pin, giving the 1->Many switch two outputs at plugs 2 and 3.
constexpr const char* kTwoRouted = R"(<Plug AutoCopy="2"/><Plug AutoCopy="2"/>)";

class ManyToOne : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = bench.AddModule(registeredType(u"Switch (Many->1)"), kThreeRouted);
        // Five plugs: "Choice", "Output" and the three auto-copied inputs.
        ASSERT_EQ(module->plugs.size(), 5u);
        choice = bench.Input(module, u"Choice");
        for (int i = 0; i < 3; ++i)
            inputs[i] = bench.Input(module->plugs[static_cast<size_t>(2 + i)]);
        out = &bench.Probe(module, u"Output");
    }

    ModuleTestBench bench;
    ug_base* module = nullptr;
    UPlug* choice = nullptr;
    UPlug* inputs[3] = {};
    const BenchCapture* out = nullptr;
};
} // namespace

TEST_F(ManyToOne, ChoiceIsLimitedToTheInputs)
{
    struct Case
    {
        int32_t choice;
        float volts;
    };
    bench.SetVolts(inputs[0], 0, 1.0f);
    bench.SetVolts(inputs[1], 0, 2.0f);
    bench.SetVolts(inputs[2], 0, 3.0f);
    // Choices outside 0..2 are clamped: 5 picks the last input (3 V) and -1 picks the first (1 V).
    // Each case holds for 250 samples.
    const Case cases[] = {{5, 3.0f}, {-1, 1.0f}, {1, 2.0f}, {2, 3.0f}, {0, 1.0f}};
    int64_t time = 0;
    for (const Case& c : cases)
    {
        bench.SetValue(choice, time, c.choice);
        time += 250;
    }
    bench.Run(time);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto t = static_cast<size_t>(i * 250);
        // Output samples are the volts divided by ten (1 V arrives as 0.1), hence the
        // multiplication. The first and last sample of each 250-sample span are checked, so a late
        // switch or an early one would fail.
        EXPECT_FLOAT_EQ(out->samples[t] * 10.0f, cases[i].volts) << cases[i].choice;
        EXPECT_FLOAT_EQ(out->samples[t + 249] * 10.0f, cases[i].volts) << cases[i].choice;
    }
    // The events fall at 0, 250, 500, 750 and 1000. Every input is static, so after the last
    // switch the module writes one block and sleeps.
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(1000));
}

TEST_F(ManyToOne, SwitchesAtTheSampleOfTheChoice)
{
    bench.SetVolts(inputs[0], 0, 1.0f);
    bench.SetStream(inputs[1], 0, wave);
    bench.SetVolts(inputs[2], 0, 3.0f);
    bench.SetValue(choice, 0, int32_t{0});
    bench.SetValue(choice, 150, int32_t{1});
    bench.SetValue(choice, 400, int32_t{2});
    bench.Run(700);

    for (int64_t t = 0; t < 150; ++t)
        ASSERT_FLOAT_EQ(out->samples[static_cast<size_t>(t)], 0.1f) << t;
    for (int64_t t = 150; t < 400; ++t)
        ASSERT_EQ(out->samples[static_cast<size_t>(t)], wave(t)) << t;
    for (int64_t t = 400; t < 700; ++t)
        ASSERT_FLOAT_EQ(out->samples[static_cast<size_t>(t)], 0.3f) << t;
    // State 1 is announced while a static input is chosen and state 2 while the streaming input 1
    // is chosen, each at the exact switching sample.
    EXPECT_EQ(out->states, (std::vector<CapturedState>{{0, 1}, {150, 2}, {400, 1}}));
    // The last choice, at 400, picks a static input, so sleep follows that switch.
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(400));
}

TEST_F(ManyToOne, AStreamOnAnInputThatIsNotChosenLeavesTheOutputAlone)
{
    bench.SetVolts(inputs[0], 0, 1.0f);
    bench.SetVolts(inputs[1], 0, 2.0f);
    bench.SetVolts(inputs[2], 0, 3.0f);
    bench.SetValue(choice, 0, int32_t{0});
    bench.SetStream(inputs[1], 200, wave);
    bench.Run(500);

    // The stream on input 1 starting at 200 produces no new state, because input 0 stays chosen
    // and the module stays asleep.
    EXPECT_EQ(out->states, (std::vector<CapturedState>{{0, 1}}));
    EXPECT_FLOAT_EQ(out->samples[499], 0.1f);
    EXPECT_TRUE(bench.IsAsleep(module));
}

TEST_F(ManyToOne, TheChosenInputStartingToStreamMakesTheOutputStream)
{
    bench.SetVolts(inputs[2], 0, 3.0f);
    bench.SetValue(choice, 0, int32_t{2});
    bench.SetStream(inputs[2], 300, wave);
    bench.Run(500);

    // The chosen input begins to stream at 300, and the output announces streaming at that same
    // sample.
    EXPECT_EQ(out->states, (std::vector<CapturedState>{{0, 1}, {300, 2}}));
    EXPECT_EQ(out->samples[450], wave(450));
    EXPECT_FALSE(bench.IsAsleep(module));
}

TEST(SwitchManyToOne, WithoutInputsTheOutputIsSilent)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Switch (Many->1)"));
    // With no auto-copied plugs there are only "Choice" and "Output".
    ASSERT_EQ(module->plugs.size(), 2u);
    const BenchCapture& out = bench.Probe(module, u"Output");
    bench.Run(300);
    for (float sample : out.samples)
        ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}}));
    // With no inputs the single silent block is written at time 0, and then the module sleeps.
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(0));
}

TEST(SwitchOneToMany, ADeselectedOutputCarriesZerosFromTheSwitchingSample)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Switch (1->Many)"), kTwoRouted);
    ASSERT_EQ(module->plugs.size(), 4u);
    UPlug* choice = bench.Input(module, u"Choice");
    UPlug* in = bench.Input(module, u"Input");
    const BenchCapture& first = bench.Probe(module->plugs[2]);
    const BenchCapture& second = bench.Probe(module->plugs[3]);
    bench.SetStream(in, 0, wave);
    bench.SetValue(choice, 0, int32_t{0});
    bench.SetValue(choice, 150, int32_t{1});
    bench.Run(600);

    for (int64_t t = 0; t < 600; ++t)
    {
        const auto i = static_cast<size_t>(t);
        ASSERT_EQ(first.samples[i], t < 150 ? wave(t) : 0.0f) << t;
        ASSERT_EQ(second.samples[i], t < 150 ? 0.0f : wave(t)) << t;
    }
    // The first output streams until it loses the choice at 150, then announces a single value;
    // the second output does the reverse.
    EXPECT_EQ(first.states, (std::vector<CapturedState>{{0, 2}, {150, 1}}));
    EXPECT_EQ(second.states, (std::vector<CapturedState>{{0, 1}, {150, 2}}));
    EXPECT_FALSE(bench.IsAsleep(module));
}

TEST(SwitchOneToMany, StaticInputIsCopiedForOneBlockThenTheModuleSleeps)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Switch (1->Many)"), kTwoRouted);
    UPlug* choice = bench.Input(module, u"Choice");
    UPlug* in = bench.Input(module, u"Input");
    const BenchCapture& first = bench.Probe(module->plugs[2]);
    const BenchCapture& second = bench.Probe(module->plugs[3]);
    bench.SetVolts(in, 0, 4.0f);
    bench.SetValue(choice, 0, int32_t{0});
    bench.SetValue(choice, 250, int32_t{7}); // beyond the outputs: the last one
    bench.Run(700);

    EXPECT_FLOAT_EQ(first.samples[249], 0.4f);
    EXPECT_EQ(first.samples[250], 0.0f);
    EXPECT_EQ(first.samples[699], 0.0f);
    EXPECT_EQ(second.samples[249], 0.0f);
    EXPECT_FLOAT_EQ(second.samples[250], 0.4f);
    EXPECT_FLOAT_EQ(second.samples[699], 0.4f);
    // At 250 both outputs announce state 1: the first loses the choice and goes to zeros, and the
    // second now carries the static 4 V.
    EXPECT_EQ(first.states, (std::vector<CapturedState>{{0, 1}, {250, 1}}));
    EXPECT_EQ(second.states, (std::vector<CapturedState>{{0, 1}, {250, 1}}));
    EXPECT_EQ(bench.SleepTime(module), sleepSliceAfter(250));
}

TEST(Switches, PinTables)
{
    std::unique_ptr<ug_base> manyToOne(CreateModule(registeredType(u"Switch (Many->1)")));
    // Each table has one spare pin and no routed pins; the routed ones exist only as plug copies
    // in the patch document.
    EXPECT_EQ(describedPins(*manyToOne),
              (std::vector<PinRow>{{u"Choice", 0, DT_ENUM, u"0", u"{AUTO}", 0},
                                   {u"Output", 1, DT_VOLTS, u"", u"", 0},
                                   {u"Spare Input", 0, DT_VOLTS, u"", u"", 0x24C}}));
    std::unique_ptr<ug_base> oneToMany(CreateModule(registeredType(u"Switch (1->Many)")));
    EXPECT_EQ(describedPins(*oneToMany),
              (std::vector<PinRow>{{u"Choice", 0, DT_ENUM, u"0", u"{AUTO}", 0},
                                   {u"Input", 0, DT_VOLTS, u"0", u"", 0x200},
                                   {u"Spare Output", 1, DT_VOLTS, u"", u"", 0x4C}}));
    for (ug_base* module : {manyToOne.get(), oneToMany.get()})
        EXPECT_TRUE(module->flags & classic_flags::kSimdOverwritesBufferEnd);
}

} // namespace switches_test
