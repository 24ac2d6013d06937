/*
 * Checks the three controls on a module bench and in one full engine run. The tests cover where
 * the patchValue plug sits, the slider's described pins, how "Signal Out" moves for single values
 * and for host lines, and that the list and text entries send each value at its time. The bench
 * drives patchValue directly after cutting its parameter connection. Its probes record output
 * samples, state changes and sent values, which are compared with traced numbers.
 */
#include "engine/core/module_creation.h"
#include "modules/builtin/controls/control_modules.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/events/samp_block.h"
#include "engine/master/engine_driver.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;

struct PatchValuePlugCase
{
    const char16_t* id;
    int32_t patchValuePlug; // panel-side pins after it have no plug
    // plugCount is one more than patchValuePlug, because the panel-side pins after patchValue take
    // no plug.
    int32_t plugCount;
};

class ControlPlugs : public testing::TestWithParam<PatchValuePlugCase>
{
};

struct SliderMoveCase
{
    const char* name;
    int16_t appearance;
    int64_t time;    // of the value 7.5
    int32_t samples; // of the move
};

class SliderMove : public testing::TestWithParam<SliderMoveCase>
{
};

struct SliderLineCase
{
    const char* name;
    int16_t appearance;
    int32_t samples; // each line's move: the line's own, or the appearance's move when longer
};

class SliderLines : public testing::TestWithParam<SliderLineCase>
{
};

// The bench drives "patchValue" in place of the patch parameter that the container's parameter setter
// bound it to (here to no parameter).
UPlug* drivePatchValue(ModuleTestBench& bench, ug_base* module)
{
    // Only the patchValue input has a plug, so looking it up by name finds the input.
    UPlug* patchValue = module->FindPlugByName(u"patchValue");
    // Disconnecting leaves the bench input as the only source of values.
    patchValue->DisconnectAll();
    return bench.Input(patchValue);
}
} // namespace

TEST_P(ControlPlugs, PatchValueInputIsTheLastPlug)
{
    const PatchValuePlugCase& row = GetParam();
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(row.id));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(static_cast<int32_t>(module->plugs.size()), row.plugCount);
    UPlug* patchValue = module->FindPlugByName(u"patchValue");
    ASSERT_NE(patchValue, nullptr);
    EXPECT_EQ(patchValue->index, row.patchValuePlug);
    EXPECT_EQ(patchValue->direction, DIR_IN);
}

INSTANTIATE_TEST_SUITE_P(Controls, ControlPlugs,
                         testing::Values(PatchValuePlugCase{u"Slider", 12, 13},
                                         PatchValuePlugCase{u"List Entry", 9, 10},
                                         PatchValuePlugCase{u"Text Entry", 8, 9}),
                         [](const auto& info) { return testNameOf(info.param.id); });

TEST(Slider, DescribesItsPinsAfterTheControlPins)
{
    std::unique_ptr<ug_base> slider(CreateModule(registeredType(u"Slider")));
    const std::vector<PinRow> pins = describedPins(*slider);
    // The 15 pins describe only 13 plugs: 6 control pins, the slider's own 6, and 3 patchValue
    // pins, of which the last two are panel-side.
    ASSERT_EQ(pins.size(), 15u);
    // The last three rows carry the same flags as kPatchValueIn, kPatchValueOut and kHint.
    EXPECT_EQ(
        std::vector<PinRow>(pins.begin() + 6, pins.end()),
        (std::vector<PinRow>{
            {u"Signal Out", 1, DT_VOLTS, u"", u"", 0x2000000},
            {u"Lo Value", 0, DT_FLOAT, u"0", u"", 0x100},
            {u"Hi Value", 0, DT_FLOAT, u"10", u"", 0x100},
            {u"Appearance", 0, DT_ENUM, u"1",
             u"None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, "
             u"Small Knob, Small Button, Small Button (Toggle)",
             0x40000},
            {u"Show Readout", 0, DT_BOOL, u"1", u"", 0x40000},
            {u"Show Title On Panel", 0, DT_BOOL, u"1", u"", 0x40000},
            {u"patchValue", 0, DT_FLOAT, u"0", u"", 0x10100},
            {u"patchValue", 1, DT_FLOAT, u"", u"", 0x10500},
            {u"Hint", 1, DT_TEXT, u"", u"", 0x40500},
        }));
}

