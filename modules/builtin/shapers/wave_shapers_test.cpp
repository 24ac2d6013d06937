#include "modules/builtin/shapers/wave_shapers.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/plug.h"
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
using CurveTable = ug_wave_shaper::CurveTable;

// The table's output in volts for an input in volts.
float shapeVolts(const CurveTable& table, float volts)
{
    return 10.0f * ug_wave_shaper::Lookup(table, volts * 0.1f);
}

CurveTable pointsCurve(std::u16string_view shape)
{
    CurveTable table;
    table.fill(std::nanf("")); // every entry must be written
    ug_wave_shaper().BuildCurveTable(shape, table);
    return table;
}

CurveTable formulaCurve(std::u16string_view formula)
{
    CurveTable table;
    table.fill(std::nanf(""));
    ug_wave_shaper2().BuildCurveTable(formula, table);
    return table;
}

constexpr std::u16string_view kDefaultPoints = u"(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,"
                                               u"0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)(4.0,4.0)(5.0,"
                                               u"5.0)";

void expectEveryEntryFinite(const CurveTable& table)
{
    for (size_t i = 0; i < table.size(); ++i)
        ASSERT_TRUE(std::isfinite(table[i])) << "entry " << i;
}

TEST(WaveShaper, DefaultCurveIsCloseToTheIdentityAndClampsOutsideFiveVolts)
{
    const CurveTable table = pointsCurve(kDefaultPoints);
    expectEveryEntryFinite(table);
    for (float volts = -5.0f; volts <= 5.0f; volts += 0.25f)
        EXPECT_NEAR(shapeVolts(table, volts), volts, 0.02f) << volts;
    EXPECT_NEAR(shapeVolts(table, 3.0f), 3.0f, 0.02f);
    EXPECT_EQ(shapeVolts(table, 7.0f), 10.0f * table[512]);
    EXPECT_NEAR(shapeVolts(table, 7.0f), 5.0f, 0.02f);
    EXPECT_EQ(shapeVolts(table, -9.0f), 10.0f * table[0]);
    EXPECT_NEAR(shapeVolts(table, -9.0f), -5.0f, 1e-5f);
    EXPECT_EQ(ug_wave_shaper::Lookup(table, std::nanf("")), table[0]);
}

