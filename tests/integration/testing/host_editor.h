#pragma once
// The plug-in's editor opened as a host opens it, in two steps so that a test can act between them
// (check the view's size, start an embedder on the parent): the controller's view and its size with
// a parent window of that size on the test display, then the host's frame and the view attached.
// Both steps fail the running test (and answer false) when the view refuses one. [UI thread]

#include <gtest/gtest.h>

#include "hosting/testing/xvfb_display.h"
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/plug_frame.h"
#include "vst/plug_view.h"

namespace integration_testing
{

struct HostEditor
{
    vst3::Ptr<vst3::IPlugView> view;
    vst3::ViewRect size{};
    Window parent = 0;
    vst3::Ptr<host::PlugFrame> frame;
};

// Makes the view, reads its size and makes the parent window.
inline bool openEditorView(vst3::IEditController& controller, hosting_testing::TestDisplay& display,
                           HostEditor& editor)
{
    editor.view = vst3::Ptr<vst3::IPlugView>::adopt(controller.createView(vst3::kEditorViewType));
    EXPECT_TRUE(editor.view) << "the controller made no editor view";
    if (!editor.view)
        return false;
    const bool sized = editor.view->getSize(&editor.size) == vst3::kResultOk;
    EXPECT_TRUE(sized) << "the editor view gave no size";
    if (!sized)
        return false;
    editor.parent = display.makeParentWindow(0, 0, editor.size.getWidth(), editor.size.getHeight());
    return true;
}

// Gives the view the host's frame and attaches it to the parent window.
inline bool attachEditorView(host::HostContext& context, HostEditor& editor)
{
    editor.frame = vst3::Ptr<host::PlugFrame>::adopt(new host::PlugFrame(context));
    const bool framed = editor.view->setFrame(editor.frame.get()) == vst3::kResultOk;
    EXPECT_TRUE(framed) << "the view refused the host's frame";
    const bool attached =
        framed && editor.view->attached(reinterpret_cast<void*>(editor.parent),
                                        vst3::kPlatformTypeX11EmbedWindowID) == vst3::kResultOk;
    EXPECT_TRUE(attached) << "the view refused the host's window";
    return attached;
}

} // namespace integration_testing
