#include "modules/builtin/shapers/wave_shapers.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/plug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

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
