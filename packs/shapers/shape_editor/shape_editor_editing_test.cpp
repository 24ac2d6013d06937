// Editing in the shape editor: presses, double presses, drags, the node pins, flips and reset,
// with every value the editor writes to its own input pins coming back to it.

#include "packs/shapers/shape_editor/testing/shape_editor_fixture.h"

#include "sdk/mp_string.h"

#include <cmath>
#include <string>

using namespace shaper_testing;

namespace
{
std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}
} // namespace

TEST_F(ShapeEditorTest, DoublePressOnEmptySpaceInsertsASelectedNode)
{
    const MP1_POINT between{(at(0, 0).x + at(1, 1).x) / 2.0f, at(0.5f, -1.0f).y};
    EXPECT_EQ(press(between), 0);
    EXPECT_EQ(editor->nodeList().count, 11);
    EXPECT_EQ(pressAfter(200, between), 0);
    ASSERT_EQ(editor->nodeList().count, 12);
    EXPECT_EQ(editor->activeNode(), 6);
    EXPECT_EQ(host.lastInt(kActiveNode), 6);
    EXPECT_NEAR(host.lastFloat(kEditXOut), 0.5f, 1e-3f);
    EXPECT_NEAR(host.lastFloat(kEditYOut), -1.0f, 1e-3f);
    EXPECT_EQ(narrow(host.lastText(kShape)),
              "(-5,-5)(-4,-4)(-3,-3)(-2,-2)(-1,-1)(0,0)(0.5,-1)(1,1)(2,2)(3,3)(4,4)(5,5)");
    EXPECT_TRUE(host.captured); // a drag of the new node can follow

    // Presses 301 ms apart or more are two first presses.
    const MP1_POINT elsewhere{(at(2, 2).x + at(3, 3).x) / 2.0f, at(0, 0).y};
    press(elsewhere);
    pressAfter(301, elsewhere);
    EXPECT_EQ(editor->nodeList().count, 12);
}

TEST_F(ShapeEditorTest, NothingIsInsertedIntoAFullList)
{
    std::string text;
    for (int32_t i = 0; i < 100; ++i)
        text += "(" + std::to_string(-5.0 + i * 10.0 / 99.0) + ",0)";
    text.replace(text.rfind('(') + 1, text.rfind(',') - text.rfind('(') - 1, "5");
    host.setText(kShape, std::u16string(text.begin(), text.end()));
    ASSERT_EQ(editor->nodeList().count, 100);
    host.setInt(kNodeSize, 4);
    const MP1_POINT between{(at(0, 0).x + at(0.05f, 0).x) / 2.0f, at(0, 3).y};
    press(between);
    pressAfter(100, between);
    EXPECT_EQ(editor->nodeList().count, 100);
}

TEST_F(ShapeEditorTest, DoublePressRemovesAnInnerNodeAndMovesEndNodesToTheBaseLine)
{
    EXPECT_EQ(press(at(-2, -2)), 1);
    EXPECT_EQ(editor->activeNode(), 3);
    EXPECT_EQ(pressAfter(150, at(-2, -2)), 0);
    EXPECT_EQ(editor->nodeList().count, 10);
    EXPECT_EQ(editor->activeNode(), -1);
    EXPECT_EQ(host.lastInt(kActiveNode), -1);

    host.setFloat(kBaseLine, 1.0f);
    press(at(5, 5));
    pressAfter(100, at(5, 5));
    EXPECT_EQ(editor->nodeList().count, 10);
    EXPECT_NEAR(shapeNodes().back().y, 1.0f, 1e-6f);

    // With adding and removing locked an inner node goes to the base line too.
    host.setBool(kLockAddRemove, true);
    press(at(2, 2));
    pressAfter(100, at(2, 2));
    EXPECT_EQ(editor->nodeList().count, 10);
    EXPECT_NEAR(shapeNodes()[6].y, 1.0f, 1e-6f);
}

TEST_F(ShapeEditorTest, LockedAddAndRemoveTakesThePointerOnlyOnNodes)
{
    host.setBool(kLockAddRemove, true);
    const MP1_POINT between{(at(0, 0).x + at(1, 1).x) / 2.0f, at(0, 3).y};
    EXPECT_EQ(host.graphics()->testHit(between), -1);
    EXPECT_EQ(host.graphics()->testHit(at(1, 1)), 0);
    press(at(1, 1));
    EXPECT_EQ(editor->activeNode(), 6);
    host.repaints = 0;
    press(between);
    pressAfter(100, between);
    EXPECT_EQ(editor->activeNode(), -1);
    EXPECT_EQ(editor->nodeList().count, 11);
    EXPECT_EQ(host.repaints, 1);
}

