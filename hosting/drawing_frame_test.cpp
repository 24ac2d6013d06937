/*
 * Tests drive a DrawingFrame against a headless window backend and a fake root view. Each test
 * opens the frame, marks or exposes regions, injects pointer events and ticks the frame, either by
 * hand or through a manual timer backend. It then checks what the view received (clips, pointer
 * events, tooltip lookups) and what the backend recorded for each window it made (presents,
 * tooltip, liveness). Tests that offer a manual timer backend to TimerManager::Instance withdraw
 * it at their end, because that instance outlives the test.
 */
#include "hosting/drawing_frame.h"

#include "hosting/testing/fake_root_view.h"
#include "hosting/testing/headless_window_backend.h"
#include "hosting/testing/manual_frame_timers.h"

#include "platform/testing/manual_timer_backend.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VexaGuiHosting;
using namespace hosting_testing;

namespace
{
// Members are built in declaration order and destroyed in reverse, so the backend and view exist
// before the frame takes them, and the frame, declared last, goes first and releases the view
// while it still lives. The backend's client area is 200 x 100 pixels at `dpi`.
struct Frame : ::testing::Test
{
    explicit Frame(double dpi = 96.0) : backend(200, 100, dpi) { useManualFrameTimers(); }
    void open()
    {
        ASSERT_TRUE(frame.CreateContainerView(view.unknown()));
        ASSERT_TRUE(frame.CreateWindowAndDevice(0x1234));
        // The fatal assertions above return from open() only, not from the test.
        frame.OnTimer(); // the first paint of the whole window
        view.clips.clear();
    }
    PointerEvent press(int x, int y, PointerButton b = PointerButton::Left, int32_t mods = 0)
    {
        return {PointerAction::Press, b, {x, y}, mods};
    }

