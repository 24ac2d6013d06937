#include "hosting/testing/x11_frame_fixture.h"

#include "hosting/testing/counting_completion.h"

#include "sdk/mp_string.h"

#include <X11/keysym.h>
#include <poll.h>

// This file's names stay its own when the tests are compiled together in one unit.
namespace x11_frame_test
{

using namespace VexaGuiHosting;
using namespace hosting_testing;

namespace
{
using Completion = CountingCompletion;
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
    Completion& done = completion();
    vexa_gui::IMpPlatformMenu* menu = nullptr;
    int32_t chosen = -1;
    done.inside = [&] { chosen = menu->chosenId(); };
    view.onPointer = [&](const PointerCall& c)
    {
        if (c.kind != 'p' || menu != nullptr)
            return;
        void* out = nullptr;
        const MP1_RECT at{20, 10, 60, 30};
        frame->newPopupMenu(&at, &out);
        menu = static_cast<vexa_gui::IMpPlatformMenu*>(out);
        menu->appendItem("One", 11, 0);
        menu->appendItem("Two", 22, 0);
        menu->popUp(&done);
    };
    script(
        {{10, [&] { input.movePointer(kParentX + 40, kParentY + 10 + 30); }}, // the second item (20 px each)
         {20, [&] { input.button(1, true); }},
         {22, [&] { input.button(1, false); }},
         {400, [&] { press(XK_Escape); }}}); // the menu never ends the test by hanging
    input.movePointer(kParentX + 20, kParentY + 10);
    click(3);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(chosen, 22);
    menu->release();
}

TEST_F(X11Frame, TextTypedIntoTheTextBoxReplacesTheSelectedText)
{
    Completion& done = completion();
    vexa_gui::IMpPlatformText* entry = nullptr;
    std::string text;
    done.inside = [&]
    {
        vexa_sdk::MpString s;
        entry->fetchText(&s);
        text = s.str();
    };
    view.onPointer = [&](const PointerCall& c)
    {
        if (c.kind != 'p' || entry != nullptr)
            return;
        void* out = nullptr;
        const MP1_RECT at{10, 10, 110, 30};
        frame->newTextEntry(&at, &out);
        entry = static_cast<vexa_gui::IMpPlatformText*>(out);
        entry->putText("old");
        entry->popUp(&done);
    };
    // One key per tick: keys faked together may reach the server in keycode order.
    script({{10, [&] { input.typeText("a"); }},
            {14, [&] { input.typeText("b"); }},
            {18, [&] { input.typeText("c"); }},
            {22, [&] { press(XK_Return); }},
            {400, [&] { press(XK_Escape); }}}); // the box never ends the test by hanging
    input.movePointer(kParentX + 20, kParentY + 20);
    click();
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(text, "abc");
    entry->release();
}

TEST_F(X11Frame, TheOkCancelBoxAnswersReturnAndEscape)
{
    void* out = nullptr;
    frame->newOkCancelBox(0, &out);
    auto* box = static_cast<vexa_gui::IMpOkCancelDialog*>(out);
    box->setCaption("Replace");
    box->setMessage("Overwrite the preset?");
    Completion& done = completion();
    for (const unsigned long answer : {XK_Return, XK_Escape})
    {
        const std::size_t before = done.results.size();
        script({{10, [&, answer] { press(answer); }}});
        box->popUp(&done);
        ASSERT_TRUE(tickUntil([&] { return done.results.size() > before; }));
    }
    frame->SetQueueService({});
    box->release();
    EXPECT_EQ(done.results, (std::vector<int32_t>{0, -3}));
}

// While a run loop watches the connection, the tick leaves reading it to the loop, except after
// the frame's own requests: their replies may have brought events into Xlib's queues, where the
// descriptor no longer shows them.
TEST_F(X11Frame, WithTheConnectionWatchedTheTickReadsOnlyWhatItsOwnRequestsMayHaveHidden)
{
    const Window child = static_cast<Window>(frame->getWindowHandle());
    ASSERT_TRUE(tickUntil([&] { return input.pixel(child, 100, 50) == 0xFF0000; }));
    backend->setDescriptorWatched(true);
    for (int i = 0; i < 3; ++i)
        frame->OnTimer(); // the requests of the first paint and tooltip look read after
    const auto readable = [&](int timeoutMs)
    {
        pollfd fd{backend->eventDescriptor(), POLLIN, 0};
        return poll(&fd, 1, timeoutMs) > 0;
    };

    // A motion announced by the descriptor: the tick leaves it, the loop's dispatch handles it.
    input.movePointer(kParentX + 30, kParentY + 45);
    ASSERT_TRUE(readable(3000));
    frame->OnTimer();
    EXPECT_TRUE(view.pointer.empty());
    backend->dispatchEvents();
    ASSERT_EQ(view.pointer.size(), 1u);

    // A motion read in with the reply of a request of ours: the descriptor is quiet, the tick
    // finds it.
    input.movePointer(kParentX + 40, kParentY + 45);
    ASSERT_TRUE(readable(3000));
    backend->modifierKeyState();
    ASSERT_FALSE(readable(0)) << "the reply's read took the motion in";
    frame->OnTimer();
    ASSERT_EQ(view.pointer.size(), 2u);
    EXPECT_EQ(view.pointer.back().point.x, 40.0f);
    backend->setDescriptorWatched(false);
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

} // namespace x11_frame_test
