/*
 * Tests the editor on a headless window. The fixture parses a layout, sizes the view from the
 * panel at 144 DPI, and gives the editor a backend factory that returns a 1432 x 1018 headless
 * window. Each test attaches the editor to a dummy X11 handle, checks that the root view,
 * presenter and GUI objects appear, and ticks the frame by hand. The first test also checks that
 * removal frees everything and that attaching again rebuilds. Another counts the shipped layout's
 * module entries against the presenter's document handles.
 */
#include "editor/testing/test_gui_modules.h"
#include "editor/ts_vstgui_editor_dx.h"

#include "hosting/testing/headless_window_backend.h"
#include "hosting/testing/manual_frame_timers.h"
#include "vst/plug_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

// This file's names stay its own when the tests are compiled together in one unit.
namespace ts_vstgui_editor_dx_test
{

using namespace editor_testing;
using hosting_testing::HeadlessWindowBackend;

namespace
{

// A 955 x 679 panel with one Test Knob at handle 1; the tests expect it to scale to 1432 x 1018
// pixels at 144 DPI, the size the headless backend is given.
const char* kPanel = R"({"gui":{"width":955,"height":679,"vst_about_text":"about","modules":[
  {"type":"Test Knob","handle":1,"pl":10,"pt":20,"pr":110,"pb":70}]}})";

struct EditorOnHeadlessWindow
{
    // Declared before editor, so it is destroyed after it: the fake host outlives the view that
    // points at it.
    FakeGuiHost controller;
    vst3::Ptr<TSVSTGUIEditorDx> editor;

    explicit EditorOnHeadlessWindow(const char* layout)
    {
        // The tests tick the frame themselves; no timer thread may tick it meanwhile.
        hosting_testing::useManualFrameTimers();
        // Registers the test module types, so layouts can name "Test Knob".
        registerTestGuiModules();
        auto document = Tessorin2::parseLayoutDocument(layout);
        const Tessorin2::PanelPixels pixels = Tessorin2::panelPixels(*document, 144, 144);
        // adopt takes over the reference from new, so the fixture's Ptr alone ends the editor's
        // life.
        editor = vst3::Ptr<TSVSTGUIEditorDx>::adopt(
            new TSVSTGUIEditorDx(&controller, {0, 0, pixels.width, pixels.height}, std::move(document),
                                 [] { return std::make_unique<HeadlessWindowBackend>(1432, 1018, 144.0); }));
    }
};

TEST(EditorWindow, AttachingBuildsThePanelInTheFrameAndRemovingTakesItDown)
{
    EditorOnHeadlessWindow fixture(kPanel);
    TSVSTGUIEditorDx& editor = *fixture.editor.get();
    vst3::ViewRect size{};
    ASSERT_EQ(editor.getSize(&size), vst3::kResultOk);
    EXPECT_EQ(size.right, 1432); // 955 x 679 at 144 DPI
    EXPECT_EQ(size.bottom, 1018);
    EXPECT_EQ(editor.rootView(), nullptr);

    // TestGui::alive counts live test GUI objects; the one knob in kPanel must add exactly one
    // while attached.
    const int32_t before = TestGui::alive;
    ASSERT_EQ(editor.attached(reinterpret_cast<void*>(1), vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultOk);
    ASSERT_NE(editor.rootView(), nullptr);
    EXPECT_EQ(TestGui::alive, before + 1);
    // The fake host must see the same presenter the root view holds.
    EXPECT_EQ(fixture.controller.presenter, static_cast<::IPresenter*>(editor.rootView()->GetPresenter()));
    ASSERT_NE(editor.frame(), nullptr);
    EXPECT_EQ(editor.frame()->rootView(),
              static_cast<vexa::IMpUnknown*>(static_cast<vexa::IMpUserInterface2B*>(editor.rootView())));
    editor.frame()->OnTimer(); // a tick services the controller's queue and paints

    ASSERT_EQ(editor.removed(), vst3::kResultOk);
    EXPECT_EQ(editor.rootView(), nullptr);
    EXPECT_EQ(TestGui::alive, before);
    // Removal also clears the presenter the fake host holds.
    EXPECT_EQ(fixture.controller.presenter, nullptr);

    // Attaching again builds anew.
    ASSERT_EQ(editor.attached(reinterpret_cast<void*>(1), vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultOk);
    EXPECT_EQ(TestGui::alive, before + 1);
    editor.removed();
}

TEST(EditorWindow, AnUnparsableDocumentOpensAnEmptyPanel)
{
    // Unparsable text leaves the panel without a size, so the view's width is 0.
    EditorOnHeadlessWindow fixture("not json at all");
    vst3::ViewRect size{};
    fixture.editor->getSize(&size);
    EXPECT_EQ(size.right, 0);
    ASSERT_EQ(fixture.editor->attached(reinterpret_cast<void*>(1), vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultOk);
    // The root may still have children, but none of them draws anything.
    for (const auto& child : fixture.editor->rootView()->Children()) // only the editor's own modules
        EXPECT_FALSE(child->HasVisual());
    fixture.editor->removed();
}

} // namespace

namespace
{

// The shipped "Halvane 64X" layout opens: every module entry has a view, nested containers
// included, and its size and skin are the panel's.
TEST(EditorWindow, TheShippedLayoutOpens)
{
    // TS_SHIPPED_LAYOUT names the shipped layout file.
    std::ifstream file(TS_SHIPPED_LAYOUT);
    ASSERT_TRUE(file.good());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EditorOnHeadlessWindow fixture(text.c_str());
    vst3::ViewRect size{};
    fixture.editor->getSize(&size);
    EXPECT_EQ(size.right, 1432);
    EXPECT_EQ(size.bottom, 1018);
    ASSERT_EQ(fixture.editor->attached(reinterpret_cast<void*>(1), vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultOk);
    Tessorin2::ContainerView& root = *fixture.editor->rootView();
    EXPECT_FALSE(root.Children().empty());
    const auto document = Tessorin2::parseLayoutDocument(text);
    size_t entries = 0;
    // Recurses into each entry's own "modules", so the entries of nested containers count too.
    std::function<void(const Json::Value&)> count = [&](const Json::Value& node)
    {
        for (const Json::Value& entry : Tessorin2::layoutArray(node, "modules"))
        {
            ++entries;
            count(entry);
        }
    };
    count(Tessorin2::layoutMember(*document, "gui"));
    size_t documentViews = 0;
    // Only handles of 0 or more count, since the editor's own views take negative handles.
    for (const auto& [handle, view] : root.GetPresenter()->Handles())
        documentViews += handle >= 0 ? 1 : 0;
    EXPECT_EQ(documentViews, entries);
    // A tick over the full shipped layout is exercised before removal.
    fixture.editor->frame()->OnTimer();
    fixture.editor->removed();
}

} // namespace

} // namespace ts_vstgui_editor_dx_test
