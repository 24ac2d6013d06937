#include "packs/shapers/dsp/waveshaper.h"

#include "packs/shapers/factory/testing/shaper_test_support.h"
#include "packs/shapers/shapes/shape_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kShape = 0;
constexpr int32_t kIn1 = 1;
constexpr int32_t kIn2 = 2;
constexpr int32_t kInterpolation = 3;
constexpr int32_t kOut1 = 4;
constexpr int32_t kOut2 = 5;
constexpr int32_t kBlock = 64;

const std::vector<SdkTestHost::Pin> kPins = {
    {kShape, vexa::MP_IN, vexa::MP_DT_TEXT},  {kIn1, vexa::MP_IN, vexa::MP_DT_AUDIO},
    {kIn2, vexa::MP_IN, vexa::MP_DT_AUDIO},   {kInterpolation, vexa::MP_IN, vexa::MP_DT_ENUM},
    {kOut1, vexa::MP_OUT, vexa::MP_DT_AUDIO}, {kOut2, vexa::MP_OUT, vexa::MP_DT_AUDIO},
};

struct Waveshaper
{
    SdkTestHost host{packFactoryUnknown(), u"KV_Waveshaper", kPins, kBlock};

    KV_Waveshaper& module() { return *dynamic_cast<KV_Waveshaper*>(host.module()); }

    // Output voltages of channel 1 for input voltages (at most one block), channel 2 carrying the same.
    std::vector<float> run(const std::vector<float>& volts)
    {
        for (size_t n = 0; n < volts.size(); ++n)
            host.input(kIn1)[n] = host.input(kIn2)[n] = volts[n] / 10.0f;
        host.runBlock(static_cast<int32_t>(volts.size()));
        std::vector<float> out;
        for (size_t n = 0; n < volts.size(); ++n)
        {
            EXPECT_EQ(host.output(kOut1)[n], host.output(kOut2)[n]) << "sample " << n;
            out.push_back(host.output(kOut1)[n] * 10.0f);
        }
        return out;
    }

    // Starts with both inputs streaming, the shape and the mode.
    void start(const std::u16string& shape, int32_t mode)
    {
        host.sendStreaming(kIn1, true);
        host.sendStreaming(kIn2, true);
        host.sendText(kShape, shape);
        host.sendInt(kInterpolation, mode);
    }
};
} // namespace

TEST(Waveshaper, DefaultShapeGivesTheInputWithinFiveVoltsAndHoldsTheEndsBeyond)
{
    const std::vector<float> volts = {-7, -5,     -4.5f, -2,     -0.01f, 0,    1.234f,
                                      3,  4.999f, 5,     5.001f, 1e9f,   -1e9f};
    for (int32_t mode = 0; mode <= 3; ++mode)
    {
        Waveshaper w;
        w.start(u"(-5,-5)(5,5)", mode);
        const auto out = w.run(volts);
        for (size_t n = 0; n < volts.size(); ++n)
            EXPECT_NEAR(out[n], std::clamp(volts[n], -5.0f, 5.0f), 1e-5f)
                << "mode " << mode << " input " << volts[n];
    }
}

TEST(Waveshaper, OutputsAreZeroBeforeAnyShapeAndAfterAnInvalidOne)
{
    Waveshaper w;
    w.host.sendStreaming(kIn1, true);
    w.host.sendStreaming(kIn2, true);
    for (float v : w.run({-5, -1, 2, 5}))
        EXPECT_EQ(v, 0.0f);

    w.host.sendText(kShape, u"(-5,3)(5,3)");
    for (float v : w.run({-5, -1, 2, 5}))
        EXPECT_NEAR(v, 3.0f, 1e-5f);

    w.host.sendText(kShape, u"(-5,3)(5,3");
    for (float v : w.run({-5, -1, 2, 5}))
        EXPECT_EQ(v, 0.0f);
    // A mode change with no valid shape changes nothing.
    w.host.sendInt(kInterpolation, 1);
    for (float v : w.run({-5, -1, 2, 5}))
        EXPECT_EQ(v, 0.0f);
}

