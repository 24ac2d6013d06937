// The built plug-in's drop-down lists clicked as a musician clicks them, in a host window on a test
// display, with the host's run loop going on all the while: XTest presses and releases in their
// real order, the menu opening between them.

// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "hosting/testing/xvfb_display.h"
#include "tests/integration/testing/host_editor.h"

#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/plug_frame.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/plug_view.h"
#include "vst/text.h"

#include "engine/util/utf8.h"
#include "tools/host/window_pixels.h"

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace
{
using namespace vst3;
using hosting_testing::TestDisplay;
using hosting_testing::testDisplayName;
using integration_testing::attachEditorView;
using integration_testing::HostEditor;
using integration_testing::openEditorView;

// The "Bank 1 Shape" field on the panel, and its menu's items below its top edge (20 pixels each:
// "Linear", "Soft", ...).
constexpr int kShapeFieldX = 860;
constexpr int kShapeFieldTop = 68;
constexpr int kItemHeight = 20;

ParamID parameterId(IEditController& controller, const std::string& title)
{
    ParameterInfo info{};
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
        if (controller.getParameterInfo(i, info) == kResultOk && encodeUtf8(textView(info.title)) == title)
            return info.id;
    return 0;
}

// The popups open now: the viewable override-redirect windows on the root (menus and boxes).
int openPopups(TestDisplay& display)
{
    return static_cast<int>(display.overrideRedirectWindows().size());
}

// The built plug-in's editor in a host window on the test display, drawn and ready for input.
struct OpenPanel
{
    OpenPanel()
    {
        if (!display)
            return;
        ::setenv("DISPLAY", testDisplayName().c_str(), 1);
        shape = parameterId(controller, "Bank 1 Shape");
        if (!openEditorView(controller, display, editor) || !attachEditorView(*context.get(), editor))
            return;
        context->runUntil(
            [&]
            {
                return host::capture(display.get(), editor.parent, editor.size.getWidth(),
                                     editor.size.getHeight())
                           .colourCount() > 8;
            },
            std::chrono::milliseconds(5000));
        instance.handler().takeEdits();
        ready = true;
    }
    ~OpenPanel()
    {
        if (editor.view)
        {
            editor.view->removed();
            editor.view->setFrame(nullptr);
        }
        if (editor.parent != 0)
        {
            XDestroyWindow(display.get(), editor.parent);
            XSync(display.get(), False);
        }
    }
    // The host's loop for 100 ms.
    void idle()
    {
        context->runUntil([] { return false; }, std::chrono::milliseconds(100));
    }

    TestDisplay display;
    host::Vst3Module module{TS_VST3_BUNDLE};
    Ptr<host::HostContext> context = Ptr<host::HostContext>::adopt(new host::HostContext);
    host::PluginInstance instance{module.factory(), *context.get()};
    IEditController& controller = *instance.controller();
    ParamID shape = 0;
    HostEditor editor;
    bool ready = false;
};

std::string valueText(IEditController& controller, ParamID id)
{
    String128 text{};
    controller.getParamStringByValue(id, controller.getParamNormalized(id), text);
    return encodeUtf8(textView(text));
}

// The built plug-in as a host makes it: its module, the host's context and one instance.
struct HostedPlugin
{
    host::Vst3Module module{TS_VST3_BUNDLE};
    Ptr<host::HostContext> context = Ptr<host::HostContext>::adopt(new host::HostContext);
    host::PluginInstance instance{module.factory(), *context.get()};
    IEditController& controller = *instance.controller();
};

// Opens the controller's editor in a host window on `display` and runs the host's loop until the
// panel is drawn.
void openDrawnPanel(TestDisplay& display, host::HostContext& context, IEditController& controller,
                    HostEditor& editor)
{
    ASSERT_TRUE(openEditorView(controller, display, editor));
    ASSERT_TRUE(attachEditorView(context, editor));
    context.runUntil(
        [&]
        {
            return host::capture(display.get(), editor.parent, editor.size.getWidth(),
                                 editor.size.getHeight())
                       .colourCount() > 8;
        },
        std::chrono::milliseconds(5000));
}

// Takes the view out of the host's window and closes the window.
void closePanel(TestDisplay& display, HostEditor& editor)
{
    EXPECT_EQ(editor.view->removed(), kResultOk);
    EXPECT_EQ(editor.view->setFrame(nullptr), kResultOk);
    XDestroyWindow(display.get(), editor.parent);
    XSync(display.get(), False);
}
} // namespace

// Two ordinary clicks choose "Soft": the first opens the menu (its release, over "Linear", chooses
// nothing), the second chooses. A third click opens the menu again over "Linear" and Escape closes
// it without a change. Meanwhile the host's run loop never stops: each idle returns on time.
TEST(BuiltPluginMenus, TwoClicksChooseABankShapeAndTheHostLoopRunsMeanwhile)
{
    TestDisplay display;
    ASSERT_TRUE(display) << "no X display for the test";
    ::setenv("DISPLAY", testDisplayName().c_str(), 1);
    HostedPlugin plugin;
    const ParamID shape = parameterId(plugin.controller, "Bank 1 Shape");
    ASSERT_NE(shape, 0u);
    HostEditor editor;
    ASSERT_NO_FATAL_FAILURE(openDrawnPanel(display, *plugin.context.get(), plugin.controller, editor));
    plugin.instance.handler().takeEdits();

    // Each idle is the host's loop for 100 ms; one that takes far longer was held by a modal loop.
    using Clock = std::chrono::steady_clock;
    auto longestIdle = Clock::duration::zero();
    const auto idle = [&]
    {
        const auto start = Clock::now();
        plugin.context->runUntil([] { return false; }, std::chrono::milliseconds(100));
        longestIdle = std::max(longestIdle, Clock::now() - start);
    };
    const auto clickAt = [&](int y)
    {
        display.movePointer(kShapeFieldX, y);
        idle();
        display.button(1, true);
        idle();
        display.button(1, false);
        idle();
    };

    clickAt(kShapeFieldTop + kItemHeight / 2); // opens the menu; the release lands on "Linear"
    EXPECT_TRUE(plugin.instance.handler().takeEdits().empty()) << "the opening click chose an item";
    clickAt(kShapeFieldTop + kItemHeight + kItemHeight / 2); // "Soft"
    EXPECT_FALSE(plugin.instance.handler().takeEdits().empty());
    EXPECT_EQ(valueText(plugin.controller, shape), "Soft");

    clickAt(kShapeFieldTop + kItemHeight / 2);
    display.key(XK_Escape, true);
    display.key(XK_Escape, false);
    idle();
    EXPECT_TRUE(plugin.instance.handler().takeEdits().empty());
    EXPECT_EQ(valueText(plugin.controller, shape), "Soft");
    EXPECT_LT(longestIdle, std::chrono::milliseconds(1000));

    closePanel(display, editor);
}

