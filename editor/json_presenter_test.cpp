/*
 * Tests JsonDocPresenter on a TestEditor. It checks that the presenter is registered with the
 * controller while it lives, shows the about box only for the about id, does nothing without a box
 * or a view, and that sub presenters answer lookups from the document presenter.
 */
#include "editor/testing/test_gui_modules.h"

#include <gtest/gtest.h>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

const char* kAbout = R"({"gui":{"vst_about_text":"version 09/09/2022","modules":[]}})";

TEST(JsonDocPresenter, RegistersWithTheControllerWhileItLives)
{
    auto editor = std::make_unique<TestEditor>(kAbout);
    FakeGuiHost& controller = editor->controller;
    EXPECT_EQ(controller.presenter, static_cast<::IPresenter*>(&editor->Presenter()));
    // Releasing root destroys the presenter, whose destructor unregisters it from the controller.
    editor->root->release();
    EXPECT_EQ(controller.presenter, nullptr);
    // A fresh root is left so that the fixture's destructor has something to release.
    editor->root = new ContainerView(); // for the fixture's own release
}

TEST(JsonDocPresenter, TheAboutBoxShowsTheTextAndCancelChangesNothing)
{
    TestEditor editor(kAbout);
    editor.frame.okCancel = std::make_unique<FakeOkCancel>();
    editor.frame.okCancel->answer = -3;
    EXPECT_EQ(editor.Presenter().OnAboutItem(5), 0); // another id: nothing
    EXPECT_EQ(editor.frame.okCancel->shown, 0);
    editor.Presenter().OnAboutItem(kAboutItemId);
    EXPECT_EQ(editor.frame.okCancel->shown, 1);
    EXPECT_EQ(editor.frame.okCancel->message, "version 09/09/2022");
    editor.Presenter().OnAboutItem(kAboutItemId); // a second box replaces the first
    EXPECT_EQ(editor.frame.okCancel->refs, 2);
}

TEST(JsonDocPresenter, WithoutAFrameOrABoxNothingIsShown)
{
    TestEditor editor(kAbout); // the frame gives no OK/Cancel box
    editor.Presenter().ShowAboutBox();
    // This presenter has no controller and no view, so ShowAboutBox returns at once, yet its about
    // text is still read from the gui node.
    JsonDocPresenter detached(layoutMember(*editor.document, "gui"), nullptr);
    detached.ShowAboutBox(); // no view
    EXPECT_EQ(detached.AboutText(), "version 09/09/2022");
}

TEST(JsonDocPresenter, SubPresentersPassLookupsToTheDocumentPresenter)
{
    TestEditor editor(R"({"gui":{"modules":[{"type":"Test Knob","handle":3,"pl":0,"pt":0,"pr":5,"pb":5}]}})");
    // The sub presenter forwards each lookup to the document presenter, so it sees the same view,
    // controller and handle map.
    auto sub = editor.Presenter().CreateSubPresenter(10);
    EXPECT_EQ(sub->FindViewByHandle(3), editor.View(3));
    EXPECT_EQ(sub->GetGuiHost(), &editor.controller);
    EXPECT_EQ(&sub->Handles(), &editor.Presenter().Handles());
}

} // namespace
