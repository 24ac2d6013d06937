#include "editor/testing/forwarding_presenter.h"
#include "editor/testing/test_gui_modules.h"

#include "drawing/cairo/factory.h"
#include "drawing/cairo/graphics_context.h"
#include "editor/json_presenter.h"
#include "editor/layout/layout_document.h"
#include "editor/views/container_view.h"
#include "editor/views/resize_adorner.h"
#include "editor/views/selection_drag_box.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <utility>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

// A presenter in edit mode that records the layout edits the adorners report; the rest is the
// document presenter's.
class EditingPresenter final : public ForwardingPresenter
{
public:
    using ForwardingPresenter::ForwardingPresenter;

    bool IsEditMode() override { return editMode; }
    int32_t GetSnapGridSize() override { return grid; }
    void MoveModules(float dx, float dy) override { moves.push_back({dx, dy}); }
    void ResizeModule(int32_t handle, int32_t column, int32_t row, MP1_SIZE delta) override
    {
        resizes.push_back({handle, column, row, delta.width, delta.height});
    }
    void SelectModule(int32_t handle) override { selected.push_back(handle); }

    struct Resize
    {
        int32_t handle, column, row;
        float dx, dy;
    };
    bool editMode = true;
    int32_t grid = 1;
    std::vector<MP1_POINT> moves;
    std::vector<Resize> resizes;
    std::vector<int32_t> selected;
};

// An editor of test modules in a view mode, with the editing presenter.
class EditingEditor
{
public:
    explicit EditingEditor(std::string_view layout, int32_t mode = kPanelMode)
    {
        registerTestGuiModules();
        document_ = parseLayoutDocument(layout);
        root = new ContainerView();
        root->attachHost(&frame);
        auto inner = std::make_unique<JsonDocPresenter>(layoutMember(*document_, "gui"), nullptr);
        auto editing = std::make_unique<EditingPresenter>(std::move(inner));
        presenter = editing.get();
        root->AttachPresenter(std::move(editing), mode);
        presenter->RefreshView();
    }
    ~EditingEditor() { root->release(); }
    EditingEditor(const EditingEditor&) = delete;
    EditingEditor& operator=(const EditingEditor&) = delete;

    ModuleView& View(int32_t handle) { return *presenter->FindViewByHandle(handle); }

    FakeGraphicsHost frame;
    ContainerView* root = nullptr;
    EditingPresenter* presenter = nullptr;

private:
    std::unique_ptr<Json::Value> document_;
};

std::string oneKnob(int32_t left, int32_t top, int32_t right, int32_t bottom, const std::string& extra = "")
{
    return R"({"gui":{"modules":[{"type":"Test Knob","handle":1,"pl":)" + std::to_string(left) + R"(,"pt":)" +
           std::to_string(top) + R"(,"pr":)" + std::to_string(right) + R"(,"pb":)" + std::to_string(bottom) +
           extra + "}]}}";
}

using Cells = std::vector<std::pair<int32_t, int32_t>>;

Cells cellsOf(ResizeAdorner& adorner)
{
    Cells cells;
    for (const auto& handle : adorner.HandlePoints())
        cells.emplace_back(handle.column, handle.row);
    return cells;
}

class AdornerTest : public ::testing::Test
{
protected:
    void TearDown() override { TestGui::nextDesired = {-1.0f, -1.0f}; }
};

} // namespace

TEST_F(AdornerTest, HandleSetsFollowTheDirectionsTheModuleCanResizeAndTheViewMode)
{
    const struct
    {
        MP1_SIZE desired; // negative: follows the available size
        Cells panel;
        Cells structure;
    } cases[] = {
        {{-1.0f, 30.0f}, {{0, 1}, {2, 1}}, {{0, 1}, {2, 1}}},
        {{30.0f, -1.0f}, {{1, 0}, {1, 2}}, {{1, 2}}},
        {{-1.0f, -1.0f},
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}},
         {{0, 1}, {0, 2}, {1, 2}, {2, 1}, {2, 2}}},
        {{30.0f, 30.0f}, {}, {}}, // a fixed size: the adorner can only move it
    };
    for (const auto& c : cases)
    {
        TestGui::nextDesired = c.desired;
        EditingEditor panel(oneKnob(10, 20, 110, 70));
        ResizeAdorner adorner(*panel.root, panel.View(1));
        adorner.ComputeDesiredSize({500.0f, 500.0f}, nullptr);
        EXPECT_EQ(cellsOf(adorner), c.panel);

        EditingEditor structure(oneKnob(10, 20, 110, 70), kStructureMode);
        ResizeAdornerStructure framed(*structure.root, structure.View(1));
        framed.ComputeDesiredSize({500.0f, 500.0f}, nullptr);
        EXPECT_EQ(cellsOf(framed), c.structure);
        for (const auto& cell : c.structure)
            EXPECT_NE(cell.second, 0) << "structure mode shows no top-row handle";
    }
}