// At most eleven points are used; entries past the last point hold its value; text that is not a
// point leaves nothing unwritten and reads nothing past its end.
TEST(WaveShaper, PointTextsOfAnyFormFillTheWholeTable)
{
    const CurveTable three = pointsCurve(u"(-5,0)(0,0)(0,4)");
    expectEveryEntryFinite(three);
    EXPECT_NEAR(shapeVolts(three, -2.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(shapeVolts(three, 3.0f), 4.0f, 1e-5f); // past the last point: its value

    std::u16string many(kDefaultPoints);
    many += u"(5,-5)(6,-5)(7,-5)";
    const CurveTable twelve = pointsCurve(many);
    EXPECT_EQ(twelve, pointsCurve(kDefaultPoints));

    for (const char16_t* text : {u"", u"(", u"(((", u")", u"(1,", u"(1,2", u",)", u"(,)", u"(a,b)(c,d)",
                                 u"(5,5)(-5,-5)", u"(1e308,1e308)(1e309,-1e309)(nan,inf)", u"(-5,1)(-5,2)"})
    {
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
        expectEveryEntryFinite(pointsCurve(text));
    }
}

TEST(WaveShaper2, FormulaCurves)
{
    const CurveTable identity = formulaCurve(u"x");
    for (float volts = -5.0f; volts <= 5.0f; volts += 0.3f)
        EXPECT_NEAR(shapeVolts(identity, volts), volts, 1e-4f) << volts;

    const CurveTable twice = formulaCurve(u"y = 2*x");
    EXPECT_NEAR(shapeVolts(twice, 1.5f), 3.0f, 1e-4f);
    EXPECT_NEAR(shapeVolts(twice, -2.0f), -4.0f, 1e-4f);

    const CurveTable reciprocal = formulaCurve(u"1/x");
    EXPECT_EQ(reciprocal[256], 0.0f); // x = 0: division by zero
    EXPECT_NEAR(reciprocal[0], -0.02f, 1e-6f);

    const CurveTable failing = formulaCurve(u"foo(x)");
    for (size_t i = 0; i < failing.size(); ++i)
        ASSERT_EQ(failing[i], 0.0f) << i;
    const CurveTable undefined = formulaCurve(u"log(x) + exp(1000)");
    expectEveryEntryFinite(undefined);
    EXPECT_EQ(undefined[400], 0.0f);

    const CurveTable defaultCurve = formulaCurve(u"5 * sin(x/PI)");
    EXPECT_NEAR(shapeVolts(defaultCurve, 2.0f), 5.0f * std::sin(2.0 / 3.141592653589793), 1e-3f);
}

// A wave shaper on a bench, its "Signal In" and "shape" driven by the test.
struct ShaperBench
{
    explicit ShaperBench(const char16_t* id)
        : shaper(bench.AddModule(registeredType(id))), signal(bench.Input(shaper, u"Signal In")),
          shape(shaper->FindPlugByName(u"shape")), out(bench.Probe(shaper, u"Signal Out"))
    {
        shape->DisconnectAll();
        bench.Input(shape);
    }
    bool LastSampleIs(float expected) const
    {
        return !out.samples.empty() && std::fabs(out.samples.back() - expected) < 1e-5f;
    }

    ModuleTestBench bench;
    ug_base* shaper;
    UPlug* signal;
    UPlug* shape;
    const BenchCapture& out;
};

// A static input is shaped once for a block and the module sleeps; a new "shape" text rebuilds the
// curve on the worker thread, and once it is taken over the new output value is announced.
TEST(WaveShaper2, ShapePinRebuildsTheCurveWhileRunning)
{
    ShaperBench b(u"WaveShaper2");
    ModuleTestBench& bench = b.bench;
    bench.SetValue(b.shape, 0, std::u16string_view(u"x"));
    bench.SetVolts(b.signal, 0, 2.0f);
    ASSERT_TRUE(bench.RunUntil([&] { return b.LastSampleIs(0.2f); }));
    bench.Run(400);
    EXPECT_TRUE(bench.IsAsleep(b.shaper));

    bench.SetValue(b.shape, bench.Clock(), std::u16string_view(u"X*2 + 1"));
    ASSERT_TRUE(bench.RunUntil([&] { return b.LastSampleIs(0.5f); })); // 2 V * 2 + 1
    bench.Run(400);
    EXPECT_TRUE(bench.IsAsleep(b.shaper));
    EXPECT_TRUE(b.LastSampleIs(0.5f));

    const int64_t streaming = bench.Clock();
    bench.SetStream(b.signal, streaming, [](int64_t t) { return t % 2 ? 0.1f : -0.1f; });
    bench.Run(200);
    EXPECT_NEAR(b.out.samples[static_cast<size_t>(streaming + 100)], -0.1f, 1e-5f); // -1 V * 2 + 1
    EXPECT_NEAR(b.out.samples[static_cast<size_t>(streaming + 101)], 0.3f, 1e-5f);
}

// Texts that arrive while a build is under way are built in turn; the last one wins.
TEST(WaveShaper, TextsArrivingDuringABuildEndWithTheLastOne)
{
    ShaperBench b(u"WaveShaper");
    b.bench.SetVolts(b.signal, 0, 3.0f);
    for (int32_t i = 0; i < 5; ++i) // flat curves at 1, 2, 3, 4 and 4.5 V, one per sample
    {
        const std::u16string level = i < 4 ? std::u16string(1, static_cast<char16_t>(u'1' + i)) : u"4.5";
        b.bench.SetValue(b.shape, i, std::u16string_view(u"(-5," + level + u")(5," + level + u")"));
    }
    ASSERT_TRUE(b.bench.RunUntil([&] { return b.LastSampleIs(0.45f); }));
    b.bench.Run(400);
    EXPECT_TRUE(b.bench.IsAsleep(b.shaper));
    EXPECT_TRUE(b.LastSampleIs(0.45f));
}

// A patch whose only output is a shaper of a fixed input, its "shape" bound to a text parameter.
std::string shaperPatch(std::string_view type, std::string_view shape, std::string_view inputVolts)
{
    return R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
 <Module Type="Container" Id="2" ExpandInline="0">
  <PatchManager><Parameters>
   <Parameter DataType="30" Handle="50" Module="10" ModuleParamId="0" Index="0"><patch-list>)" +
           std::string(shape) + R"(</patch-list></Parameter>
  </Parameters></PatchManager>
  <Plugs><Plug Direction="1" Datatype="5"/></Plugs>
  <Modules>
   <Module Type="IO Mod" Id="3"><Plugs><Plug Direction="0" Datatype="5" TiedTo="2" TiedToPinIdx="3"/></Plugs></Module>
   <Module Type=")" +
           std::string(type) + R"(" Id="10"><Plugs><Plug Idx="0" Default=")" + std::string(inputVolts) +
           R"("/></Plugs></Module>
  </Modules>
  <Lines><Line From="10" FromPin="1" To="3" ToPin="0"/></Lines>
 </Module>
</Modules></Module></DSP></Document>)";
}

