// The built plug-in's editor on Windows, as a Windows host opens it: the VST3 view attached to the
// host's HWND (no run loop: the view's timers tick through this thread's message loop) and the
// VST 2.4 library's editor opened with effEditOpen in an HWND; the panel drawn through Direct2D, and
// the context menu and the file chooser of its Load Preset command opened and closed through
// their windows while Windows' modal loops run them. Under Wine, on an Xvfb display.

#include "hosting/win32/win32_test_windows.h"

#include "tools/host/window_pixels.h"
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/plug_view.h"
#include "vst/vst2/aeffect.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

namespace
{
using namespace vst3;
using win32_testing::findThreadWindow;
using win32_testing::HostWindow;
using win32_testing::pressInMenu;
using win32_testing::pressKeys;
using win32_testing::pumpUntil;
using win32_testing::WhileOpen;

// A bare background shows a few colours; the drawn panel, its controls and text many more.
constexpr size_t kPanelColours = 8;

// The host window's only child: the editor's frame window.
HWND editorWindow(HWND host)
{
    return FindWindowExW(host, nullptr, nullptr, nullptr);
}

bool panelDrawn(HWND host, int width, int height)
{
    return pumpUntil([&] { return host::capture(host, width, height).colourCount() > kPanelColours; });
}

// A right click on the panel's margin, outside every control: the editor's context menu.
void rightClickMargin(HWND editor)
{
    const LPARAM at = MAKELPARAM(4, 4);
    PostMessageW(editor, WM_MOUSEMOVE, 0, at);
    PostMessageW(editor, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(editor, WM_RBUTTONUP, 0, at);
}

// Opens the context menu, presses `keys` in it once it shows and pumps until it has closed; false
// when no menu showed.
bool useContextMenu(HWND editor, const std::vector<WPARAM>& keys)
{
    bool seen = false;
    WhileOpen hand(pressInMenu(keys, seen));
    rightClickMargin(editor);
    return pumpUntil([&] { return hand.finished() && findThreadWindow(L"#32768") == nullptr; }) && seen;
}

class Win32Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = Ptr<IPlugView>::adopt(instance.controller()->createView(kEditorViewType));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
        ASSERT_EQ(view->getSize(&size), kResultOk);
        host = std::make_unique<HostWindow>(size.getWidth(), size.getHeight());
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->get()), kPlatformTypeHWND), kResultOk);
        ASSERT_TRUE(panelDrawn(host->get(), size.getWidth(), size.getHeight())) << "the panel was not drawn";
        instance.handler().takeEdits();
    }
    void TearDown() override
    {
        if (view && view->removed() == kResultOk)
        {
            EXPECT_EQ(editorWindow(host->get()), nullptr) << "the editor left its window behind";
        }
    }

    host::Vst3Module module{TS_VST3_BUNDLE};
    Ptr<host::HostContext> context = Ptr<host::HostContext>::adopt(new host::HostContext);
    host::PluginInstance instance{module.factory(), *context.get()};
    Ptr<IPlugView> view;
    ViewRect size{};
    std::unique_ptr<HostWindow> host;
};
} // namespace

// The view lives in a child window of the host's, drawn, and goes with removed().
TEST_F(Win32Editor, TheViewDrawsThePanelInAChildOfTheHostWindow)
{
    HWND editor = editorWindow(host->get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(GetParent(editor), host->get());
    RECT client{};
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right, size.getWidth());
    EXPECT_EQ(client.bottom, size.getHeight());
    EXPECT_TRUE(IsWindowEnabled(host->get()));
}

// Escape closes the context menu with nothing done; its first command, Load Preset, opens the
// common item dialog over the host's window, which takes no input until the dialog is cancelled and
// closes with the parameters as they were.
TEST_F(Win32Editor, TheContextMenuAndTheLoadPresetChooserOpenAndClose)
{
    HWND editor = editorWindow(host->get());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(useContextMenu(editor, {VK_ESCAPE})) << "no context menu showed";
    EXPECT_EQ(findThreadWindow(L"#32770"), nullptr) << "Escape started a command";

    // One hand for both: the menu's, then the chooser's (one runs at a time).
    bool menuSeen = false;
    bool chooserSeen = false;
    bool hostDisabled = false;
    WhileOpen hand(
        [&]
        {
            if (HWND menu = findThreadWindow(L"#32768"))
            {
                if (!menuSeen)
                    pressKeys(menu, {VK_DOWN, VK_RETURN});
                menuSeen = true;
                return false;
            }
            HWND chooser = findThreadWindow(L"#32770");
            if (chooser == nullptr)
                return false;
            chooserSeen = true;
            hostDisabled = !IsWindowEnabled(host->get());
            PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
    rightClickMargin(editor);
    ASSERT_TRUE(pumpUntil([&] { return hand.finished() && findThreadWindow(L"#32770") == nullptr; }))
        << "no file chooser showed, or it did not close";
    EXPECT_TRUE(menuSeen);
    EXPECT_TRUE(chooserSeen);
    EXPECT_TRUE(hostDisabled) << "the host's window took input while the chooser was open";
    EXPECT_TRUE(IsWindowEnabled(host->get()));
    EXPECT_TRUE(instance.handler().takeEdits().empty()) << "a cancelled Load Preset changed parameters";
}

// The VST 2.4 library's editor: its size, effEditOpen in the host's HWND drawing the panel, and
// effEditClose taking its window away.
TEST(Win32Vst2Editor, OpensInTheHostWindowDrawsAndCloses)
{
    host::Vst2Plugin plugin(TS_VST2_LIBRARY);
    const auto size = plugin.editorSize();
    ASSERT_TRUE(size) << "effEditGetRect gave no rectangle";
    const auto [width, height] = *size;
    HostWindow host(width, height);
    ASSERT_EQ(plugin.dispatch(vst2::effEditOpen, 0, 0, host.get()), 1);
    EXPECT_NE(editorWindow(host.get()), nullptr);
    EXPECT_TRUE(panelDrawn(host.get(), width, height)) << "the panel was not drawn";
    plugin.dispatch(vst2::effEditClose);
    EXPECT_EQ(editorWindow(host.get()), nullptr) << "the editor left its window behind";
}
