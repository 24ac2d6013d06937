/*
 * Tests a container module's sub-view built from a layout. The container sizes itself to its
 * children's extent and shifts their content so the top-left child lands on its own corner.
 * Presses, tooltips and repaints pass through with that offset. It hides and ignores input when
 * not shown, and each nested view gets its own automator.
 */
#include "editor/testing/test_gui_modules.h"
#include "editor/views/sub_view.h"

#include <gtest/gtest.h>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

// The container's stored rectangle is zero wide (pl equals pr), so every width these tests see
// comes from its children.
std::string container(const std::string& show, const std::string& modules)
{
    return R"({"gui":{"modules":[{"type":"Container","handle":10,"pl":476,"pt":9,"pr":476,"pb":9,"Pins":)" +
           show + R"(,"modules":[)" + modules + "]}]}}";
}

const std::string kShown = R"([{"Id":0,"default":"1"}])";
const std::string kTwoChildren =
    R"({"type":"Test Knob","handle":11,"pl":32,"pt":32,"pr":132,"pb":132},
       {"type":"Test Knob","handle":12,"pl":370,"pt":231,"pr":470,"pb":331})";

SubView& subViewOf(TestEditor& editor)
{
    return *dynamic_cast<SubView*>(editor.View(10)->Graphics());
}

TEST(SubView, TheContainerTakesItsChildrensExtentAndShowsTheirCornerAtItsOwn)
{
    TestEditor editor(container(kShown, kTwoChildren));
    SubView& sub = subViewOf(editor);
    // The children span x 32 to 470 and y 32 to 331, so the offset is -32 on each axis and the
    // size is 438 by 299.
    EXPECT_EQ(sub.ContentOffset().x, -32.0f);
    EXPECT_EQ(sub.ContentOffset().y, -32.0f);
    const MP1_RECT r = editor.View(10)->GetLayoutRect();
    EXPECT_EQ(r.left, 476.0f);
    EXPECT_EQ(r.top, 9.0f);
    EXPECT_EQ(r.right - r.left, 438.0f);
    EXPECT_EQ(r.bottom - r.top, 299.0f);

    // A press at the container's corner reaches the first child's corner.
    editor.Gui(11)->pressAnswer = 1;
    // The point (50, 60) inside the container is (82, 92) in content, which is 50, 60 from child
    // 11's corner at (32, 32).
    EXPECT_EQ(editor.Root().pointerPressed(kPointerLeftButton, {476.0f + 50.0f, 9.0f + 60.0f}), 1);
    ASSERT_EQ(editor.Gui(11)->presses.size(), 1u);
    EXPECT_EQ(editor.Gui(11)->presses[0].x, 50.0f);
    EXPECT_EQ(editor.Gui(11)->presses[0].y, 60.0f);

    // A tooltip is looked up at the point minus the offset.
    editor.Gui(12)->tooltip = "inner";
    // The point (400, 250) becomes (432, 282), inside child 12's 370 to 470 by 231 to 331.
    EXPECT_EQ(editor.Root().ToolTipAt({476.0f + 400.0f, 9.0f + 250.0f}), "inner");
}

TEST(SubView, AContainerWithoutVisibleChildrenWants10By10)
{
    // The relay has no drawing part and no rectangle, so there is no visible child to size by.
    TestEditor editor(container(kShown, R"({"type":"Test Relay","handle":11})"));
    const MP1_RECT r = editor.View(10)->GetLayoutRect();
    EXPECT_EQ(r.right - r.left, 10.0f);
    EXPECT_EQ(r.bottom - r.top, 10.0f);
}

TEST(SubView, WithBothShowPinsFalseItIsInvisibleAndDeaf)
{
    TestEditor editor(container("[]", kTwoChildren));
    SubView& sub = subViewOf(editor);
    EXPECT_FALSE(sub.IsShownInParent());
    EXPECT_EQ(sub.testHit({0.0f, 0.0f}), -1);
    EXPECT_FALSE(editor.View(10)->TestHit({480.0f, 12.0f}));
    EXPECT_EQ(sub.pointerPressed(kPointerLeftButton, {10.0f, 10.0f}), -1);
    EXPECT_EQ(sub.renderTo(nullptr), -1);
    EXPECT_FALSE(editor.View(11)->IsVisible());

    // Showing it through pin 2 makes it answer; its module views become visible.
    const bool on = true;
    editor.View(10)->ReceiveLinkedPinValue(nullptr, 0, 2, 0, 1, &on);
    EXPECT_TRUE(sub.IsShownInParent());
    EXPECT_TRUE(editor.View(11)->IsVisible());
    EXPECT_EQ(sub.testHit({10.0f, 10.0f}), 0);
}

TEST(SubView, RepaintsAndMenusOfNestedModulesAreMovedIntoThePanel)
{
    TestEditor editor(container(kShown, kTwoChildren));
    editor.frame.dirty.clear();
    editor.Gui(11)->getGraphicsHost()->markDirty(nullptr); // the nested view's whole rectangle
    ASSERT_EQ(editor.frame.dirty.size(), 1u);
    // Child 11's corner at 32, shifted by the -32 offset onto the container's left at 476, gives
    // 476 to 576 for its width of 100.
    EXPECT_EQ(editor.frame.dirty[0].left, 476.0f);
    EXPECT_EQ(editor.frame.dirty[0].top, 9.0f);
    EXPECT_EQ(editor.frame.dirty[0].right, 576.0f);
}

TEST(SubView, AMovedChildMovesTheContainerSoTheContentStays)
{
    TestEditor editor(container(kShown, kTwoChildren));
    SubView& sub = subViewOf(editor);
    // The first child moves 12 units left and up: the extent grows on that side.
    sub.MoveResizeModule(11, {20.0f, 20.0f, 120.0f, 120.0f});
    const MP1_RECT r = editor.View(10)->GetLayoutRect();
    // The extent is now 20 to 470, which is 450 wide, and the container moves 12 left and up (476
    // to 464, 9 to -3) so child 12 stays where it was on screen.
    EXPECT_EQ(r.left, 464.0f);
    EXPECT_EQ(r.top, -3.0f);
    EXPECT_EQ(r.right - r.left, 450.0f);
    EXPECT_EQ(sub.ContentOffset().x, -20.0f);
}

TEST(SubView, NestedContainersEachGetTheirOwnAutomator)
{
    TestEditor editor(
        R"({"gui":{"modules":[{"type":"Container","handle":10,"Pins":[{"Id":0,"default":"1"}],"modules":[
        {"type":"Test Slider","handle":11,"pl":0,"pt":0,"pr":9,"pb":9}]},
      {"type":"Test Slider","handle":1,"pl":0,"pt":0,"pr":9,"pb":9}]}})");
    int32_t automators = 0;
    for (const auto& [handle, view] : editor.Presenter().Handles())
        automators += view->Automator() != nullptr ? 1 : 0;
    // The fake controller knows no parameters, so no pin links, but each view made one.
    EXPECT_EQ(automators, 2);
}

} // namespace
