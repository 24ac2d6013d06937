// The frame's child window as a guest in a host's window on a real X server: embedded by the XEmbed
// protocol, inside a 32-bit ARGB parent, and outliving a host that destroys its window first.

// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "hosting/drawing_frame.h"
#include "hosting/x11/x11_child_window.h"
#include "hosting/x11/x11_window_backend.h"

#include "hosting/testing/fake_root_view.h"
#include "hosting/testing/manual_frame_timers.h"
#include "hosting/testing/xembed_host.h"
#include "hosting/testing/xvfb_display.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace VexaGuiHosting;
using namespace hosting_testing;

namespace
{
constexpr long kWindowDeactivate = 2;
constexpr long kFocusOut = 6;

struct NoEvents final : IWindowEvents
{
    void onPaint() override {}
    void onPointer(const PointerEvent&) override {}
    void onScaleChanged() override {}
};

struct Embedding : ::testing::Test
{
    void SetUp() override
    {
        useManualFrameTimers();
        ASSERT_TRUE(input) << "no X display for the test";
        windowsBefore = input.countWindows();
        backend = X11WindowBackend::open(testDisplayName().c_str());
        ASSERT_TRUE(backend);
    }
    void TearDown() override
    {
        frame.reset();
        backend.reset();
        if (parent != 0)
            XDestroyWindow(input.get(), parent);
        EXPECT_EQ(input.countWindows(), windowsBefore);
    }
    void openFrame()
    {
        frame = std::make_unique<DrawingFrame>(*backend);
        ASSERT_TRUE(frame->CreateContainerView(view.unknown()));
        ASSERT_TRUE(frame->CreateWindowAndDevice(parent));
        XSync(backend->display(), False); // mapped before `input` reads the child's pixels
    }
    // Ticks the frame until `done` (at most about 3 s).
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

TEST_F(Embedding, AnXEmbedHostEmbedsTheChildWindowAndItFollowsTheHostsMessages)
{
    parent = input.makeParentWindow(0, 0, 200, 100);
    XEmbedHost host(input.get(), parent);
    NoEvents events;
    auto child = backend->createChildWindow(parent, events);
    ASSERT_TRUE(child);
    host.pump();
    ASSERT_EQ(host.state(), XEmbedHost::State::Embedded) << "the child has no _XEMBED_INFO";
    EXPECT_EQ(host.client(), static_cast<Window>(child->nativeHandle()));
    EXPECT_EQ(host.clientVersion(), 0);
    EXPECT_EQ(host.clientFlags(), 1); // XEMBED_MAPPED: it wants to be seen
    EXPECT_TRUE(host.clientMapped());

    auto& x11Child = static_cast<X11ChildWindow&>(*child);
    backend->dispatchEvents();
    EXPECT_EQ(x11Child.xembed().embedder, parent);
    EXPECT_TRUE(x11Child.xembed().active);
    EXPECT_TRUE(x11Child.xembed().focused);
    host.send(kWindowDeactivate);
    host.send(kFocusOut);
    backend->dispatchEvents();
    EXPECT_FALSE(x11Child.xembed().active);
    EXPECT_FALSE(x11Child.xembed().focused);
    EXPECT_EQ(backend->errorCount(), 0u);
}

// A compositing host's window has a 32-bit visual; the child takes it, and draws.
TEST_F(Embedding, TheFrameOpensAndDrawsInAnArgbParent)
{
    parent = input.makeArgbParentWindow(0, 0, 200, 100);
    if (parent == 0)
        GTEST_SKIP() << "the test display has no 32-bit visual";
    openFrame();
    const Window child = static_cast<Window>(frame->getWindowHandle());
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(input.get(), child, &attributes));
    EXPECT_EQ(attributes.depth, 32);
    EXPECT_TRUE(tickUntil([&] { return input.pixel(child, 100, 50) == 0xFF0000; }));
    EXPECT_EQ(backend->errorCount(), 0u);
}

// The host destroys its window (and with it the child) before it closes the editor: the frame
// stops drawing into it, nothing ends the process, and the window is not destroyed a second time.
TEST_F(Embedding, AHostThatDestroysItsWindowFirstEndsNothing)
{
    parent = input.makeParentWindow(0, 0, 200, 100);
    openFrame();
    const Window child = static_cast<Window>(frame->getWindowHandle());
    ASSERT_TRUE(tickUntil([&] { return input.pixel(child, 100, 50) == 0xFF0000; }));

    XDestroyWindow(input.get(), parent);
    XSync(input.get(), False);
    parent = 0;
    // The first ticks may still draw before the news arrives; those errors are only counted.
    for (int i = 0; i < 10; ++i)
    {
        frame->markDirty(nullptr);
        frame->OnTimer();
    }
    const uint64_t errorsOnceKnown = backend->errorCount();
    for (int i = 0; i < 10; ++i)
    {
        frame->markDirty(nullptr);
        frame->OnTimer();
    }
    XSync(backend->display(), False);
    EXPECT_EQ(backend->errorCount(), errorsOnceKnown) << "the frame still draws into a window that is gone";
    frame.reset();
    EXPECT_EQ(backend->errorCount(), errorsOnceKnown) << "the child window was destroyed a second time";
}

// The host's destroy can reach the server between the frame's last look at its events and its next
// drawing: that request fails on the server, and the error is counted, not fatal (Xlib's default
// handler would end the host's process).
TEST_F(Embedding, DrawingThatRacesTheHostsDestroyIsCountedNotFatal)
{
    parent = input.makeParentWindow(0, 0, 200, 100);
    NoEvents events;
    auto child = backend->createChildWindow(parent, events);
    ASSERT_TRUE(child);
    XSync(backend->display(), False); // the window and its drawing resources are made
    XDestroyWindow(input.get(), parent);
    XSync(input.get(), False);
    parent = 0;

    EXPECT_TRUE(child->present({{0, 0, 200, 100}})); // the news has not been read yet
    XSync(backend->display(), False);
    EXPECT_GT(backend->errorCount(), 0u);
    backend->dispatchEvents();
    EXPECT_TRUE(static_cast<X11ChildWindow&>(*child).destroyed());
    const uint64_t errors = backend->errorCount();
    child.reset();
    EXPECT_EQ(backend->errorCount(), errors);
}
