// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "hosting/drawing_frame.h"
#include "hosting/x11/x11_window_backend.h"

#include "hosting/testing/counting_completion.h"
#include "hosting/testing/fake_root_view.h"
#include "hosting/testing/manual_frame_timers.h"
#include "hosting/testing/xvfb_display.h"

#include "sdk/mp_string.h"

#include <X11/keysym.h>

#include <chrono>
#include <thread>

using namespace VexaGuiHosting;
using namespace hosting_testing;

namespace
{
constexpr int kParentX = 50;
constexpr int kParentY = 60;

using Completion = CountingCompletion;

struct X11Frame : ::testing::Test
{
    void SetUp() override
    {
        useManualFrameTimers();
        ASSERT_TRUE(input) << "no X display for the test";
        windowsBefore = input.countWindows();
        parent = input.makeParentWindow(kParentX, kParentY, 200, 100);
        backend = X11WindowBackend::open(testDisplayName().c_str());
        ASSERT_TRUE(backend);
        frame = std::make_unique<DrawingFrame>(*backend);
        ASSERT_TRUE(frame->CreateContainerView(view.unknown()));
        ASSERT_TRUE(frame->CreateWindowAndDevice(parent));
    }
    void TearDown() override
    {
        frame.reset();
        backend.reset();
        if (parent != 0)
        {
            XDestroyWindow(input.get(), parent);
            XSync(input.get(), False);
        }
    }
    // Ticks until `done` (at most about 3 s).
    bool tickUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 600 && !done(); ++i)
        {
            frame->OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    TestDisplay input;
    int windowsBefore = 0;
    Window parent = 0;
    std::unique_ptr<X11WindowBackend> backend;
    FakeRootView view;
    std::unique_ptr<DrawingFrame> frame;
};
} // namespace

TEST_F(X11Frame, TheEmbeddedFramePaintsPixelsIntoItsChildWindow)
{
    const Window child = static_cast<Window>(frame->getWindowHandle());
    ASSERT_NE(child, 0u);
    EXPECT_TRUE(tickUntil([&] { return input.pixel(child, 100, 50) == 0xFF0000; }));
    view.colour = {0, 0, 1, 1};
    const MP1_RECT r{10, 10, 20, 20};
    frame->markDirty(&r);
    EXPECT_TRUE(tickUntil([&] { return input.pixel(child, 15, 15) == 0x0000FF; }));
    EXPECT_EQ(input.pixel(child, 100, 50), 0xFF0000u); // outside the dirty rectangle: untouched
}

TEST_F(X11Frame, AClickReachesTheRootViewWithItsFlags)
{
    input.movePointer(kParentX + 30, kParentY + 45);
    input.key(XK_Shift_L, true);
    input.button(1, true);
    input.button(1, false);
    input.key(XK_Shift_L, false);
    ASSERT_TRUE(tickUntil([&] { return view.pointer.size() >= 3; }));
    std::vector<PointerCall> buttons;
    for (const PointerCall& c : view.pointer)
        if (c.kind != 'm')
            buttons.push_back(c);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].kind, 'p');
    EXPECT_EQ(buttons[0].flags, 0x12415);
    EXPECT_EQ(buttons[0].point.x, 30.0f);
    EXPECT_EQ(buttons[0].point.y, 45.0f);
    EXPECT_EQ(buttons[1].kind, 'r');
    EXPECT_EQ(buttons[1].flags, 0x12414);
}

TEST_F(X11Frame, CaptureKeepsMotionComingFromOutsideTheWindow)
{
    view.onPointer = [&](const PointerCall& c)
    {
        if (c.kind == 'p')
            frame->setCapture();
    };
    input.movePointer(kParentX + 10, kParentY + 10);
    input.button(1, true);
    ASSERT_TRUE(tickUntil(
        [&]
        {
            int32_t captured = 0;
            frame->getCapture(&captured);
            return captured != 0;
        }));
    input.movePointer(kParentX + 400, kParentY + 300);
    EXPECT_TRUE(tickUntil([&] { return !view.pointer.empty() && view.pointer.back().point.x == 400.0f; }));
    EXPECT_EQ(view.pointer.back().kind, 'm');
    EXPECT_EQ(view.pointer.back().point.y, 300.0f);
    input.button(1, false);
    frame->releaseCapture();
}