TEST(Waveshaper, KnownShapesInEachInterpolation)
{
    // (-5,-5)(0,5)(5,-5): a tent in Linear, a parabola in Lagrange; Spline's first segment is
    // 5 (-1 + 4t - 2t^2) with t = (x + 5) / 5 and its last 5 (1 - 2t^2) with t = x / 5.
    const std::function<float(float)> expected[] = {
        [](float x) { return 5 - 2 * std::abs(x); },
        [](float x)
        {
            const float t = x < 0 ? (x + 5) / 5 : x / 5;
            return x < 0 ? 5 * (-1 + 4 * t - 2 * t * t) : 5 * (1 - 2 * t * t);
        },
        [](float x) { return 5 - 0.4f * x * x; },
        [](float x) { return 5 - 0.4f * x * x; }, // "UNSUPPORTED" works as Lagrange
    };
    const std::vector<float> volts = {-5, -4, -2.5f, -1, -0.2f, 0, 0.7f, 1.5f, 3, 4.5f, 5};
    for (int32_t mode = 0; mode <= 3; ++mode)
    {
        Waveshaper w;
        w.start(u"(-5,-5)(0,5)(5,-5)", mode);
        const auto out = w.run(volts);
        // The middle node sits at entry 2047, half an entry left of 0 V: 5 mV at most.
        for (size_t n = 0; n < volts.size(); ++n)
            EXPECT_NEAR(out[n], expected[mode](volts[n]), 0.005f) << "mode " << mode << " input " << volts[n];
    }
}

namespace
{
// The table buildTable makes for a shape text in a mode.
std::vector<float> builtTable(const std::u16string& shape, int32_t mode)
{
    ShapeNodes nodes{};
    const int32_t count = parseTableShape(shape, nodes);
    std::vector<float> table(kShapeTableSize, 0.0f);
    buildTable(nodes.data(), count, mode, table.data());
    return table;
}

std::vector<float> tableOf(Waveshaper& w)
{
    return {w.module().table(), w.module().table() + kShapeTableSize};
}
} // namespace

TEST(Waveshaper, TheTableFollowsTheShapeAndTheModeItWorksAs)
{
    const std::u16string shape = u"(-5,-5)(-2,4)(1,-3)(5,5)";
    const std::vector<float> lagrange = builtTable(shape, kInterpolationLagrange);
    const std::vector<float> spline = builtTable(shape, kInterpolationSpline);
    ASSERT_NE(lagrange, spline);
    Waveshaper w;
    w.start(shape, 2);
    w.run({0});
    EXPECT_EQ(tableOf(w), lagrange);
    const float* lagrangeTable = w.module().table();
    const auto sendMode = [&](int32_t mode)
    {
        w.host.sendInt(kInterpolation, mode);
        w.run({0});
    };

    // 3 and above work as 2.
    for (int32_t mode : {3, 2, 7})
    {
        sendMode(mode);
        EXPECT_EQ(w.module().table(), lagrangeTable) << "mode " << mode;
    }
    sendMode(1);
    EXPECT_EQ(tableOf(w), spline);
    sendMode(3);
    EXPECT_EQ(tableOf(w), lagrange);

    // A new shape takes its own.
    w.host.sendText(kShape, u"(-5,5)(5,-5)");
    w.run({0});
    EXPECT_EQ(tableOf(w), builtTable(u"(-5,5)(5,-5)", kInterpolationLagrange));
}

#ifdef TS_COUNTS_TABLE_BUILDS
namespace
{
// Every curve table built in this program: the build links buildTable through this counter.
int g_tableBuilds = 0;
} // namespace

extern "C" void __real__Z10buildTablePK9ShapeNodeiiPfRK17TableBuildOptions(const ShapeNode* nodes,
                                                                           int32_t count, int32_t mode,
                                                                           float* table,
                                                                           const TableBuildOptions& options);
extern "C" void __wrap__Z10buildTablePK9ShapeNodeiiPfRK17TableBuildOptions(const ShapeNode* nodes,
                                                                           int32_t count, int32_t mode,
                                                                           float* table,
                                                                           const TableBuildOptions& options)
{
    ++g_tableBuilds;
    __real__Z10buildTablePK9ShapeNodeiiPfRK17TableBuildOptions(nodes, count, mode, table, options);
}

