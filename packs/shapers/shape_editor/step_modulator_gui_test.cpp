// "KV_SSModGUI" through the pack's factory in a GuiTestHost; every pin's writes come back to it.

#include "packs/shapers/factory/testing/shaper_test_support.h"
#include "packs/shapers/legacy_gui/testing/gui_test_host.h"
#include "packs/shapers/shapes/shape_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace shaper_testing;

namespace
{
constexpr int32_t kShapeIn = 0;
constexpr int32_t kShapeOut = 13;
constexpr int32_t node(int32_t group)
{
    return 1 + 3 * group;
}
constexpr int32_t mode(int32_t group)
{
    return 2 + 3 * group;
}
constexpr int32_t value(int32_t group)
{
    return 3 + 3 * group;
}

std::set<int32_t> allPins()
{
    std::set<int32_t> pins;
    for (int32_t id = 0; id <= 13; ++id)
        pins.insert(id);
    return pins;
}

class StepModulatorGui : public ::testing::Test
{
protected:
    StepModulatorGui() : host(packFactoryUnknown(), u"KV_SSModGUI", allPins())
    {
        for (int32_t g = 0; g < 4; ++g)
        {
            host.setInt(node(g), -1);
            host.setInt(mode(g), 1);
        }
    }
    GuiTestHost host;
};
} // namespace

TEST_F(StepModulatorGui, KeepsBothShapePinsEqual)
{
    ASSERT_EQ(host.createResult(), vexa::MP_OK);
    host.setText(kShapeIn, u"(-5,0)(0,0)(5,0)");
    EXPECT_EQ(host.lastText(kShapeOut), u"(-5,0)(0,0)(5,0)");
    host.setText(kShapeOut, u"(-5,1)(5,1)");
    EXPECT_EQ(host.lastText(kShapeIn), u"(-5,1)(5,1)");
    // An invalid text is ignored, and so are group changes until a valid shape arrives.
    host.sent.clear();
    host.setText(kShapeIn, u"(-5,1)(4,1)");
    host.setInt(node(0), 0);
    host.setFloat(value(0), 3.0f);
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(StepModulatorGui, GroupsSetNodesAndShowTheirValues)
{
    host.setText(kShapeIn, u"(-5,0)(0,0)(5,0)");
    host.setInt(node(0), 1);
    host.setFloat(value(0), 3.0f);
    EXPECT_EQ(host.lastText(kShapeOut), u"(-5,0)(0,3)(5,0)");
    EXPECT_EQ(host.lastText(kShapeIn), u"(-5,0)(0,3)(5,0)");
    // A new shape brings the group's value pin to its node's coordinate.
    host.setText(kShapeIn, u"(-5,0)(0,-2)(5,0)");
    EXPECT_EQ(host.lastFloat(value(0)), -2.0f);
}

TEST_F(StepModulatorGui, XStaysInsideTheNodesRange)
{
    host.setText(kShapeIn, u"(-5,0)(0,0)(5,0)");
    host.setInt(mode(1), 0);
    host.setInt(node(1), 1);
    host.setFloat(value(1), -4.995f);
    EXPECT_NEAR(host.lastFloat(value(1)), -4.99f, 1e-6f);
    EXPECT_EQ(host.lastText(kShapeOut), u"(-5,0)(-4.99,0)(5,0)");
    // The first node's x stays -5 and the group's value shows it; the last node's stays 5.
    host.setInt(node(2), 0);
    host.setInt(mode(2), 0);
    host.setFloat(value(2), 2.0f);
    EXPECT_EQ(host.lastFloat(value(2)), -5.0f);
    host.setInt(node(2), 2);
    host.setFloat(value(2), 1.0f);
    EXPECT_EQ(host.lastFloat(value(2)), 5.0f);
    EXPECT_EQ(host.lastText(kShapeOut), u"(-5,0)(-4.99,0)(5,0)");
}

TEST_F(StepModulatorGui, NeverSendsXThatFailToRise)
{
    host.setText(kShapeIn, u"(-5,0)(0,0)(0.001,0)(0.002,0)(5,0)");
    host.setInt(mode(0), 0);
    host.setInt(node(0), 2);
    host.setFloat(value(0), 3.0f);
    host.setFloat(value(0), NAN);
    ShapeNodes parsed;
    for (const std::u16string& text : host.texts(kShapeOut))
        EXPECT_GT(parseShapeNodes(text, -5, 5, -5, 5, parsed), 0);
}