// At 48 kHz a value of 7.5 moves "Signal Out" linearly to 0.75: over trunc(48000) / 32 = 1500 samples
// for sliders and knobs, over 4 samples for the button kinds, and at once when it comes at time 0.
TEST_P(SliderMove, MovesLinearlyToTheValueThenHoldsAndSleeps)
{
    const SliderMoveCase& row = GetParam();
    ModuleTestBench bench(48000.0f);
    // Plug 9 is "Appearance", so its default selects the case's appearance.
    ug_base* slider = bench.AddModule(registeredType(u"Slider"),
                                      "<Plug Idx=\"9\" Default=\"" + std::to_string(row.appearance) + "\"/>");
    UPlug* patchValue = drivePatchValue(bench, slider);
    const BenchCapture& out = bench.Probe(slider, u"Signal Out");
    bench.SetValue(patchValue, row.time, 7.5f);
    const int64_t end = 4000;
    bench.Run(end);

    // The knob arrives at 2000 + 1500 - 1 = 3499 and the button at 2000 + 4 - 1 = 2003. A value at
    // time 0 arrives at 0 + 1 - 1 = 0.
    const int64_t arrival = row.time + row.samples - 1;
    for (int64_t t = 0; t < row.time; ++t)
        ASSERT_EQ(out.samples[static_cast<size_t>(t)], 0.0f) << t;
    // Sample k of the move reads 0.75 * k / samples. On the knob, k = 750 at t = 2749 reads 0.375.
    for (int32_t k = 1; k < row.samples; ++k)
    {
        const auto t = static_cast<size_t>(row.time + k - 1);
        ASSERT_NEAR(out.samples[t], 0.75f * static_cast<float>(k) / static_cast<float>(row.samples), 1e-5f)
            << t;
    }
    // The last sample of the move is exactly the target, and the output holds it after the module sleeps.
    for (int64_t t = arrival; t < end; ++t)
        ASSERT_EQ(out.samples[static_cast<size_t>(t)], 0.75f) << t;

    // A move reports state 2 where it starts and state 1 on arrival. A one-sample jump reports
    // only the arrival.
    const std::vector<CapturedState> expected = row.samples > 1
                                                    ? std::vector<CapturedState>{{row.time, 2}, {arrival, 1}}
                                                    : std::vector<CapturedState>{{arrival, 1}};
    EXPECT_EQ(out.states, expected);
    EXPECT_TRUE(bench.IsAsleep(slider));
    // The module sleeps after arriving, and no later than three blocks on, which leaves room for
    // the block it still writes while holding.
    EXPECT_GT(bench.SleepTime(slider), arrival);
    EXPECT_LE(bench.SleepTime(slider), arrival + 3 * kBlock);
}

