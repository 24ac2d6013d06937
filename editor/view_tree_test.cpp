#include "editor/testing/test_gui_modules.h"

#include "drawing/cairo/factory.h"
#include "drawing/cairo/graphics_context.h"
#include "sdk/colour_tables.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <set>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

std::vector<int32_t> childHandles(ViewBase& view)
{
    std::vector<int32_t> handles;
    for (const auto& child : view.Children())
        handles.push_back(child->GetHandle());
    return handles;
}

constexpr const char* kThreeOverlapping = R"({"gui":{"width":200,"height":100,"modules":[
  {"type":"Test Knob","handle":1,"pl":0,"pt":0,"pr":50,"pb":50},
  {"type":"Test Knob","handle":2,"pl":20,"pt":20,"pr":70,"pb":70},
  {"type":"Test Knob","handle":3,"pl":100,"pt":0,"pr":150,"pb":50}]}})";

TEST(ViewTree, DocumentOrderIsFrontToBack)
{
    TestEditor editor(kThreeOverlapping);
    // Then the editor's own views: the cable notifier and the automator that feeds it.
    const std::vector<int32_t> handles = childHandles(editor.Root());
    ASSERT_EQ(handles.size(), 5u);
    EXPECT_EQ(std::vector<int32_t>(handles.begin(), handles.begin() + 3), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(handles[4], handles[3] - 1);
    EXPECT_LE(handles[3], -100);

    editor.Root().pointerPressed(kPointerLeftButton, {30.0f, 30.0f}); // A and B overlap here
    EXPECT_EQ(editor.Gui(1)->presses.size(), 1u);
    EXPECT_TRUE(editor.Gui(2)->presses.empty());
    // In A's own coordinates.
    EXPECT_EQ(editor.Gui(1)->presses[0].x, 30.0f);
    editor.Root().pointerPressed(kPointerLeftButton, {60.0f, 60.0f});
    ASSERT_EQ(editor.Gui(2)->presses.size(), 1u);
    EXPECT_EQ(editor.Gui(2)->presses[0].x, 40.0f);
    EXPECT_EQ(editor.Gui(2)->presses[0].y, 40.0f);
}

TEST(ViewTree, LayoutKeepsTheDocumentSizeWithinTheToleranceOnTheFirstLayout)
{
    const struct
    {
        MP1_SIZE wanted;
        MP1_RECT placed;
    } cases[] = {
        {{102.0f, 50.0f}, {10, 20, 110, 70}}, // within 3 units: the document size stays
        {{104.0f, 50.0f}, {10, 20, 114, 70}}, // beyond: the module's size, corner unchanged
        {{100.4f, 53.5f}, {10, 20, 111, 74}}, // a taken size is rounded up
    };
    for (const auto& c : cases)
    {
        TestGui::nextDesired = c.wanted;
        TestEditor editor(
            R"({"gui":{"modules":[{"type":"Test Knob","handle":1,"pl":10,"pt":20,"pr":110,"pb":70}]}})");
        TestGui::nextDesired = {-1.0f, -1.0f};
        const MP1_RECT r = editor.View(1)->GetLayoutRect();
        EXPECT_EQ(r.left, c.placed.left);
        EXPECT_EQ(r.top, c.placed.top);
        EXPECT_EQ(r.right, c.placed.right) << c.wanted.width;
        EXPECT_EQ(r.bottom, c.placed.bottom) << c.wanted.height;
    }
}

TEST(ViewTree, AnEntryWithoutARectangleTakesItsSizeFor100By100AtTheOrigin)
{
    TestGui::nextDesired = {30.0f, 40.0f};
    TestEditor sized(R"({"gui":{"modules":[{"type":"Test Knob","handle":1}]}})");
    TestGui::nextDesired = {-1.0f, -1.0f};
    TestEditor available(R"({"gui":{"modules":[{"type":"Test Knob","handle":1}]}})");

    const MP1_RECT a = sized.View(1)->GetLayoutRect();
    EXPECT_EQ(a.left, 0.0f);
    EXPECT_EQ(a.right, 30.0f);
    EXPECT_EQ(a.bottom, 40.0f);
    const MP1_RECT b = available.View(1)->GetLayoutRect();
    EXPECT_EQ(b.right, 100.0f);
    EXPECT_EQ(b.bottom, 100.0f);
}

TEST(ViewTree, DrawingClearsToLightGreyAndDrawsTheFrontMostLast)
{
    TestEditor editor(kThreeOverlapping);
    editor.Gui(1)->fill = {0.0f, 0.0f, 1.0f, 1.0f}; // A, in front: blue
    editor.Gui(2)->fill = {1.0f, 0.0f, 0.0f, 1.0f}; // B: red

    vexa::drawing::Factory factory;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    {
        vexa::drawing::GraphicsContext_Win7 context(&factory, surface); // an 8-bit target: sRGB stored
        editor.Root().renderTo(&context);
    }
    cairo_surface_flush(surface);
    const auto pixel = [&](int x, int y)
    {
        const uint8_t* row =
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return std::array<uint8_t, 3>{row[4 * x + 2], row[4 * x + 1], row[4 * x]}; // r, g, b
    };
    EXPECT_EQ(pixel(190, 90), (std::array<uint8_t, 3>{211, 211, 211}));
    EXPECT_EQ(pixel(30, 30), (std::array<uint8_t, 3>{0, 0, 255})); // overlap: A on top
    EXPECT_EQ(pixel(65, 65), (std::array<uint8_t, 3>{255, 0, 0}));
    cairo_surface_destroy(surface);
}

TEST(ViewTree, HoverFollowsThePointerAndCaptureTakesEveryEvent)
{
    TestEditor editor(kThreeOverlapping);
    ViewBase& root = editor.Root();
    editor.Gui(3)->onPressed = [](TestGui& gui) { gui.getGraphicsHost()->setCapture(); };
    editor.Gui(3)->pressAnswer = 0;
    EXPECT_EQ(root.pointerPressed(kPointerLeftButton, {120.0f, 10.0f}), 0);
    EXPECT_TRUE(editor.frame.captured);
    // Captured: a press over another module goes to the capturing view (which passes on only
    // presses on its GUI object).
    root.pointerMoved(kPointerLeftButton, {40.0f, 5.0f});
    root.pointerPressed(kPointerLeftButton, {40.0f, 5.0f});
    EXPECT_TRUE(editor.Gui(1)->presses.empty());
    root.pointerPressed(kPointerLeftButton, {130.0f, 10.0f});
    ASSERT_EQ(editor.Gui(3)->presses.size(), 2u);
    EXPECT_EQ(editor.Gui(3)->presses[1].x, 30.0f);
    editor.Gui(3)->getGraphicsHost()->releaseCapture();
    EXPECT_FALSE(editor.frame.captured);
    EXPECT_EQ(root.pointerPressed(kPointerLeftButton, {40.0f, 5.0f}), 0); // on the GUI: taken
    EXPECT_EQ(editor.Gui(1)->presses.size(), 1u);
}

// A controller that serves the PatchCommands host control gets the preset file commands at the top
// of the menu; choosing one sets the parameter to its command, then back to 0 for the next time.
TEST(ViewTree, ARightPressOffersThePresetCommandsOfAControllerThatServesThem)
{
    const char* layout = R"({"gui":{"vst_about_text":"v1","modules":[]}})";
    TestEditor editor(layout);
    editor.controller.AddParameter(60, -1, -1, bytesOf(int32_t{0})); // host control 0 "PatchCommands"
    editor.frame.nextChoice = 1;                                     // "Save Preset"
    const int32_t callsBefore = editor.controller.setFieldCalls;
    EXPECT_EQ(editor.Root().pointerPressed(kPointerRightButton, {100.0f, 100.0f}), 1);
    ASSERT_EQ(editor.frame.menus.size(), 1u);
    std::vector<std::string> texts;
    for (const auto& item : editor.frame.menus[0]->items)
        texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Load Preset", "Save Preset", "Import Bank", "Export Bank", "",
                                               "About..."}));
    EXPECT_EQ(editor.controller.setFieldCalls - callsBefore, 2);
    EXPECT_EQ(editor.controller.parameters[60].value, bytesOf(int32_t{0}));
}