// The engine offers a part the values queued for its time 0 before the first block, on the building
// thread, every pin's in the order queued: a shaper builds its start shape's table then, and its first
// block, which takes the same shape again, finds it and builds nothing on the audio thread.
TEST(Waveshaper, AStartShapeOfferedBeforeTheFirstBlockIsBuiltThenAndTheFirstBlockBuildsNothing)
{
    // A curve of this test alone: no table of it is kept from another.
    const std::u16string shape = u"(-5,-5)(-1.25,3.75)(2.5,-0.75)(5,5)";
    const int32_t mode = kInterpolationLinear;
    Waveshaper w;
    vexa::IMpStartValues& part = w.module();
    const int before = g_tableBuilds;
    part.prepareStartValue(kInterpolation, sizeof mode, &mode);
    part.prepareStartValue(kShape, static_cast<int32_t>(shape.size() * sizeof(char16_t)), shape.data());
    EXPECT_EQ(g_tableBuilds, before + 1);

    w.start(shape, mode);
    w.run({0});
    EXPECT_EQ(g_tableBuilds, before + 1);
    EXPECT_EQ(tableOf(w), builtTable(shape, mode));
}

// A host automating "Interpolation" moves it every few samples: a shaper takes a new table only when
// the curve it gives differs, and a shape and a mode arriving together take one.
TEST(Waveshaper, AModeChangeBuildsATableOnlyWhenTheCurveDiffers)
{
    struct Case
    {
        const char* what;
        std::u16string shape;
        std::vector<int32_t> modes;
        int expectedBuilds;
    };
    // Shapes of this test alone: no table of them is kept from another.
    const Case cases[] = {
        {"two nodes are a straight line in every mode", u"(-5,1.125)(5,-2.375)", {1, 2, 0, 2, 1}, 0},
        {"three nodes differ in each mode", u"(-5,1.375)(0.625,-2.5)(5,4.25)", {1, 2}, 2},
        {"modes beyond Lagrange work as Lagrange", u"(-5,2.125)(1.875,-3.5)(5,0.25)", {2, 3, 9}, 1},
    };
    for (const Case& c : cases)
    {
        Waveshaper w;
        w.start(c.shape, kInterpolationLinear);
        w.run({0});
        std::vector<std::vector<float>> tables;
        const int before = g_tableBuilds;
        for (int32_t mode : c.modes)
        {
            w.host.sendInt(kInterpolation, mode);
            w.run({0});
            tables.push_back(tableOf(w));
        }
        EXPECT_EQ(g_tableBuilds - before, c.expectedBuilds) << c.what;
        for (size_t i = 0; i < c.modes.size(); ++i)
            EXPECT_EQ(tables[i], builtTable(c.shape, std::min(c.modes[i], int32_t{kInterpolationLagrange})))
                << c.what << ", mode " << c.modes[i];
    }

    Waveshaper w;
    const std::u16string shape = u"(-5,0.375)(-1.5,3.625)(5,-4.125)";
    const int before = g_tableBuilds;
    w.start(shape, kInterpolationSpline);
    w.run({0});
    EXPECT_EQ(g_tableBuilds - before, 1) << "a shape and a mode arriving together";
}