TEST_F(AdornerTest, HandlesSitOnTheFrameCornersAndSideMiddles)
{
    EditingEditor editor(oneKnob(10, 20, 110, 70));
    ResizeAdorner adorner(*editor.root, editor.View(1));
    adorner.ComputeDesiredSize({500.0f, 500.0f}, nullptr);
    // The module rectangle grown by 1, the top by 5 for the drag bar.
    const MP1_RECT f = adorner.GetFrameRect();
    EXPECT_EQ(f.left, 9.0f);
    EXPECT_EQ(f.top, 15.0f);
    EXPECT_EQ(f.right, 111.0f);
    EXPECT_EQ(f.bottom, 71.0f);
    const auto handles = adorner.HandlePoints();
    ASSERT_EQ(handles.size(), 8u);
    EXPECT_EQ(handles[1].point.x, 9.0f); // (0, 1)
    EXPECT_EQ(handles[1].point.y, 43.0f);
    EXPECT_EQ(handles[7].point.x, 111.0f); // (2, 2)
    EXPECT_EQ(handles[7].point.y, 71.0f);
    // Within 5 units of (2, 2) it is hit; a little further it is not.
    EXPECT_EQ(adorner.HitHandle({114.0f, 75.0f}).column, 2);
    EXPECT_EQ(adorner.HitHandle({114.0f, 75.1f}).column, -1);
    // The layout rectangle: the module's grown by 6, the top by 10.
    EXPECT_EQ(adorner.GetLayoutRect().top, 10.0f);
    EXPECT_EQ(adorner.GetLayoutRect().left, 4.0f);
}

TEST_F(AdornerTest, OnlyTheBorderBandOfAPanelFrameHitsAndAPressThereStartsAMove)
{
    TestGui::nextDesired = {100.0f, 50.0f}; // no handles: the side middles are plain border
    EditingEditor editor(oneKnob(10, 20, 110, 70));
    ResizeAdorner adorner(*editor.root, editor.View(1));
    adorner.ComputeDesiredSize({500.0f, 500.0f}, nullptr);
    const MP1_RECT f = adorner.GetFrameRect(); // (9, 15, 111, 71)

    EXPECT_TRUE(adorner.TestHit({f.left + 1.0f, 45.0f}));
    EXPECT_FALSE(adorner.TestHit({f.left + 2.0f, 45.0f})); // the module view below gets it
    EXPECT_TRUE(adorner.TestHit({f.right - 1.0f, 45.0f}));
    EXPECT_FALSE(adorner.TestHit({f.right - 2.0f, 45.0f}));
    EXPECT_TRUE(adorner.TestHit({60.0f, f.top + 2.0f})); // the drag bar
    EXPECT_FALSE(adorner.TestHit({f.left - 5.0f, 45.0f}));

    EXPECT_EQ(adorner.PointerPressed(kPointerLeftButton, {60.0f, 45.0f}), -1); // inside: not taken
    EXPECT_FALSE(editor.frame.captured);
    EXPECT_EQ(adorner.PointerPressed(kPointerLeftButton, {f.left + 1.0f, 45.0f}), 0);
    EXPECT_TRUE(editor.frame.captured);
    adorner.PointerMoved(kPointerLeftButton, {f.left + 4.0f, 48.0f});
    ASSERT_EQ(editor.presenter->moves.size(), 1u);
    EXPECT_EQ(editor.presenter->moves[0].x, 3.0f);
    EXPECT_EQ(editor.presenter->moves[0].y, 3.0f);
    adorner.PointerReleased(kPointerLeftButton, {f.left + 4.0f, 48.0f});
    EXPECT_FALSE(editor.frame.captured);
    adorner.PointerMoved(0, {f.left + 9.0f, 48.0f}); // no longer captured: nothing reported
    EXPECT_EQ(editor.presenter->moves.size(), 1u);
}