TEST(ViewTree, APressNobodyTakesIsTheBackgroundsAndARightOneOpensTheAboutMenu)
{
    const char* layout = R"({"gui":{"vst_about_text":"version 09/09/2022","modules":[
      {"type":"Test Knob","handle":1,"pl":0,"pt":0,"pr":50,"pb":50}]}})";
    TestEditor editor(layout);
    editor.frame.okCancel = std::make_unique<FakeOkCancel>();
    editor.frame.nextChoice = 1; // the entry at position 1: "About..."
    EXPECT_EQ(editor.Root().pointerPressed(kPointerLeftButton, {100.0f, 100.0f}), -1);
    EXPECT_TRUE(editor.frame.menus.empty());

    EXPECT_EQ(editor.Root().pointerPressed(kPointerRightButton, {100.0f, 100.0f}), 1);
    ASSERT_EQ(editor.frame.menus.size(), 1u);
    const FakeMenu& menu = *editor.frame.menus[0];
    ASSERT_EQ(menu.items.size(), 1u); // the leading separator is dropped
    EXPECT_EQ(menu.items[0].text, "About...");
    EXPECT_EQ(menu.rect.left, 100.0f);
    EXPECT_EQ(menu.rect.right, 220.0f);
    EXPECT_EQ(menu.rect.bottom, 120.0f);
    EXPECT_EQ(menu.refs, 0); // every reference given back
    EXPECT_EQ(editor.frame.okCancel->shown, 1);
    EXPECT_EQ(editor.frame.okCancel->message, "version 09/09/2022");
    EXPECT_EQ(editor.frame.okCancel->caption, "");
}