struct EngineShaperCase
{
    const char* type;
    const char* shape;
    const char* input; // volts
    float expected;    // output sample
};

// Through the engine, the parameter's curve shapes the signal from the first sample on and in
// every later block (its value arrives at time 0 just after the pin's own empty text). The
// expected samples are the table entries computed from each curve's formula around the input, and
// the interpolation between them.
TEST(WaveShapers, ParameterCurveShapesEveryBlockFromTheFirstSample)
{
    // "WaveShaper2", x^2/5 at 3.3 V: entries 424 and 425 (x = 3.28125 and 3.30078125 V), then the
    // interpolation at 512 x 0.83 = 424.96.
    const double x0 = 424 * 0.01953125 - 5.0;
    const double x1 = 425 * 0.01953125 - 5.0;
    const auto e0 = static_cast<float>(x0 * x0 / 5.0 * 0.1);
    const auto e1 = static_cast<float>(x1 * x1 / 5.0 * 0.1);
    const float position = (0.33f + 0.5f) * 512.0f;
    const float squared = e0 + (position - 424.0f) * (e1 - e0);
    // "WaveShaper", two points (-5,5)(5,-5): entry i = 0.5 - 0.1 x i x 10/(5.12 x 100) for i < 512.
    // At -2 V the position is 0.3 x 512 = 153.6.
    const float inverted = 0.5f - 0.1f * 10.0f * 153.6f / 512.0f;
    const std::vector<EngineShaperCase> cases = {
        {"WaveShaper2", "x*x/5", "3.3", squared},
        {"WaveShaper", "(-5,5)(5,-5)", "-2", inverted},
    };
    for (const EngineShaperCase& row : cases)
    {
        SCOPED_TRACE(row.type);
        EngineDriver driver(shaperPatch(row.type, row.shape, row.input),
                            {.sampleRate = 48000.0f, .maxBlockSize = 64});
        ASSERT_EQ(driver.OutputCount(), 1);
        const std::vector<int32_t> blocks = {64, 17, 64, 3};
        const auto outputs = driver.Render({std::vector<float>(48000, 0.0f)}, blocks);
        ASSERT_EQ(outputs.size(), 1u);
        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_NEAR(outputs[0][i], row.expected, 2e-6f) << "sample " << i;
    }
}

// Rendering offline, a curve text that arrives while playing is built before the sample it arrives
// at is shaped: renders switch curves on that sample and are bit-identical.
TEST(WaveShapers, OfflineRenderSwitchesCurvesOnTheSampleOfTheNewText)
{
    const std::u16string_view doubled = u"2*x";
    std::vector<std::vector<float>> renders;
    for (int32_t run = 0; run < 3; ++run)
    {
        EngineDriver driver(shaperPatch("WaveShaper2", "x", "3"),
                            {.sampleRate = 48000.0f, .maxBlockSize = 64, .offline = true});
        auto* shaper = dynamic_cast<ug_base*>(driver.Master().FindByHandle(10));
        ASSERT_NE(shaper, nullptr);
        ug_base::QueuePinEvent(shaper, 1000, 3, DT_TEXT, doubled.data(),
                               static_cast<int32_t>(doubled.size() * sizeof(char16_t)));
        const std::vector<int32_t> blocks = {64, 17, 64, 3};
        renders.push_back(driver.Render({std::vector<float>(4000, 0.0f)}, blocks).at(0));
    }
    for (size_t i = 0; i < renders[0].size(); ++i)
        ASSERT_NEAR(renders[0][i], i < 1000 ? 0.3f : 0.6f, 2e-6f) << "sample " << i;
    EXPECT_EQ(renders[1], renders[0]);
    EXPECT_EQ(renders[2], renders[0]);
}