// A list moved back and forth, as a host's automation may move "Interpolation" on every point: each
// shaper builds its curve once in each mode it takes, whatever the other shapers build in between.
TEST(Waveshaper, AModeMovedBackAndForthBuildsEachTableOnce)
{
    // Shapes of this test alone: no table of them is kept from another.
    const std::u16string shapes[] = {u"(-5,2.75)(0.125,-1.5)(5,3.875)", u"(-5,-2.625)(-0.375,4.5)(5,1.25)",
                                     u"(-5,0.875)(1.625,-3.75)(5,2.5)"};
    std::vector<std::unique_ptr<Waveshaper>> shapers;
    for (const std::u16string& shape : shapes)
    {
        shapers.push_back(std::make_unique<Waveshaper>());
        shapers.back()->start(shape, kInterpolationSpline);
        shapers.back()->run({0});
    }
    const int32_t modes[] = {kInterpolationLagrange, kInterpolationSpline, kInterpolationLagrange,
                             kInterpolationSpline, kInterpolationLagrange};
    std::vector<std::vector<float>> tables;
    const int before = g_tableBuilds;
    for (const int32_t mode : modes)
        for (const auto& shaper : shapers)
        {
            shaper->host.sendInt(kInterpolation, mode);
            shaper->run({0});
            tables.push_back(tableOf(*shaper));
        }
    EXPECT_EQ(g_tableBuilds - before, static_cast<int>(std::size(shapes)));
    for (size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(tables[i], builtTable(shapes[i % std::size(shapes)], modes[i / std::size(shapes)]))
            << "change " << i;
}
#endif

TEST(Waveshaper, ShapersOfOneCurveReadOneTable)
{
    // The curve is the process's: shapers holding it own no copy, and none changes it for another.
    const std::u16string shape = u"(-5,-4)(0,1)(5,3)";
    Waveshaper a;
    Waveshaper b;
    a.start(shape, 1);
    b.start(shape, 1);
    a.run({0});
    b.run({0});
    EXPECT_EQ(a.module().table(), b.module().table());
    a.host.sendText(kShape, u"(-5,5)(5,-5)");
    a.run({0});
    EXPECT_NE(a.module().table(), b.module().table());
    EXPECT_EQ(tableOf(b), builtTable(shape, kInterpolationSpline));
}

TEST(Waveshaper, InputsAtTheEndsReadTheEndEntries)
{
    Waveshaper w;
    w.start(u"(-5,-3)(0,0)(5,4)", 1);
    w.run({0});
    const float* table = w.module().table();
    EXPECT_FLOAT_EQ(table[0], -0.6f);
    EXPECT_FLOAT_EQ(table[4095], 0.8f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> inputs = {0.5f, -0.5f, std::nextafter(0.5f, 1.0f), std::nextafter(-0.5f, -1.0f),
                                       nan};
    std::copy(inputs.begin(), inputs.end(), w.host.input(kIn1));
    w.host.runBlock(static_cast<int32_t>(inputs.size()));
    const float* out = w.host.output(kOut1);
    EXPECT_EQ(out[0], 0.5f * table[4095]);
    EXPECT_EQ(out[1], 0.5f * table[0]);
    EXPECT_EQ(out[2], 0.5f * table[4095]);
    EXPECT_EQ(out[3], 0.5f * table[0]);
    // Not a number reads no table position: it gives the low end.
    EXPECT_EQ(out[4], 0.5f * table[0]);
}

TEST(Waveshaper, OutputStreamStatesFollowTheInputs)
{
    Waveshaper w;
    w.host.sendText(kShape, u"(-5,-5)(5,5)");
    w.host.sendStreaming(kIn1, true);
    w.host.runBlock();
    EXPECT_EQ(announcedAt(w.host, kOut1, 0), true);
    EXPECT_EQ(announcedAt(w.host, kOut2, 0), false);

    w.host.sendStreaming(kIn1, false, 10);
    w.host.sendStreaming(kIn2, true, 20);
    w.host.runBlock();
    EXPECT_EQ(announcedAt(w.host, kOut1, kBlock + 10), false);
    EXPECT_EQ(announcedAt(w.host, kOut2, kBlock + 10), false);
    EXPECT_EQ(announcedAt(w.host, kOut1, kBlock + 20), false);
    EXPECT_EQ(announcedAt(w.host, kOut2, kBlock + 20), true);

    w.host.sendStreaming(kIn1, true, 5);
    w.host.runBlock();
    EXPECT_EQ(announcedAt(w.host, kOut1, 2 * kBlock + 5), true);
    EXPECT_EQ(announcedAt(w.host, kOut2, 2 * kBlock + 5), true);
    // Nothing is announced at positions without input changes.
    for (const auto& record : w.host.streaming)
        EXPECT_TRUE(record.time == 0 || record.time == kBlock + 10 || record.time == kBlock + 20 ||
                    record.time == 2 * kBlock + 5)
            << record.time;
}

TEST(Waveshaper, StaticInputsGiveAConstantOutputAndSleepUntilAChange)
{
    Waveshaper w;
    w.host.sendText(kShape, u"(-5,-5)(5,5)");
    w.host.sendStreaming(kIn1, false);
    w.host.sendStreaming(kIn2, false);
    w.host.fillInput(kIn1, 0.2f);
    w.host.fillInput(kIn2, -0.1f);

    int32_t blocksRun = 0;
    for (int32_t block = 0; block < 6; ++block)
    {
        if (!w.host.runBlock())
            continue;
        ++blocksRun;
        for (int32_t n = 0; n < kBlock; ++n)
        {
            ASSERT_NEAR(w.host.output(kOut1)[n], 0.2f, 1e-6f);
            ASSERT_NEAR(w.host.output(kOut2)[n], -0.1f, 1e-6f);
        }
    }
    EXPECT_TRUE(w.host.isAsleep());
    EXPECT_EQ(w.host.sleepRequests, 1);
    EXPECT_GE(blocksRun, 1);
    EXPECT_LE(blocksRun, 3);
    EXPECT_EQ(announcedAt(w.host, kOut1, 0), false);

    // A new shape wakes it; it writes the new constant and sleeps again.
    w.host.sendText(kShape, u"(-5,5)(5,-5)");
    EXPECT_TRUE(w.host.runBlock());
    for (int32_t n = 0; n < kBlock; ++n)
        ASSERT_NEAR(w.host.output(kOut1)[n], -0.2f, 1e-6f);
    for (int32_t block = 0; block < 4; ++block)
        w.host.runBlock();
    EXPECT_TRUE(w.host.isAsleep());
    EXPECT_EQ(w.host.sleepRequests, 2);
}

TEST(Waveshaper, StreamingInputsKeepItAwake)
{
    Waveshaper w;
    w.start(u"(-5,-5)(5,5)", 0);
    for (int32_t block = 0; block < 8; ++block)
    {
        for (int32_t n = 0; n < kBlock; ++n)
            w.host.input(kIn1)[n] = static_cast<float>(block * kBlock + n) / 1000.0f - 0.25f;
        ASSERT_TRUE(w.host.runBlock());
        EXPECT_NEAR(w.host.output(kOut1)[kBlock - 1], w.host.input(kIn1)[kBlock - 1], 1e-6f);
    }
    EXPECT_EQ(w.host.sleepRequests, 0);
}

TEST(Waveshaper, AHeldChannelBesideAStreamingOneHoldsItsValueUntilItStreams)
{
    Waveshaper w;
    w.host.sendText(kShape, u"(-5,-5)(5,5)");
    w.host.sendStreaming(kIn1, true);
    w.host.sendStreaming(kIn2, false);
    const auto ramp = [](int32_t block, int32_t n)
    { return static_cast<float>(block * kBlock + n) / 500.0f - 0.4f; };
    const auto fill = [&](int32_t block, int32_t pin, bool held)
    {
        for (int32_t n = 0; n < kBlock; ++n)
            w.host.input(pin)[n] = held ? 0.3f : ramp(block, n);
    };
    fill(0, kIn1, false);
    fill(0, kIn2, true);
    ASSERT_TRUE(w.host.runBlock());
    for (int32_t n = 0; n < kBlock; ++n)
    {
        ASSERT_NEAR(w.host.output(kOut1)[n], ramp(0, n), 1e-6f) << n;
        ASSERT_NEAR(w.host.output(kOut2)[n], 0.3f, 1e-6f) << n;
    }

    // The second channel starts streaming inside the next block; from there both follow their inputs.
    constexpr int32_t kSwitch = 20;
    fill(1, kIn1, false);
    for (int32_t n = 0; n < kBlock; ++n)
        w.host.input(kIn2)[n] = n < kSwitch ? 0.3f : -ramp(1, n);
    w.host.sendStreaming(kIn2, true, kSwitch);
    ASSERT_TRUE(w.host.runBlock());
    for (int32_t n = 0; n < kBlock; ++n)
    {
        ASSERT_NEAR(w.host.output(kOut1)[n], ramp(1, n), 1e-6f) << n;
        ASSERT_NEAR(w.host.output(kOut2)[n], n < kSwitch ? 0.3f : -ramp(1, n), 1e-6f) << n;
    }

    // And the first one held from the start of the next: its output holds the value it reads there.
    w.host.sendStreaming(kIn1, false, 0);
    for (int32_t n = 0; n < kBlock; ++n)
        w.host.input(kIn1)[n] = -0.2f;
    fill(2, kIn2, false);
    ASSERT_TRUE(w.host.runBlock());
    for (int32_t n = 0; n < kBlock; ++n)
        ASSERT_NEAR(w.host.output(kOut1)[n], -0.2f, 1e-6f) << n;
}
