/*
 * Drives KV_SSMod through the test host, with one text input, four groups of node, mode and value
 * pins, and the text output, and checks the texts sent in each block. Each table case builds a new
 * module, so the nodes stored by one case never reach the next.
 */
#include "packs/shapers/factory/testing/shaper_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kShapeIn = 0;
// Pins 1 to 12 are the four groups of three pins each, so the output comes at 13.
constexpr int32_t kShapeOut = 13;

using Texts = std::vector<std::u16string>;

std::vector<SdkTestHost::Pin> stepModulatorPins()
{
    std::vector<SdkTestHost::Pin> pins = {{kShapeIn, vexa::MP_IN, vexa::MP_DT_TEXT}};
    for (int32_t g = 0; g < 4; ++g)
    {
        pins.push_back({1 + 3 * g, vexa::MP_IN, vexa::MP_DT_INT});
        pins.push_back({2 + 3 * g, vexa::MP_IN, vexa::MP_DT_ENUM});
        pins.push_back({3 + 3 * g, vexa::MP_IN, vexa::MP_DT_FLOAT});
    }
    pins.push_back({kShapeOut, vexa::MP_OUT, vexa::MP_DT_TEXT});
    return pins;
}

struct StepModulator
{
    SdkTestHost host{packFactoryUnknown(), u"KV_SSMod", stepModulatorPins(), 16};

    StepModulator()
    {
        // Running the start block here keeps its sends out of every later run().
        host.runBlock();
        host.values.clear();
    }

    // Sets group g (1 to 4) for the next block.
    void group(int32_t g, int32_t node, int32_t mode, float value)
    {
        // Group g uses pins 3g-2, 3g-1 and 3g: group 1 uses 1, 2 and 3, and group 4 uses 10, 11
        // and 12.
        host.sendInt(3 * g - 2, node);
        host.sendInt(3 * g - 1, mode);
        host.sendFloat(3 * g, value);
    }

    Texts run()
    {
        host.values.clear();
        host.runBlock();
        return sentTexts(host, kShapeOut);
    }
};
} // namespace

TEST(StepModulator, SetsANodesYOrItsXInsideItsNeighbours)
{
    struct Case
    {
        int32_t node;
        int32_t mode;
        float value;
        std::u16string expected;
    };
    // In the x cases, value 7 is limited to 5, which is at the upper neighbour, so x becomes 5 -
    // 0.01 = 4.99.
    const Case cases[] = {
        {1, 1, 3, u"(-5,0)(0,3)(5,0)"},
        {1, 7, -2, u"(-5,0)(0,-2)(5,0)"}, // any mode but 0 sets y
        {1, 1, 9, u"(-5,0)(0,5)(5,0)"},   // values limited to -5 to 5
        {1, 0, 7, u"(-5,0)(4.99,0)(5,0)"},
        {1, 0, -5, u"(-5,0)(-4.99,0)(5,0)"},
        {1, 0, -4.995f, u"(-5,0)(-4.995,0)(5,0)"}, // only values at or past a neighbour move inside
        {0, 0, 3, u"(-5,0)(0,0)(5,0)"},            // the end nodes' x never change
        {2, 0, -3, u"(-5,0)(0,0)(5,0)"},
        {2, 1, -3, u"(-5,0)(0,0)(5,-3)"},
        {3, 1, 4, u"(-5,0)(0,0)(5,0)"}, // no node 3
    };
    for (const Case& c : cases)
    {
        StepModulator mod;
        mod.host.sendText(kShapeIn, u"(-5,0)(0,0)(5,0)");
        mod.group(1, c.node, c.mode, c.value);
        EXPECT_EQ(mod.run(), Texts{c.expected})
            << "node " << c.node << " mode " << c.mode << " value " << c.value;
    }
}

TEST(StepModulator, LaterGroupsWorkOnTheResultOfEarlierOnes)
{
    StepModulator mod;
    mod.host.sendText(kShapeIn, u"(-5,0)(0,0)(5,0)");
    // All three groups name node 1 and apply in order: y 3, then y -2, then x 2.
    mod.group(1, 1, 1, 3);
    mod.group(2, 1, 1, -2);
    mod.group(3, 1, 0, 2);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(2,-2)(5,0)"});

    // Group 1 moves to node 2: node 1 keeps what the groups set.
    mod.host.sendInt(1, 2);
    // Node 1 keeps (2,-2) because the groups wrote into the stored nodes, and group 1's stored y 3
    // now lands on node 2.
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(2,-2)(5,3)"});
    // Until a new shape replaces the list.
    mod.host.sendText(kShapeIn, u"(-5,0)(0,0)(5,0)");
    // Groups 2 and 3 go to -1, so only group 1 touches the new shape.
    mod.host.sendInt(4, -1);
    mod.host.sendInt(7, -1);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(0,0)(5,3)"});
}

TEST(StepModulator, SendsOnlyChangesAndEmptyForAnInvalidShape)
{
    StepModulator mod;
    mod.group(1, 1, 1, 3);
    // With no shape yet, count_ is 0 and index 1 names no node.
    EXPECT_EQ(mod.run(), Texts{}) << "no shape yet";
    mod.host.sendText(kShapeIn, u"(-5,0)(0,0)(5,0)");
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(0,3)(5,0)"});
    mod.group(1, 1, 1, 3);
    // The same values again change nothing, so nothing is sent.
    EXPECT_EQ(mod.run(), Texts{});
    mod.host.sendFloat(3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(mod.run(), Texts{}) << "a value that is not a number is ignored";
    mod.host.sendText(kShapeIn, u"(-5,0)(0,0)");
    // This shape is invalid, so the empty text is sent.
    EXPECT_EQ(mod.run(), Texts{u""});
    mod.host.sendFloat(3, 1);
    // A new value still finds no node, and the empty text is not sent a second time.
    EXPECT_EQ(mod.run(), Texts{});
}

TEST(StepModulator, KeepsXRisingBetweenCloseNeighbours)
{
    // Node 2's neighbours lie 0.008 apart: a value below them would go 0.01 above the lower one,
    // past the upper one, so the node stays.
    StepModulator mod;
    mod.host.sendText(kShapeIn, u"(-5,0)(1,0)(1.004,0)(1.008,0)(5,0)");
    mod.group(1, 2, 0, -1);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(1,0)(1.004,0)(1.008,0)(5,0)"});
    // Value 4 is past the upper neighbour, so x would be 1.008 - 0.01 = 0.998, which is below the
    // lower neighbour at 1; the node stays and nothing is sent.
    mod.host.sendFloat(3, 4);
    EXPECT_EQ(mod.run(), Texts{});
    // 1.006 lies strictly between 1 and 1.008, so it is taken as given.
    mod.host.sendFloat(3, 1.006f);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(1,0)(1.006,0)(1.008,0)(5,0)"});
}