// The curve of a text is the same whenever the text arrives: in the patch from the start, or while
// playing after another. An empty text stands for the pin's default curve (a pin that no parameter
// drives gets one at time 0).
TEST(WaveShapers, ATextGivesTheSameCurveAtTheStartAndWhilePlaying)
{
    struct TextCase
    {
        const char* type;
        std::u16string_view text;
    };
    const std::vector<TextCase> cases = {
        {"WaveShaper", u""},
        {"WaveShaper2", u""},
        {"WaveShaper", u"(-5,5)(5,-5)"},
        {"WaveShaper2", u"x*x/5"},
    };
    constexpr int64_t kArrival = 1000;
    const std::vector<int32_t> blocks = {64, 17, 64, 3};
    for (const TextCase& row : cases)
    {
        SCOPED_TRACE(std::string(row.type) + " \"" + std::string(row.text.begin(), row.text.end()) + "\"");
        const std::string text(row.text.begin(), row.text.end());
        EngineDriver fromStart(shaperPatch(row.type, text, "-2"),
                               {.sampleRate = 48000.0f, .maxBlockSize = 64});
        const std::vector<float> started = fromStart.Render({std::vector<float>(2000, 0.0f)}, blocks).at(0);

        // Another curve first (the formula 1, or one flat point list at 1 V), then the text.
        EngineDriver playing(
            shaperPatch(row.type, std::string_view(row.type) == "WaveShaper" ? "(-5,1)(5,1)" : "1", "-2"),
            {.sampleRate = 48000.0f, .maxBlockSize = 64, .offline = true});
        auto* shaper = dynamic_cast<ug_base*>(playing.Master().FindByHandle(10));
        ASSERT_NE(shaper, nullptr);
        ug_base::QueuePinEvent(shaper, kArrival, 3, DT_TEXT, row.text.data(),
                               static_cast<int32_t>(row.text.size() * sizeof(char16_t)));
        const std::vector<float> arrived = playing.Render({std::vector<float>(2000, 0.0f)}, blocks).at(0);
        ASSERT_NEAR(arrived[kArrival - 1], 0.1f, 1e-6f);
        for (size_t i = kArrival; i < arrived.size(); ++i)
            ASSERT_EQ(arrived[i], started[i]) << "sample " << i;
        if (row.text.empty())
        {
            // The default curves at -2 V: the identity, and 5 sin(x / pi).
            const float expected =
                std::string_view(row.type) == "WaveShaper" ? -0.2f : 0.5f * std::sin(-2.0f / 3.14159265f);
            EXPECT_NEAR(started[0], expected, 2e-3f);
        }
    }
}

TEST(WaveShaper, PinsAsDescribed)
{
    for (const char16_t* id : {u"WaveShaper", u"WaveShaper2"})
    {
        std::unique_ptr<ug_base> module(registeredType(id).CreateRoutine()());
        ASSERT_NE(module, nullptr);
        const std::vector<PinRow> pins = describedPins(*module);
        ASSERT_EQ(pins.size(), 4u);
        EXPECT_EQ(pins[0], (PinRow{u"Signal In", 0, 5, u"0", u"", 1}));
        EXPECT_EQ(pins[1], (PinRow{u"Signal Out", 1, 5, u"", u"", 0}));
        EXPECT_EQ(pins[2], (PinRow{u"Ignore Program Change", 0, 4, u"0", u"", 0x40100}));
        EXPECT_EQ(pins[3].name, u"shape");
        EXPECT_EQ(pins[3].flags, 0x8500);
    }
}
} // namespace