INSTANTIATE_TEST_SUITE_P(Appearances, SliderMove,
                         testing::Values(SliderMoveCase{"Knob", ug_slider::kKnob, 2000, 1500},
                                         SliderMoveCase{"VertSlider", ug_slider::kVertSlider, 2000, 1500},
                                         SliderMoveCase{"SmallKnob", ug_slider::kSmallKnob, 2000, 1500},
                                         SliderMoveCase{"Button", ug_slider::kButton, 2000, 4},
                                         SliderMoveCase{"ButtonToggle", ug_slider::kButtonToggle, 2000, 4},
                                         SliderMoveCase{"PlainButton", ug_slider::kPlainButton, 2000, 4},
                                         SliderMoveCase{"SmallButton", ug_slider::kSmallButton, 2000, 4},
                                         SliderMoveCase{"KnobAtTimeZero", ug_slider::kKnob, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListEntry, SendsEveryValueItReceivesAlsoWhenUnchanged)
{
    ModuleTestBench bench;
    ug_base* list = bench.AddModule(registeredType(u"List Entry"));
    UPlug* patchValue = drivePatchValue(bench, list);
    const BenchCapture& out = bench.Probe(list, u"Choice");
    // The second value repeats the first, yet both must be sent.
    bench.SetValue(patchValue, 100, int32_t{2});
    bench.SetValue(patchValue, 300, int32_t{2});
    bench.SetValue(patchValue, 500, int32_t{5});
    bench.Run(1000);

    std::vector<std::pair<int64_t, int32_t>> sent;
    for (const CapturedValue& value : out.values)
        sent.emplace_back(value.time, value.As<int32_t>());
    EXPECT_EQ(sent, (std::vector<std::pair<int64_t, int32_t>>{{100, 2}, {300, 2}, {500, 5}}));
    EXPECT_TRUE(bench.IsAsleep(list));
}

TEST(TextEntry, PassesEachTextOnAtItsTime)
{
    ModuleTestBench bench;
    ug_base* entry = bench.AddModule(registeredType(u"Text Entry"));
    UPlug* patchValue = drivePatchValue(bench, entry);
    const BenchCapture& out = bench.Probe(entry, u"Text Out");
    bench.SetValue(patchValue, 100, u"gain");
    // An empty text followed by a longer one checks that copies are sent both when the text
    // shrinks and when it grows.
    bench.SetValue(patchValue, 300, u"");
    bench.SetValue(patchValue, 400, u"a longer text than before");
    bench.Run(600);

    std::vector<std::pair<int64_t, std::u16string>> sent;
    for (const CapturedValue& value : out.values)
        sent.emplace_back(value.time, std::u16string(reinterpret_cast<const char16_t*>(value.bytes.data()),
                                                     value.bytes.size() / sizeof(char16_t)));
    EXPECT_EQ(sent, (std::vector<std::pair<int64_t, std::u16string>>{
                        {100, u"gain"}, {300, u""}, {400, u"a longer text than before"}}));
    EXPECT_TRUE(bench.IsAsleep(entry));
}

// Through the engine: each control's "patchValue" (pin flag 0x10000) is bound to the patch parameter
// that names its module, and the parameter's value reaches the control's output at the start.
TEST(Controls, PatchParametersReachTheControlsTheyName)
{
    // Each Parameter's Module attribute names the Id of one control inside container 2. Its
    // patch-list gives the value: 3, "hello" and 7.5.
    const std::string patch = R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
 <Module Type="Container" Id="2" ExpandInline="0">
  <PatchManager><Parameters>
   <Parameter DataType="21" Handle="50" Module="10" ModuleParamId="0" Index="0"><patch-list>3</patch-list></Parameter>
   <Parameter DataType="30" Handle="51" Module="11" ModuleParamId="0" Index="1"><patch-list>hello</patch-list></Parameter>
   <Parameter DataType="22" Handle="52" Module="12" ModuleParamId="0" Index="2" RangeMinimum="0" RangeMaximum="10"><patch-list>7.5</patch-list></Parameter>
  </Parameters></PatchManager>
  <Modules>
   <Module Type="List Entry" Id="10"/>
   <Module Type="Text Entry" Id="11"/>
   <Module Type="Slider" Id="12"/>
  </Modules>
 </Module>
</Modules></Module></DSP></Document>)";
    EngineDriver driver(patch, {.sampleRate = 48000.0f, .maxBlockSize = 96});
    // One 96-sample block is enough, because the values arrive at the start.
    driver.ProcessBlock(96, {}, {});

    // Modules are found by handle, which here equals their Id.
    auto module = [&](int32_t handle)
    { return dynamic_cast<ug_base*>(driver.Master().FindByHandle(handle)); };
    ASSERT_NE(module(10), nullptr);
    ASSERT_NE(module(11), nullptr);
    ASSERT_NE(module(12), nullptr);
    // "Choice" is stored as int16_t, so the plug's value is read at that width.
    EXPECT_EQ(*static_cast<const int16_t*>(module(10)->FindPlugByName(u"Choice")->valuePointer), 3);
    EXPECT_EQ(*static_cast<const std::u16string*>(module(11)->FindPlugByName(u"Text Out")->valuePointer),
              u"hello");
    // A value of 7.5 at time 0 jumps to 0.75 on the first sample, with no 1500-sample move.
    EXPECT_EQ(module(12)->FindPlugByName(u"Signal Out")->SampleBlock()->samples[0], 0.75f);
}

// Host automation arrives as lines (UPlug::SendRamp): two lines of 32 samples, one after the other,
// from 100 to 2.0 and from 132 to 6.0. The output moves straight along each over the line's samples
// (or the appearance's move when that is longer), streams without a break from line to line, and
// announces its arrival only when no line followed for as long again.
TEST_P(SliderLines, FollowsLinesAndStreamsUntilTheyStop)
{
    const SliderLineCase& row = GetParam();
    ModuleTestBench bench(48000.0f);
    ug_base* slider = bench.AddModule(registeredType(u"Slider"),
                                      "<Plug Idx=\"9\" Default=\"" + std::to_string(row.appearance) + "\"/>");
    UPlug* patchValue = drivePatchValue(bench, slider);
    const BenchCapture& out = bench.Probe(slider, u"Signal Out");
    bench.At(100, [&](int64_t t) { patchValue->connections.front()->SendRamp(t, 2.0f, 32); });
    // The second line starts at 132, the sample right after the first line's 32 samples.
    bench.At(132, [&](int64_t t) { patchValue->connections.front()->SendRamp(t, 6.0f, 32); });
    const int64_t end = 5000;
    bench.Run(end);

    const auto at = [&](int64_t t) { return out.samples[static_cast<size_t>(t)]; };
    // The button arrives at 132 + 32 - 1 = 163 and the knob at 132 + 1500 - 1 = 1631.
    const int64_t secondArrival = 132 + row.samples - 1;
    // The second line starts from the value the first would have written on its first sample.
    const float reachedFirst = row.samples == 32 ? 0.2f : 0.2f * 33.0f / static_cast<float>(row.samples);
    // Along the first line, sample k reads 0.2 * k / samples. That is 0.2 at k = 32 for the button
    // and 0.2 * 32 / 1500 for the knob.
    for (int32_t k = 1; k <= 32; ++k)
        ASSERT_NEAR(at(100 + k - 1), 0.2f * static_cast<float>(k) / static_cast<float>(row.samples), 1e-5f)
            << k;
    for (int32_t k = 1; k < row.samples; ++k)
    {
        const float expected =
            reachedFirst + (0.6f - reachedFirst) * static_cast<float>(k) / static_cast<float>(row.samples);
        ASSERT_NEAR(at(132 + k - 1), expected, 1e-5f) << k;
    }
    for (int64_t t = secondArrival; t < end; ++t)
        ASSERT_EQ(at(t), 0.6f) << t;
    // A single streaming state at 100 covers both lines. The arrival comes one further move later:
    // 163 + 32 = 195 for the button and 1631 + 1500 = 3131 for the knob.
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{100, 2}, {secondArrival + row.samples, 1}}));
}

INSTANTIATE_TEST_SUITE_P(Appearances, SliderLines,
                         testing::Values(SliderLineCase{"Button", ug_slider::kButton, 32},
                                         SliderLineCase{"Knob", ug_slider::kKnob, 1500}),
                         [](const auto& info) { return std::string(info.param.name); });