TEST_F(ShapeEditorTest, DraggingKeepsANodeBetweenItsNeighbours)
{
    ASSERT_EQ(press(at(0, 0)), 1);
    EXPECT_EQ(host.graphics()->pointerMoved(0, {at(0, 0).x + 150, at(0, 0).y}), 1);
    // Stops 0.099999994 editor units before the right neighbour's 60.
    EXPECT_NEAR(editor->nodeList().nodes[5].x, 60.0f - 0.099999994f, 1e-4f);
    EXPECT_NEAR(shapeNodes()[5].x, 0.99f, 1e-5f);
    host.graphics()->pointerReleased(0, {0, 0});
    EXPECT_FALSE(host.captured);
    EXPECT_FALSE(host.lastBool(kMouseDown));

    // A drag across the whole width moves by the whole range; with Ctrl by a tenth of it.
    press(at(-3, -3));
    host.graphics()->pointerMoved(0x20000, {at(-3, -3).x + kWidth / 100.0f, at(-3, -3).y});
    EXPECT_NEAR(editor->nodeList().nodes[2].x, 20.1f, 1e-4f);
    host.graphics()->pointerReleased(0, {0, 0});

    // With "Lock X Pos" only y changes.
    host.setBool(kLockX, true);
    press(at(2, 2));
    host.graphics()->pointerMoved(0, {at(2, 2).x + 40, at(2, 2).y - kHeight / 100.0f});
    EXPECT_EQ(editor->nodeList().nodes[7].x, 70.0f);
    EXPECT_NEAR(editor->nodeList().nodes[7].y, 29.0f, 1e-4f);

    // Without the capture nothing moves.
    host.graphics()->pointerReleased(0, {0, 0});
    EXPECT_EQ(host.graphics()->pointerMoved(0, {0, 0}), 0);
}

TEST_F(ShapeEditorTest, YLimitsBindDragsButNotEditY)
{
    host.setFloat(kLimYMax, 2.0f);
    host.setFloat(kLimYMin, -2.0f);
    press(at(1, 1));
    host.graphics()->pointerMoved(0, {at(1, 1).x, at(1, 1).y - 1000});
    EXPECT_NEAR(shapeNodes()[6].y, 2.0f, 1e-5f);
    host.graphics()->pointerMoved(0, {at(1, 1).x, at(1, 1).y + 3000});
    EXPECT_NEAR(shapeNodes()[6].y, -2.0f, 1e-5f);
    host.setFloat(kEditYIn, 4.0f);
    EXPECT_NEAR(shapeNodes()[6].y, 4.0f, 1e-5f);
    EXPECT_EQ(host.lastFloat(kEditYOut), 4.0f);
    // Out of range: clamped and written back to the pin that carried it.
    host.setFloat(kEditYIn, 9.0f);
    EXPECT_EQ(host.lastFloat(kEditYIn), 5.0f);
    EXPECT_NEAR(shapeNodes()[6].y, 5.0f, 1e-5f);
}

TEST_F(ShapeEditorTest, EditXKeepsTheNodeInsideItsNeighboursAndTheEndsInPlace)
{
    host.setInt(kActiveNode, 3);
    host.setFloat(kEditXIn, 9.0f);
    EXPECT_NEAR(host.lastFloat(kEditXIn), -1.01f, 1e-5f);
    EXPECT_NEAR(host.lastFloat(kEditXOut), -1.01f, 1e-5f);
    EXPECT_NEAR(shapeNodes()[3].x, -1.01f, 1e-5f);

    host.setInt(kActiveNode, 0);
    host.sent.clear();
    host.setFloat(kEditXIn, 2.0f);
    EXPECT_EQ(host.lastFloat(kEditXIn), -5.0f);
    EXPECT_FALSE(host.hasSent(kEditXOut)); // already -5 from showing the node
    EXPECT_EQ(shapeNodes()[0].x, -5.0f);
    EXPECT_FALSE(host.hasSent(kShape));

    // The out pin works the same way, with the roles exchanged.
    host.setInt(kActiveNode, 5);
    host.setFloat(kEditXOut, -7.0f);
    EXPECT_NEAR(host.lastFloat(kEditXOut), -0.99f, 1e-5f);
    EXPECT_NEAR(shapeNodes()[5].x, -0.99f, 1e-5f);
}