// The shape interpolation and the curve amounts' sync are named lists on the panel, drawn as the
// bank shapes are: a field under the control's name whose menu offers the entries by name; choosing
// the second entry sets the host parameter to it.
TEST(BuiltPluginMenus, TheInterpolationAndTheSyncAreListsChosenByName)
{
    TestDisplay display;
    ASSERT_TRUE(display) << "no X display for the test";
    ::setenv("DISPLAY", testDisplayName().c_str(), 1);
    HostedPlugin plugin;
    HostEditor editor;
    ASSERT_NO_FATAL_FAILURE(openDrawnPanel(display, *plugin.context.get(), plugin.controller, editor));
    const auto clickAt = [&](int y)
    {
        display.movePointer(kShapeFieldX, y);
        plugin.context->runUntil([] { return false; }, std::chrono::milliseconds(100));
        display.button(1, true);
        plugin.context->runUntil([] { return false; }, std::chrono::milliseconds(100));
        display.button(1, false);
        plugin.context->runUntil([] { return false; }, std::chrono::milliseconds(100));
    };

    // The fields' top edges: below the "Shapes" frame's title, the interpolation's, then the sync's.
    const struct
    {
        const char* name;
        int fieldTop;
        const char* first;
        const char* second;
    } lists[] = {{"Shape Interpolation", 540, "Linear", "Spline"},
                 {"Curve Amount Sync", 584, "Free", "LFO 1 Cycle"}};
    for (const auto& list : lists)
    {
        const ParamID id = parameterId(plugin.controller, list.name);
        ASSERT_NE(id, 0u) << list.name;
        EXPECT_EQ(valueText(plugin.controller, id), list.first);
        clickAt(list.fieldTop + kItemHeight / 2); // opens the menu
        clickAt(list.fieldTop + kItemHeight + kItemHeight / 2);
        EXPECT_EQ(valueText(plugin.controller, id), list.second) << list.name;
    }

    closePanel(display, editor);
}

// A wheel notch over an item of the open list, "Gate", chooses nothing: only a click does.
TEST(BuiltPluginMenus, AWheelNotchOverAnOpenListChoosesNothing)
{
    OpenPanel panel;
    ASSERT_TRUE(panel.ready);
    TestDisplay& display = panel.display;
    display.movePointer(kShapeFieldX, kShapeFieldTop + kItemHeight / 2);
    panel.idle();
    const int before = openPopups(display); // the host's window
    display.button(1, true);
    panel.idle();
    display.button(1, false); // the menu is open, the release over "Linear"
    panel.idle();
    ASSERT_EQ(openPopups(display), before + 1);
    display.movePointer(kShapeFieldX, kShapeFieldTop + 3 * kItemHeight + kItemHeight / 2); // "Gate"
    panel.idle();
    for (unsigned int button : {4u, 5u})
    {
        display.button(button, true);
        display.button(button, false);
        panel.idle();
    }
    EXPECT_TRUE(panel.instance.handler().takeEdits().empty()) << "the wheel chose an item";
    EXPECT_EQ(valueText(panel.controller, panel.shape), "Linear");
    EXPECT_EQ(openPopups(display), before + 1);
    display.key(XK_Escape, true);
    display.key(XK_Escape, false);
    panel.idle();
    EXPECT_EQ(openPopups(display), before);
}

// The shape editor takes the pointer on every press; a right press on it opens its module's menu,
// and that one only.
TEST(BuiltPluginMenus, ARightClickOnTheShapeEditorOpensOneMenu)
{
    OpenPanel panel;
    ASSERT_TRUE(panel.ready);
    TestDisplay& display = panel.display;
    display.movePointer(754, 565); // the shape editor's middle
    panel.idle();
    const int before = openPopups(display); // the host's window
    display.button(3, true);
    panel.idle();
    display.button(3, false);
    panel.idle();
    EXPECT_EQ(openPopups(display), before + 1);
    for (int i = 0; i < 2; ++i)
    {
        display.key(XK_Escape, true);
        display.key(XK_Escape, false);
        panel.idle();
    }
    EXPECT_EQ(openPopups(display), before);
    EXPECT_TRUE(panel.instance.handler().takeEdits().empty());

    // The shape editor holds the pointer no longer: a click elsewhere reaches what it lands on.
    display.movePointer(kShapeFieldX, kShapeFieldTop + kItemHeight / 2);
    panel.idle();
    display.button(1, true);
    panel.idle();
    display.button(1, false);
    panel.idle();
    EXPECT_EQ(openPopups(display), before + 1) << "the click after the menu opened no list";
    display.key(XK_Escape, true);
    display.key(XK_Escape, false);
    panel.idle();
}