TEST(ViewTree, WithoutAnAboutTextTheBackgroundMenuIsEmpty)
{
    TestEditor editor(R"({"gui":{"modules":[]}})");
    editor.frame.okCancel = std::make_unique<FakeOkCancel>();
    editor.Root().pointerPressed(kPointerRightButton, {5.0f, 5.0f});
    ASSERT_EQ(editor.frame.menus.size(), 1u);
    EXPECT_TRUE(editor.frame.menus[0]->items.empty());
    EXPECT_EQ(editor.frame.okCancel->shown, 0);
}

TEST(ViewTree, AnUnparsableDocumentGivesAnEmptyPanel)
{
    TestEditor editor("{\"gui\": [not json");
    for (const auto& child : editor.Root().Children()) // only the editor's own invisible modules
        EXPECT_FALSE(child->HasVisual());
    EXPECT_EQ(editor.Presenter().AboutText(), "");
    EXPECT_EQ(editor.Root().pointerPressed(kPointerLeftButton, {1.0f, 1.0f}), -1);
}

TEST(ViewTree, TooltipsComeFromTheFrontMostModuleHit)
{
    TestEditor editor(kThreeOverlapping);
    editor.Gui(1)->tooltip = "front";
    editor.Gui(2)->tooltip = "back";
    EXPECT_EQ(editor.Root().ToolTipAt({30.0f, 30.0f}), "front");
    EXPECT_EQ(editor.Root().ToolTipAt({60.0f, 60.0f}), "back");
    EXPECT_EQ(editor.Root().ToolTipAt({190.0f, 90.0f}), "");

    // The drawing frame asks through the root's graphics face.
    void* face = nullptr;
    ASSERT_EQ(editor.Root().queryInterface(vexa_gui_api::IID_IMpGraphics2, &face), 0);
    auto* graphics = static_cast<vexa_gui_api::IMpGraphics2*>(face);
    vexa_sdk::MpString text;
    EXPECT_EQ(graphics->tooltipAt({30.0f, 30.0f}, &text), 0);
    EXPECT_EQ(text.str(), "front");
    EXPECT_EQ(graphics->tooltipAt({190.0f, 90.0f}, &text), -1);
    graphics->release();
}

// A GUI object that sends a value from its destructor, while the panel is taken down or rebuilt,
// reaches no view that already went and does not count the root again.
TEST(ViewTree, AGuiSendingWhileThePanelGoesIsHarmless)
{
    const std::string linked =
        std::string(kThreeOverlapping).substr(0, std::string(kThreeOverlapping).size() - 2) +
        R"(,"connections":[{"fMod":1,"fPin":3,"tMod":2,"tPin":0},
                                                  {"fMod":3,"fPin":3,"tMod":1,"tPin":0}]}})";
    auto editor = std::make_unique<TestEditor>(linked);
    for (int32_t handle : {1, 2, 3})
        editor->Gui(handle)->sendWhenDestroyed = true;
    editor->Presenter().RefreshView(); // outside any event: the old views go at once
    for (int32_t handle : {1, 2, 3})
        editor->Gui(handle)->sendWhenDestroyed = true;
    editor.reset();
}