TEST_F(AdornerTest, DragsSnapTheDraggedEdgeToTheGrid)
{
    EditingEditor editor(oneKnob(23, 20, 111, 70));
    editor.presenter->grid = 10;
    ResizeAdorner adorner(*editor.root, editor.View(1));
    adorner.ComputeDesiredSize({500.0f, 500.0f}, nullptr);
    const MP1_RECT f = adorner.GetFrameRect();

    // A move by the drag bar: the left edge at 23 dragged by 4 lands on 30.
    const MP1_POINT bar{f.left + 20.0f, f.top + 1.0f};
    adorner.PointerPressed(kPointerLeftButton, bar);
    adorner.PointerMoved(kPointerLeftButton, {bar.x + 4.0f, bar.y});
    ASSERT_EQ(editor.presenter->moves.size(), 1u);
    EXPECT_EQ(editor.presenter->moves[0].x, 7.0f);
    EXPECT_EQ(editor.presenter->moves[0].y, 0.0f);
    // The press point advanced by the snapped 7: a drag back by 1 lands on 20 again.
    adorner.PointerMoved(kPointerLeftButton, {bar.x + 6.0f, bar.y});
    ASSERT_EQ(editor.presenter->moves.size(), 2u);
    EXPECT_EQ(editor.presenter->moves[1].x, -3.0f);
    adorner.PointerReleased(kPointerLeftButton, {});

    // A resize by the right-middle handle: the right edge (111) snaps; the rows' axis stays.
    const MP1_POINT rightMiddle = adorner.HandlePoints()[6].point; // (2, 1)
    adorner.PointerPressed(kPointerLeftButton, rightMiddle);
    adorner.PointerMoved(kPointerLeftButton, {rightMiddle.x + 1.0f, rightMiddle.y + 30.0f});
    ASSERT_EQ(editor.presenter->resizes.size(), 1u);
    const auto& resize = editor.presenter->resizes[0];
    EXPECT_EQ(resize.handle, 1);
    EXPECT_EQ(resize.column, 2);
    EXPECT_EQ(resize.row, 1);
    EXPECT_EQ(resize.dx, -1.0f); // 111 + 1 snaps to 110
    EXPECT_EQ(resize.dy, 0.0f);  // the middle row drags no height, though the top edge is off the grid
    adorner.PointerReleased(kPointerLeftButton, {});

    // A drag that snaps to no change is not reported: on the unit grid, a third of a unit.
    editor.presenter->grid = 1;
    adorner.PointerPressed(kPointerLeftButton, rightMiddle);
    adorner.PointerMoved(kPointerLeftButton, {rightMiddle.x + 0.3f, rightMiddle.y});
    EXPECT_EQ(editor.presenter->resizes.size(), 1u);
    adorner.PointerReleased(kPointerLeftButton, {});

    // A grid below 1 is no grid rather than a division by zero.
    editor.presenter->grid = 0;
    adorner.PointerPressed(kPointerLeftButton, bar);
    adorner.PointerMoved(kPointerLeftButton, {bar.x + 2.0f, bar.y});
    ASSERT_EQ(editor.presenter->moves.size(), 3u);
    EXPECT_EQ(editor.presenter->moves[2].x, 2.0f);
    adorner.PointerReleased(kPointerLeftButton, {});
}

TEST_F(AdornerTest, AMouseIgnoringModuleGetsAGreyFrameWithoutDragBar)
{
    EditingEditor editor(oneKnob(10, 20, 110, 70, R"(,"ignoremouse":true)"));
    ResizeAdorner adorner(*editor.root, editor.View(1));
    EXPECT_EQ(adorner.Colour(), 0x808080);
    EXPECT_FALSE(adorner.HasDragBar());
    EXPECT_EQ(adorner.GetFrameRect().top, 19.0f);
    EXPECT_EQ(adorner.GetLayoutRect().top, 14.0f);
}

TEST_F(AdornerTest, AStructureFrameEnclosesTheGuiAtTheBottomOfTheBoxAndHitsOnlyOnHandles)
{
    EditingEditor editor(oneKnob(10, 20, 110, 70), kStructureMode);
    ModuleView& view = editor.View(1);
    ResizeAdornerStructure adorner(*editor.root, view);
    EXPECT_FALSE(adorner.HasDragBar());
    adorner.ComputeDesiredSize({500.0f, 500.0f}, nullptr);
    const MP1_RECT box = view.GetLayoutRect();
    const float guiHeight = view.GuiRect().bottom - view.GuiRect().top;
    const MP1_RECT f = adorner.GetFrameRect();
    EXPECT_EQ(f.left, box.left + 6.5f);
    EXPECT_EQ(f.right, box.right - 6.5f);
    EXPECT_EQ(f.bottom, box.bottom - 0.5f);
    EXPECT_EQ(f.top, box.bottom - 2.0f - guiHeight);
    EXPECT_FALSE(adorner.TestHit({f.left - 10.0f, f.bottom}));
    EXPECT_FALSE(adorner.TestHit({f.left + 20.0f, f.bottom - 1.0f})); // border, no handle
    EXPECT_TRUE(adorner.TestHit({f.right, f.bottom}));                // the (2, 2) handle
}

