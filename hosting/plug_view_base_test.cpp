#include "hosting/plug_view_base.h"
#include "hosting/run_loop_timer_backend.h"

#include "hosting/drawing_frame.h"
#include "hosting/testing/fake_root_view.h"
#include "hosting/testing/headless_window_backend.h"
#include "hosting/testing/manual_frame_timers.h"

#include "vst/host/host_context.h"
#include "vst/host/plug_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace VexaGuiHosting;
using namespace hosting_testing;
using namespace vst3;

namespace
{
// The view as the editor uses it: a frame made at attach, gone at removed.
class TestView final : public PlugViewBase
{
public:
    TestView(HeadlessWindowBackend*& made)
        : PlugViewBase({0, 0, 300, 200},
                       [&made]
                       {
                           auto backend = std::make_unique<HeadlessWindowBackend>();
                           made = backend.get();
                           return backend;
                       })
    {
    }
    std::unique_ptr<DrawingFrame> frame;
    FakeRootView view;
    int ticks = 0;
    int resized = 0;
    bool refuseOpen = false;

protected:
    bool open(uintptr_t parent) override
    {
        if (refuseOpen)
            return false;
        frame = std::make_unique<DrawingFrame>(*windowBackend());
        frame->CreateContainerView(view.unknown());
        frame->SetQueueService([this] { ++ticks; });
        return frame->CreateWindowAndDevice(parent);
    }
    void close() override { frame.reset(); }
    void onSizeChanged() override { ++resized; }
};
} // namespace

TEST(PlugViewBase, AttachesToAnX11ParentOnlyOnce)
{
    useManualFrameTimers();
    HeadlessWindowBackend* backend = nullptr;
    auto* view = new TestView(backend);
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x42), "HWND"), kResultFalse);
    EXPECT_EQ(view->attached(nullptr, "X11EmbedWindowID"), kInvalidArgument);
    EXPECT_EQ(view->removed(), kResultFalse);
    view->refuseOpen = true;
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x42), "X11EmbedWindowID"), kResultFalse);
    EXPECT_FALSE(view->isAttached());
    view->refuseOpen = false;
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x42), "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(backend->records().back()->parent, 0x42u);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x42), "X11EmbedWindowID"), kResultFalse);
    const auto record = backend->records().back();
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(record->alive);
    EXPECT_EQ(view->windowBackend(), nullptr);

    ViewRect size{};
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 300);
    ViewRect bigger{0, 0, 640, 480};
    EXPECT_EQ(view->onSize(&bigger), kResultOk);
    view->getSize(&size);
    EXPECT_EQ(size.getHeight(), 480);
    EXPECT_EQ(view->resized, 1);
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
    void* face = nullptr;
    EXPECT_EQ(view->queryInterface(IPlugView::iid, &face), kResultOk);
    view->release();
    view->release();
}

TEST(PlugViewBase, TheHostsRunLoopDrivesTheFramesTick)
{
    useManualFrameTimers(); // the view's run loop is offered after it, so it drives the ticks
    host::HostContext context;
    HeadlessWindowBackend* backend = nullptr;
    auto* view = new TestView(backend);
    auto* plugFrame = new host::PlugFrame(context);
    EXPECT_EQ(view->setFrame(plugFrame), kResultOk);
    EXPECT_NE(view->runLoop(), nullptr);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(1), "X11EmbedWindowID"), kResultOk);
    EXPECT_TRUE(context.runUntil([&] { return view->ticks >= 3; }, std::chrono::seconds(5)));
    view->removed();
    EXPECT_EQ(view->setFrame(nullptr), kResultOk);
    EXPECT_EQ(view->runLoop(), nullptr);
    EXPECT_EQ(context.timerCount(), 0u); // the view's timers left the host's loop
    view->release();
    plugFrame->release();
}

// A host closing the view from its exit handlers: setFrame(null) comes while its run loop is going
// away, and the controller's timers, offered on the same loop, must not start anew on it. They
// move to a backend of the plug-in's own and keep running there.
TEST(PlugViewBase, LeavingTheRunLoopStartsNoTimerOnAHostsLoop)
{
    useManualFrameTimers();
    host::HostContext context;
    // The controller's backend on the host's loop, offered before the view's.
    auto controllerTimers = std::make_shared<RunLoopTimerBackend>(&context);
    TimerManager::Instance().OfferBackend(controllerTimers);
    struct Ticking final : TimerClient
    {
        bool OnTimer() override { return true; }
    } client;
    client.StartTimer(20);
    EXPECT_EQ(context.timerCount(), 1u);

    HeadlessWindowBackend* backend = nullptr;
    auto* view = new TestView(backend);
    auto* plugFrame = new host::PlugFrame(context);
    ASSERT_EQ(view->setFrame(plugFrame), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(1), "X11EmbedWindowID"), kResultOk);
    view->removed();
    EXPECT_EQ(view->setFrame(nullptr), kResultOk);
    EXPECT_EQ(context.timerCount(), 0u) << "a timer started on the host's loop while leaving it";

    // Still running, on a backend of the plug-in's own (here the tests' manual one).
    const std::vector<int32_t> running = TimerManager::Instance().RunningPeriods();
    EXPECT_NE(std::find(running.begin(), running.end(), 20), running.end()) << "the timer stopped";

    client.LeaveAllTimers();
    TimerManager::Instance().WithdrawBackend(controllerTimers.get());
    view->release();
    plugFrame->release();
}