TEST_F(ShapeEditorTest, FlipHorizMirrorsAndKeepsXRising)
{
    press(at(-3, -3));
    ASSERT_EQ(editor->activeNode(), 2);
    host.setBool(kFlipHoriz, true);
    EXPECT_EQ(narrow(host.lastText(kShape)),
              "(-5,5)(-4,4)(-3,3)(-2,2)(-1,1)(0,0)(1,-1)(2,-2)(3,-3)(4,-4)(5,-5)");
    EXPECT_EQ(editor->activeNode(), 8);
    EXPECT_EQ(host.lastFloat(kEditXOut), 3.0f);
    // Only a change to true acts.
    host.setBool(kFlipHoriz, false);
    host.setBool(kFlipVert, true);
    EXPECT_EQ(narrow(host.lastText(kShape)),
              "(-5,-5)(-4,-4)(-3,-3)(-2,-2)(-1,-1)(0,0)(1,1)(2,2)(3,3)(4,4)(5,5)");
}

TEST_F(ShapeEditorTest, ResetRestoresTheResetValue)
{
    host.setText(kResetValue, u"(-5,2)(5,2)");
    host.setText(kResetValue, u"");
    host.setBool(kReset, true);
    EXPECT_EQ(host.lastText(kShape), u"(-5,2)(5,2)");
    EXPECT_EQ(editor->nodeList().count, 2); // through the loop-back
}

TEST_F(ShapeEditorTest, ActiveNodePin)
{
    host.setInt(kActiveNode, 4);
    EXPECT_EQ(editor->activeNode(), 4);
    EXPECT_EQ(host.lastFloat(kEditXOut), -1.0f);
    host.sent.clear();
    host.setInt(kActiveNode, -3);
    EXPECT_EQ(editor->activeNode(), -1);
    EXPECT_TRUE(host.sent.empty());
    host.setInt(kActiveNode, 200);
    EXPECT_EQ(editor->activeNode(), -1);
}

TEST_F(ShapeEditorTest, NotEditableOnlyTakesTheCaptureAndSetsMouseDown)
{
    host.setBool(kEditable, false);
    EXPECT_EQ(host.graphics()->testHit(at(0, 0)), -1);
    EXPECT_EQ(press(at(0, 0)), 0);
    EXPECT_TRUE(host.captured);
    EXPECT_TRUE(host.lastBool(kMouseDown));
    EXPECT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(editor->activeNode(), -1);
}

TEST_F(ShapeEditorTest, TooltipIsTheHint)
{
    host.setText(kHint, u"Dr\u00e4g");
    vexa_sdk::MpString out;
    EXPECT_EQ(host.graphics()->tooltipAt({3, 4}, &out), 0);
    EXPECT_EQ(out.str(), "Dr\xc3\xa4g");
}

// Whatever the edit, every shape the editor sends is one the shape readers accept.
TEST_F(ShapeEditorTest, EditingNeverSendsXThatFailToRise)
{
    // Three inner nodes closer together than a drag's gap.
    host.setText(kShape, u"(-5,0)(0,0)(0.0005,1)(0.001,0)(5,0)");
    ASSERT_EQ(editor->nodeList().count, 5);
    host.setInt(kActiveNode, 2);
    host.captured = true;
    host.graphics()->pointerMoved(0, {-100, 0});
    host.graphics()->pointerMoved(0, {300, 0});
    host.setFloat(kEditXIn, 3.0f);
    host.setFloat(kEditXIn, NAN);
    host.setFloat(kEditYIn, NAN);
    host.setFloat(kEditXOut, -3.0f);
    // A double press right on a node's x.
    host.setBool(kLockAddRemove, false);
    const MP1_POINT onX{at(0, 0).x, at(0, -4).y};
    press(onX);
    pressAfter(50, onX);
    host.setBool(kFlipHoriz, true);

    ShapeNodes parsed;
    ASSERT_FALSE(host.texts(kShape).empty());
    for (const std::u16string& text : host.texts(kShape))
        EXPECT_GT(parseShapeNodes(text, -5, 5, -5, 5, parsed), 0) << narrow(text);
    for (const ShapeNode& node : shapeNodes())
        EXPECT_TRUE(std::isfinite(node.x) && std::isfinite(node.y));
}