TEST_F(X11Frame, AMenuItemIsChosenWithThePointer)
{
    Completion done;
    int32_t chosen = -1;
    view.onPointer = [&](const PointerCall& c)
    {
        if (c.kind != 'p')
            return;
        void* out = nullptr;
        const MP1_RECT at{20, 10, 60, 30};
        frame->newPopupMenu(&at, &out);
        auto* menu = static_cast<vexa_gui::IMpPlatformMenu*>(out);
        menu->appendItem("One", 11, 0);
        menu->appendItem("Two", 22, 0);
        // While the menu is open the frame keeps ticking; the "user" acts from the ticks.
        int step = 0;
        frame->SetQueueService(
            [&]
            {
                if (++step == 10)
                    input.movePointer(kParentX + 40, kParentY + 10 + 30); // the second item (20 px each)
                else if (step == 20)
                    input.button(1, true);
                else if (step == 22)
                    input.button(1, false);
                else if (step == 400) // the menu never ends the test by hanging
                {
                    input.key(XK_Escape, true);
                    input.key(XK_Escape, false);
                }
            });
        menu->popUp(&done);
        frame->SetQueueService({});
        chosen = menu->chosenId();
        menu->release();
    };
    input.movePointer(kParentX + 20, kParentY + 10);
    input.button(3, true);
    input.button(3, false);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(chosen, 22);
}

TEST_F(X11Frame, TextTypedIntoTheTextBoxReplacesTheSelectedText)
{
    Completion done;
    std::string text;
    view.onPointer = [&](const PointerCall& c)
    {
        if (c.kind != 'p')
            return;
        void* out = nullptr;
        const MP1_RECT at{10, 10, 110, 30};
        frame->newTextEntry(&at, &out);
        auto* entry = static_cast<vexa_gui::IMpPlatformText*>(out);
        entry->putText("old");
        int step = 0;
        // One key per tick: keys faked together may reach the server in keycode order.
        frame->SetQueueService(
            [&]
            {
                ++step;
                if (step == 10 || step == 14 || step == 18)
                    input.typeText(std::string(1, "abc"[(step - 10) / 4]));
                else if (step == 22 || step == 400) // 400: the box never ends the test by hanging
                {
                    input.key(step == 22 ? XK_Return : XK_Escape, true);
                    input.key(step == 22 ? XK_Return : XK_Escape, false);
                }
            });
        entry->popUp(&done);
        frame->SetQueueService({});
        vexa_sdk::MpString s;
        entry->fetchText(&s);
        text = s.str();
        entry->release();
    };
    input.movePointer(kParentX + 20, kParentY + 20);
    input.button(1, true);
    input.button(1, false);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(text, "abc");
}

TEST_F(X11Frame, TheOkCancelBoxAnswersReturnAndEscape)
{
    void* out = nullptr;
    frame->newOkCancelBox(0, &out);
    auto* box = static_cast<vexa_gui::IMpOkCancelDialog*>(out);
    box->setCaption("Replace");
    box->setMessage("Overwrite the preset?");
    Completion done;
    for (const unsigned long answer : {XK_Return, XK_Escape})
    {
        int step = 0;
        frame->SetQueueService(
            [&]
            {
                if (++step == 10)
                {
                    input.key(answer, true);
                    input.key(answer, false);
                }
            });
        box->popUp(&done);
    }
    frame->SetQueueService({});
    box->release();
    EXPECT_EQ(done.results, (std::vector<int32_t>{0, -3}));
}

TEST_F(X11Frame, ModifierKeysHeldNowAreReported)
{
    input.key(XK_Control_L, true);
    input.key(XK_Alt_L, true);
    EXPECT_EQ(backend->modifierKeyState(), kModifierControl | kModifierAlt);
    input.key(XK_Alt_L, false);
    input.key(XK_Control_L, false);
    EXPECT_EQ(backend->modifierKeyState(), 0);
}

TEST_F(X11Frame, DestroyingTheFrameLeavesNoWindowBehind)
{
    view.tooltip = "tip";
    input.movePointer(kParentX + 5, kParentY + 5);
    tickUntil([] { return false; }); // long enough for the tooltip to show
    EXPECT_GT(input.countWindows(), windowsBefore + 1);
    frame.reset();
    backend.reset();
    XDestroyWindow(input.get(), parent);
    parent = 0;
    EXPECT_EQ(input.countWindows(), windowsBefore);
}