    HeadlessWindowBackend backend;
    FakeRootView view;
    DrawingFrame frame{backend};
};

struct Frame144 : Frame
{
    Frame144() : Frame(144.0) {}
};

// Exact float comparison, used through EXPECT_TRUE; the clips checked here are whole DIPs.
bool operator==(const MP1_RECT& a, const MP1_RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
} // namespace

// queryInterface answers 0 and the matching base pointer for an interface it has, and -2 with a
// null `out` for one it lacks.
TEST_F(Frame, AnswersItsHostInterfacesAndAttachesTheRootView)
{
    void* out = nullptr;
    EXPECT_EQ(frame.queryInterface(vexa_gui::IID_IMpGraphicsHost, &out), 0);
    EXPECT_EQ(out, static_cast<vexa_gui::IMpGraphicsHost*>(&frame));
    EXPECT_EQ(frame.queryInterface(vexa_gui::IID_IMpGraphicsHostBase, &out), 0);
    EXPECT_EQ(frame.queryInterface(vexa::IID_IMpUserInterfaceHost2, &out), 0);
    EXPECT_EQ(out, static_cast<vexa::IMpUserInterfaceHost2*>(&frame));
    EXPECT_EQ(frame.queryInterface(vexa_gui::IID_IMpPlatformMenu, &out), -2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(frame.addRef(), 1);
    EXPECT_EQ(frame.release(), 1);
    EXPECT_EQ(frame.obtainDrawingFactory(&out), 0);
    EXPECT_NE(out, nullptr);

    EXPECT_TRUE(frame.CreateContainerView(view.unknown()));
    EXPECT_EQ(view.host, static_cast<vexa::IMpUnknown*>(static_cast<vexa_gui::IMpGraphicsHost*>(&frame)));
    // More than the view's own reference: the frame keeps one of its own.
    EXPECT_GT(view.refs, 1);
    // A second root view replaces the first and lets it go.
    FakeRootView second;
    // The factory must answer one reference, so it adds it before handing the view out.
    EXPECT_TRUE(frame.CreateContainerView(
        [&]
        {
            second.addRef();
            return static_cast<vexa::IMpUnknown*>(static_cast<vexa::IMpUserInterface2*>(&second));
        }));
    // Replacing the root view released the frame's reference to the first one.
    EXPECT_EQ(view.refs, 1);
    EXPECT_EQ(frame.rootView(),
              static_cast<vexa::IMpUnknown*>(static_cast<vexa::IMpUserInterface2*>(&second)));
    // A factory that answers null makes CreateContainerView fail.
    EXPECT_FALSE(frame.CreateContainerView([] { return static_cast<vexa::IMpUnknown*>(nullptr); }));
    EXPECT_TRUE(frame.CreateContainerView(view.unknown()));
    EXPECT_EQ(second.refs, 1);
}

// At 96 DPI the scale is 1. Left and top floor (10.2 and 10.7 to 10) and right and bottom reach
// past the far edge (20.5 and 20.9 to 21). A tick hands the list to the window and empties it.
TEST_F(Frame, MarkDirtyRoundsAndMergesInPixels)
{
    open();
    const MP1_RECT r{10.2f, 10.7f, 20.5f, 20.9f};
    frame.markDirty(&r);
    EXPECT_EQ(frame.dirtyRects(), (std::vector<PixelRect>{{10, 10, 21, 21}}));
    frame.OnTimer();
    EXPECT_TRUE(frame.dirtyRects().empty());
    // Null marks the whole client area in pixels.
    frame.markDirty(nullptr);
    EXPECT_EQ(frame.dirtyRects(), (std::vector<PixelRect>{{0, 0, 200, 100}}));
}

// At 1.5 pixels per DIP, 10 becomes 15 and 20 becomes exactly 30. The far edge is expected at 31,
// one pixel past an exact boundary.
TEST_F(Frame144, MarkDirtyScalesByTheScreensDpi)
{
    open();
    const MP1_RECT r{10, 10, 20, 20};
    frame.markDirty(&r);
    EXPECT_EQ(frame.dirtyRects(), (std::vector<PixelRect>{{15, 15, 31, 31}}));
}

TEST_F(Frame144, EachPaintRectangleGetsItsOwnClipInDips)
{
    open();
    const MP1_RECT a{0, 0, 9, 9};
    const MP1_RECT b{60, 30, 70, 40};
    frame.markDirty(&a);
    frame.markDirty(&b);
    frame.OnTimer();
    // Pixels (0,0,14,14) and (90,45,106,61) back in DIPs, widened to whole DIPs.
    ASSERT_EQ(view.clips.size(), 2u);
    // 14 / 1.5 ≈ 9.33 widens to 10, 106 / 1.5 ≈ 70.67 to 71, and 61 / 1.5 ≈ 40.67 to 41, so each
    // clip covers at least its marked pixels.
    EXPECT_TRUE(view.clips[0] == (MP1_RECT{0, 0, 10, 10}));
    EXPECT_TRUE(view.clips[1] == (MP1_RECT{60, 30, 71, 41}));
    // What the clips let the view draw is presented: (0,0,10,10) and (60,30,71,41) in pixels.
    const auto& presents = backend.records().back()->presents;
    // presents holds one list per present call, and back() is the latest. 10 × 1.5 = 15 and 71 ×
    // 1.5 = 106.5 give edges 15 and 107, a pixel wider than marked.
    EXPECT_EQ(presents.back(), (std::vector<PixelRect>{{0, 0, 15, 15}, {90, 45, 107, 62}}));
}

// With no root view, the first tick presents nothing, yet it still uses up the window's update
// region.
TEST_F(Frame, PaintsNothingWithoutRootViewOrRegion)
{
    ASSERT_TRUE(frame.CreateWindowAndDevice(1));
    frame.OnTimer();
    EXPECT_TRUE(backend.records().back()->presents.empty());
    ASSERT_TRUE(frame.CreateContainerView(view.unknown()));
    frame.OnPaint(); // the region went with the first paint
    EXPECT_TRUE(view.clips.empty());
}

// duringRender runs inside the outer paint, so the nested OnPaint hits the frame's painting guard.
TEST_F(Frame, APaintThatReentersARunningPaintDrawsNothingAndKeepsTheRunningList)
{
    open();
    int inner = 0;
    view.duringRender = [&]
    {
        // Only the first render call nests; without the guard, each inner paint would expose and
        // nest again.
        if (inner++ == 0)
        {
            backend.expose({150, 50, 160, 60});
            frame.OnPaint();
        }
    };
    const MP1_RECT a{0, 0, 9, 9};
    const MP1_RECT b{100, 80, 110, 90};
    frame.markDirty(&a);
    frame.markDirty(&b);
    frame.OnTimer();
    EXPECT_EQ(view.clips.size(), 2u); // the outer paint's two rectangles, none from the inner one
    // At scale 1, {0,0,9,9} and {100,80,110,90} become {0,0,10,10} and {100,80,111,91}. The
    // exposed {150,50,160,60} is absent.
    EXPECT_EQ(backend.records().back()->presents.back(),
              (std::vector<PixelRect>{{0, 0, 10, 10}, {100, 80, 111, 91}}));
}

// After a failed present, the next tick draws the whole client as one clip, whatever was marked.
TEST_F(Frame, AFailedPresentRepaintsTheWholeWindowNextTime)
{
    open();
    backend.failPresents = true;
    const MP1_RECT r{1, 1, 2, 2};
    frame.markDirty(&r);
    frame.OnTimer();
    backend.failPresents = false;
    view.clips.clear();
    frame.OnTimer();
    ASSERT_EQ(view.clips.size(), 1u);
    EXPECT_TRUE(view.clips[0] == (MP1_RECT{0, 0, 200, 100}));
}

TEST_F(Frame, PointerFlagsAndPositionsAt96Dpi)
{
    open();
    struct Case
    {
        PointerEvent event;
        char kind;
        int32_t flags;
    };
    // Each flag word starts from kPointerAlways 0x2404. A left press adds 0x10 and button-down
    // 0x1, giving 0x2415. A shifted left release adds 0x10 and 0x10000, giving 0x12414. All three
    // modifiers on a move add 0x70000, giving 0x72404.
    const Case cases[] = {
        {{PointerAction::Press, PointerButton::Left, {30, 45}, 0}, 'p', 0x2415},
        {{PointerAction::Release, PointerButton::Left, {30, 45}, kModifierShift}, 'r', 0x12414},
        {{PointerAction::Press, PointerButton::Right, {1, 2}, kModifierControl}, 'p', 0x22425},
        {{PointerAction::Release, PointerButton::Middle, {1, 2}, kModifierAlt}, 'r', 0x42444},
        {{PointerAction::Move,
          PointerButton::NoButton,
          {5, 6},
          kModifierShift | kModifierControl | kModifierAlt},
         'm',
         0x72404},
    };
    for (const Case& c : cases)
    {
        backend.inject(c.event);
        ASSERT_FALSE(view.pointer.empty());
        EXPECT_EQ(view.pointer.back().kind, c.kind);
        EXPECT_EQ(view.pointer.back().flags, c.flags);
        EXPECT_EQ(view.pointer.back().point.x, static_cast<float>(c.event.position.x));
        EXPECT_EQ(view.pointer.back().point.y, static_cast<float>(c.event.position.y));
    }
}

TEST_F(Frame144, PointerPositionsAreInDipsAt144Dpi)
{
    open();
    // 30 / 1.5 = 20 and 45 / 1.5 = 30 DIPs; shift adds 0x10000 to the press's 0x2415.
    backend.inject(press(30, 45));
    backend.inject(press(30, 45, PointerButton::Left, kModifierShift));
    ASSERT_EQ(view.pointer.size(), 2u);
    EXPECT_EQ(view.pointer[0].flags, 0x2415);
    EXPECT_EQ(view.pointer[1].flags, 0x12415);
    EXPECT_FLOAT_EQ(view.pointer[0].point.x, 20.0f);
    EXPECT_FLOAT_EQ(view.pointer[0].point.y, 30.0f);
}

TEST_F(Frame, AWindowMovedToAScreenOfAnotherScaleRedrawsWhollyAtTheNewScale)
{
    open();
    const MP1_RECT r{10, 10, 20, 20};
    // At 96 DPI this marks {10,10,21,21} in pixels.
    frame.markDirty(&r); // marked at 96 DPI: pixels that no longer match what the view covers
    backend.changeDpi(144.0);
    EXPECT_FLOAT_EQ(frame.scaleX(), 1.5f);
    EXPECT_FLOAT_EQ(frame.scaleY(), 1.5f);
    // The scale change drops marks made at the old scale.
    EXPECT_TRUE(frame.dirtyRects().empty());
    frame.OnTimer();
    // The whole window in DIPs at the new scale, presented whole.
    ASSERT_EQ(view.clips.size(), 1u);
    // 200 / 1.5 ≈ 133.33 widens to 134 and 100 / 1.5 ≈ 66.67 to 67; presented, that covers the
    // full 200 x 100.
    EXPECT_TRUE(view.clips[0] == (MP1_RECT{0, 0, 134, 67}));
    EXPECT_EQ(backend.records().back()->presents.back(), (std::vector<PixelRect>{{0, 0, 200, 100}}));
    // Pointer events and new marks take the new scale too.
    backend.inject(press(30, 45));
    ASSERT_FALSE(view.pointer.empty());
    EXPECT_FLOAT_EQ(view.pointer.back().point.x, 20.0f);
    EXPECT_FLOAT_EQ(view.pointer.back().point.y, 30.0f);
    frame.markDirty(&r);
    EXPECT_EQ(frame.dirtyRects(), (std::vector<PixelRect>{{15, 15, 31, 31}}));
}

// The second identical move is dropped. After the release, the same move reaches the view again:
// move, release, move make three.
TEST_F(Frame, AMoveToTheSamePositionIsDroppedUnlessAButtonCameBetween)
{
    open();
    const PointerEvent move{PointerAction::Move, PointerButton::NoButton, {7, 8}, 0};
    backend.inject(move);
    backend.inject(move);
    EXPECT_EQ(view.pointer.size(), 1u);
    backend.inject({PointerAction::Release, PointerButton::Left, {7, 8}, 0});
    backend.inject(move);
    EXPECT_EQ(view.pointer.size(), 3u);
}

TEST_F(Frame, CaptureIsTheWindowsPointerGrab)
{
    open();
    int32_t captured = -1;
    frame.getCapture(&captured);
    // getCapture reports the backend window's grab as 0 or 1.
    EXPECT_EQ(captured, 0);
    frame.setCapture();
    frame.getCapture(&captured);
    EXPECT_EQ(captured, 1);
    frame.releaseCapture();
    frame.getCapture(&captured);
    EXPECT_EQ(captured, 0);
}

TEST_F(Frame, ATooltipIsLookedUpFortyTicksAfterTheLastPointerEventAndKeptBriefly)
{
    open();
    view.tooltip = "Gain";
    // setPointer is where the backend reports the pointer, which the tooltip lookup uses.
    backend.setPointer(PixelPoint{12, 14});
    view.tooltipAsks.clear();
    backend.inject({PointerAction::Move, PointerButton::NoButton, {12, 14}, 0});
    for (int i = 0; i < kTooltipDelayTicks; ++i)
        frame.OnTimer();
    EXPECT_TRUE(view.tooltipAsks.empty());
    // The 41st tick after the move asks the view at the pointer, here x 12 in DIPs.
    frame.OnTimer();
    ASSERT_EQ(view.tooltipAsks.size(), 1u);
    EXPECT_EQ(view.tooltipAsks[0].x, 12.0f);
    // A reference to the window's record, so the checks below see later changes.
    const auto& record = *backend.records().back();
    ASSERT_TRUE(record.tooltipShown.has_value());
    EXPECT_EQ(*record.tooltipShown, u"Gain");

    // Pointer events in the first ticks of its showing leave it; later ones hide it.
    for (int i = 0; i < 19; ++i)
        frame.OnTimer();
    // The showing tick was followed by 19 more, and this move keeps the tooltip. One more tick,
    // then a move, hides it.
    backend.inject({PointerAction::Move, PointerButton::NoButton, {13, 14}, 0});
    EXPECT_TRUE(record.tooltipShown.has_value());
    frame.OnTimer();
    backend.inject({PointerAction::Move, PointerButton::NoButton, {14, 14}, 0});
    EXPECT_FALSE(record.tooltipShown.has_value());
}

TEST_F(Frame, NoTooltipWhileCapturedOrOutsideOrWithoutText)
{
    open();
    view.tooltip = "Gain";
    struct Case
    {
        bool captured;
        std::optional<PixelPoint> pointer;
        std::string text;
    };
    // Captured pointer, pointer outside the window (nullopt), and empty text.
    const Case cases[] = {
        {true, PixelPoint{1, 1}, "Gain"}, {false, std::nullopt, "Gain"}, {false, PixelPoint{1, 1}, ""}};
    for (const Case& c : cases)
    {
        backend.captured = c.captured;
        backend.setPointer(c.pointer);
        view.tooltip = c.text;
        // The release restarts the countdown; 41 ticks then reach the lookup.
        backend.inject({PointerAction::Release, PointerButton::Left, {1, 1}, 0});
        for (int i = 0; i <= kTooltipDelayTicks; ++i)
            frame.OnTimer();
        EXPECT_FALSE(backend.records().back()->tooltipShown.has_value());
    }
}

// The manual backend runs the frame's timer by simulated time.
TEST_F(Frame, TheTimerTicksEvery15MsAndServicesTheQueue)
{
    auto manual = std::make_shared<ManualTimerBackend>();
    TimerManager::Instance().OfferBackend(manual);
    int serviced = 0;
    frame.SetQueueService([&] { ++serviced; });
    open();
    // open() ticked once by hand; only timer ticks count from here.
    serviced = 0;
    manual->Advance(150);
    // 150 ms at 15 ms per tick is 10 ticks, each servicing the queue once.
    EXPECT_EQ(serviced, 10);
    frame.DestroyWindow();
    manual->Advance(150);
    // DestroyWindow stopped the timer, so no more service.
    EXPECT_EQ(serviced, 10);
    TimerManager::Instance().WithdrawBackend(manual.get());
}

// Where events reach the frame without its tick, a frame with nothing to do ticks at the resting
// period, still servicing the queue, and is back at 15 ms as soon as something needs it.
TEST_F(Frame, AQuietFrameRestsUntilSomethingNeedsItsTick)
{
    auto manual = std::make_shared<ManualTimerBackend>();
    TimerManager::Instance().OfferBackend(manual);
    // eventsWatched means the backend's events reach the frame without the tick; only then may it
    // rest.
    backend.eventsWatched = true;
    int serviced = 0;
    frame.SetQueueService([&] { ++serviced; });
    open();
    const MP1_RECT anywhere{10, 10, 20, 20};
    struct Waker
    {
        const char* name;
        std::function<void()> wake;
        bool paints;
    };
    const Waker wakers[] = {
        {"a dirty rectangle", [&] { frame.markDirty(&anywhere); }, true},
        {"a pointer event",
         [&] {
             backend.inject({PointerAction::Move, PointerButton::NoButton, {5, 6}, 0});
         },
         false},
    };
    for (const Waker& waker : wakers)
    {
        SCOPED_TRACE(waker.name);
        // 2000 ms is about 133 ticks at 15 ms, more than the 40 tooltip ticks plus the 40 quiet
        // ones before rest.
        manual->Advance(2000); // the tooltip's ticks, then the quiet ones
        ASSERT_TRUE(frame.resting());
        EXPECT_EQ(manual->Periods(), (std::vector<int32_t>{kRestingFrameTimerMs}));
        serviced = 0;
        // Ten resting periods, still one queue service each.
        manual->Advance(kRestingFrameTimerMs * 10);
        EXPECT_EQ(serviced, 10);

        view.clips.clear();
        waker.wake();
        // Waking takes effect at once: the timer is back at the 15 ms period before any tick.
        EXPECT_FALSE(frame.resting());
        EXPECT_EQ(manual->Periods(), (std::vector<int32_t>{kFrameTimerMs}));
        manual->Advance(kFrameTimerMs);
        EXPECT_EQ(serviced, 11);
        // Only the dirty rectangle gives the first tick something to paint.
        EXPECT_EQ(!view.clips.empty(), waker.paints) << "painted on the first tick";
    }

    // An exposure reaches the window without the frame: the next resting tick paints it and wakes.
    manual->Advance(2000);
    ASSERT_TRUE(frame.resting());
    view.clips.clear();
    backend.expose({0, 0, 10, 10});
    // The resting tick itself finds the exposure, paints it and wakes.
    manual->Advance(kRestingFrameTimerMs);
    EXPECT_FALSE(view.clips.empty());
    EXPECT_FALSE(frame.resting());

    // Where events come only through the tick, the frame never rests.
    backend.eventsWatched = false;
    // With events reaching the frame only through its tick, quiet ticks never lead to rest.
    manual->Advance(2000);
    EXPECT_FALSE(frame.resting());
    frame.DestroyWindow();
    TimerManager::Instance().WithdrawBackend(manual.get());
}

// The backend and view are declared outside the frame's scope so they can be checked after it is
// destroyed.
TEST(FrameLifetime, DestructionRemovesEveryWindowAndTheRootViewsReference)
{
    useManualFrameTimers();
    HeadlessWindowBackend backend;
    FakeRootView view;
    std::shared_ptr<FrameLink> link;
    {
        DrawingFrame frame(backend);
        frame.CreateContainerView(view.unknown());
        ASSERT_TRUE(frame.CreateWindowAndDevice(7));
        EXPECT_EQ(backend.records().back()->parent, 7u);
        EXPECT_TRUE(backend.records().back()->tooltipWindow);
        EXPECT_NE(frame.getWindowHandle(), 0u);
        // The link is shared, so this copy outlives the frame and shows that it was cleared.
        link = frame.link();
        // A second window replaces the first, which goes at once.
        ASSERT_TRUE(frame.CreateWindowAndDevice(8));
        EXPECT_FALSE(backend.records()[0]->alive);
    }
    for (const auto& record : backend.records())
    {
        EXPECT_FALSE(record->alive);
        EXPECT_FALSE(record->tooltipWindow);
    }
    // Only the view's own reference is left after the frame goes.
    EXPECT_EQ(view.refs, 1);
    EXPECT_EQ(link->frame, nullptr);
    EXPECT_EQ(backend.window(), nullptr);
}

// The backend refuses windows, so every call below runs on a frame without one.
TEST(FrameLifetime, WithoutAWindowTheFrameStaysIdle)
{
    useManualFrameTimers();
    HeadlessWindowBackend backend;
    backend.refuseWindows = true;
    DrawingFrame frame(backend);
    EXPECT_FALSE(frame.CreateWindowAndDevice(1));
    EXPECT_EQ(frame.getWindowHandle(), 0u);
    frame.markDirty(nullptr);
    // Without a window, even a whole-window mark keeps nothing.
    EXPECT_TRUE(frame.dirtyRects().empty());
    // OnTimer answers true, staying registered, even with no window.
    EXPECT_TRUE(frame.OnTimer());
    int32_t captured = 5;
    frame.getCapture(&captured);
    // getCapture overwrites 5 with 0, so it never leaves the caller's value.
    EXPECT_EQ(captured, 0);
}