TEST(ViewTree, ModuleMessagesReachTheirModuleAndUnknownHandlesAreDropped)
{
    TestEditor editor(kThreeOverlapping);
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_NE(editor.controller.presenter, nullptr);
    editor.controller.presenter->DeliverToModule({7, 3, bytes, 2});
    editor.controller.presenter->DeliverToModule({7, 3, bytes, 42});
    const auto messages = editor.Gui(2)->EventsOf("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].pin, 7);
    EXPECT_EQ(messages[0].bytes, (Bytes{1, 2, 3}));
    EXPECT_TRUE(editor.Gui(1)->EventsOf("message").empty());
}

// A module view destroyed by a rebuild from inside one of its own handlers lives until the
// event returns (AddressSanitizer would report the use after free otherwise).
TEST(ViewTree, ViewsRemovedDuringTheirOwnHandlerGoAfterTheEvent)
{
    TestEditor editor(kThreeOverlapping);
    const int32_t before = TestGui::alive;
    JsonDocPresenter& presenter = editor.Presenter();
    editor.Gui(1)->pressAnswer = 1;
    editor.Gui(1)->onPressed = [&presenter](TestGui& gui)
    {
        presenter.RefreshView();
        gui.getGraphicsHost()->markDirty(nullptr); // the old view is still there to answer
        gui.Send(3, bytesOf(1.0f));
    };
    EXPECT_EQ(editor.Root().pointerPressed(kPointerLeftButton, {10.0f, 10.0f}), 1);
    EXPECT_EQ(TestGui::alive, before); // the old GUIs went after the event, new ones replaced them
    EXPECT_TRUE(editor.Gui(1)->presses.empty());

    // The same from a pin value's callback.
    editor.Gui(2)->onChanged = [&presenter](TestGui&, int32_t) { presenter.RefreshView(); };
    editor.Gui(2)->Send(0, bytesOf(0.5f));
    EXPECT_EQ(TestGui::alive, before);
}

TEST(ViewTree, TheHandleMapHoldsOnlyViewsOfTheTree)
{
    TestEditor editor(R"({"gui":{"modules":[
      {"type":"Test Knob","handle":1,"pl":0,"pt":0,"pr":50,"pb":50},
      {"type":"Container","handle":10,"pl":60,"pt":0,"pr":160,"pb":100,"modules":[
        {"type":"Test Knob","handle":11,"pl":0,"pt":0,"pr":20,"pb":20}]},
      {"type":"Test Knob","handle":1,"pl":200,"pt":0,"pr":250,"pb":50}]}})");
    const auto check = [&]
    {
        std::set<ModuleView*> inTree;
        std::function<void(ViewBase&)> walk = [&](ViewBase& view)
        {
            for (const auto& child : view.Children())
            {
                auto* module = dynamic_cast<ModuleView*>(child.get());
                inTree.insert(module);
                if (auto* sub = dynamic_cast<ViewBase*>(module->Graphics()))
                    walk(*sub);
            }
        };
        walk(editor.Root());
        for (const auto& [handle, view] : editor.Presenter().Handles())
            EXPECT_TRUE(inTree.count(view)) << handle;
    };
    check();
    // The duplicate handle keeps the first view: the one of the first entry, drawn in front.
    EXPECT_EQ(editor.View(1)->GetLayoutRect().left, 0.0f);
    ASSERT_NE(editor.View(11), nullptr);
    editor.Presenter().RefreshView();
    check();
    const uint8_t byte = 0;
    editor.controller.presenter->DeliverToModule({1, 1, &byte, 11}); // reaches the new view only
    EXPECT_EQ(editor.Gui(11)->EventsOf("message").size(), 1u);
}

TEST(ViewTree, EditorsTakeLocalHandlesFromOneCounter)
{
    const char* layout =
        R"({"gui":{"modules":[{"type":"Test Slider","handle":1,"pl":0,"pt":0,"pr":9,"pb":9}]}})";
    const auto automatorHandle = [](TestEditor& editor)
    {
        for (const auto& [handle, view] : editor.Presenter().Handles())
            if (view->Automator())
                return handle;
        return 0;
    };
    TestEditor first(layout);
    TestEditor second(layout);
    const int32_t a = automatorHandle(first);
    const int32_t b = automatorHandle(second);
    EXPECT_LE(a, -100);
    EXPECT_LT(b, a);
}

} // namespace