TEST_F(AdornerTest, EditModeFramesSelectedModulesInFrontOfThem)
{
    EditingEditor editor(R"({"gui":{"modules":[
        {"type":"Test Knob","handle":1,"pl":10,"pt":20,"pr":110,"pb":70,"selected":true},
        {"type":"Test Knob","handle":2,"pl":200,"pt":20,"pr":300,"pb":70}]}})");
    const auto& children = editor.root->Children();
    ASSERT_EQ(children.size(), 5u);         // the editor's cable notifier and automator follow
    EXPECT_EQ(children[2]->GetHandle(), 1); // the adorner, in front of the modules
    EXPECT_NE(dynamic_cast<ResizeAdorner*>(children[2].get()), nullptr);
    // A press on its border is the adorner's; inside the frame the module view gets it.
    editor.root->pointerPressed(kPointerLeftButton, {9.5f, 45.0f});
    EXPECT_TRUE(editor.frame.captured);
    editor.root->pointerReleased(kPointerLeftButton, {9.5f, 45.0f});
    EXPECT_FALSE(editor.frame.captured);
}

TEST_F(AdornerTest, ARubberBandSelectsTheModulesInsideItAndLeavesTheTree)
{
    EditingEditor editor(R"({"gui":{"modules":[
        {"type":"Test Knob","handle":1,"pl":10,"pt":20,"pr":60,"pb":70},
        {"type":"Test Knob","handle":2,"pl":100,"pt":20,"pr":150,"pb":70},
        {"type":"Test Knob","handle":3,"pl":300,"pt":20,"pr":350,"pb":70}]}})");
    const size_t before = editor.root->Children().size();
    editor.root->pointerPressed(kPointerLeftButton, {162.0f, 80.0f}); // the background
    ASSERT_EQ(editor.root->Children().size(), before + 1);
    auto* box = dynamic_cast<SelectionDragBox*>(editor.root->Children().back().get());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(editor.frame.captured);

    // Dragged up and left of its anchor, the box still runs from the smaller to the larger corner.
    editor.root->pointerMoved(kPointerLeftButton, {12.0f, 18.0f});
    const MP1_RECT band = box->GetLayoutRect();
    EXPECT_EQ(band.left, 12.0f);
    EXPECT_EQ(band.top, 18.0f);
    EXPECT_EQ(band.right, 162.0f);
    EXPECT_EQ(band.bottom, 80.0f);

    // On release the box grows by 2: module 1's left edge (10) is then inside, edges included.
    editor.root->pointerReleased(kPointerLeftButton, {12.0f, 18.0f});
    EXPECT_FALSE(editor.frame.captured);
    EXPECT_EQ(editor.root->Children().size(), before);
    std::sort(editor.presenter->selected.begin(), editor.presenter->selected.end());
    EXPECT_EQ(editor.presenter->selected, (std::vector<int32_t>{1, 2}));

    // Out of edit mode a background press starts no band.
    editor.presenter->editMode = false;
    editor.root->pointerPressed(kPointerLeftButton, {162.0f, 80.0f});
    EXPECT_EQ(editor.root->Children().size(), before);
    EXPECT_FALSE(editor.frame.captured);
}

TEST_F(AdornerTest, TheFrameDrawsItsBarAndWhiteHandlesOverTheModuleAndTheBandIsTranslucent)
{
    EditingEditor editor(R"({"gui":{"modules":[
        {"type":"Test Knob","handle":1,"pl":20,"pt":20,"pr":100,"pb":60,"selected":true}]}})");
    editor.root->pointerPressed(kPointerLeftButton, {150.0f, 70.0f}); // a band over the background
    editor.root->pointerMoved(kPointerLeftButton, {190.0f, 90.0f});

    vexa::drawing::Factory factory;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    {
        vexa::drawing::GraphicsContext_Win7 context(&factory, surface);
        editor.root->renderTo(&context);
    }
    cairo_surface_flush(surface);
    const auto pixel = [&](int x, int y)
    {
        const uint8_t* row =
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return std::array<uint8_t, 3>{row[4 * x + 2], row[4 * x + 1], row[4 * x]}; // r, g, b
    };
    // The frame is (19, 15, 101, 61): its bar fills the top 4 units, the top-middle handle sits at
    // (60, 15), and the module's GUI shows inside.
    EXPECT_EQ(pixel(40, 17), (std::array<uint8_t, 3>{30, 144, 255}));
    EXPECT_EQ(pixel(60, 15), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(pixel(60, 40), (std::array<uint8_t, 3>{255, 0, 0}));
    // Sky blue at 0.3 over the light grey background.
    const auto band = pixel(170, 80);
    EXPECT_LT(band[0], 211);
    EXPECT_GT(band[2], 211);
    cairo_surface_destroy(surface);
}
