#pragma once
// The fixture of the X11 frame and popup tests: a drawing frame with a fake root view in a parent
// window at (kParentX, kParentY) of the test's own X display, ticked by hand; and a script of user
// actions run one step per tick (from whatever runs the ticks), so that input arrives in the order a
// user gives it. [test thread]

// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "hosting/drawing_frame.h"
#include "hosting/x11/x11_window_backend.h"

#include "hosting/testing/counting_completion.h"
#include "hosting/testing/fake_root_view.h"
#include "hosting/testing/manual_frame_timers.h"
#include "hosting/testing/xvfb_display.h"

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <thread>

namespace hosting_testing
{

inline constexpr int kParentX = 50;
inline constexpr int kParentY = 60;

struct X11Frame : ::testing::Test
{
    void SetUp() override
    {
        useManualFrameTimers();
        ASSERT_TRUE(input) << "no X display for the test";
        windowsBefore = input.countWindows();
        parent = input.makeParentWindow(kParentX, kParentY, parentWidth, parentHeight);
        backend = VexaGuiHosting::X11WindowBackend::open(testDisplayName().c_str());
        ASSERT_TRUE(backend);
        frame = std::make_unique<VexaGuiHosting::DrawingFrame>(*backend);
        ASSERT_TRUE(frame->CreateContainerView(view.unknown()));
        ASSERT_TRUE(frame->CreateWindowAndDevice(parent));
        // The backend maps the child on a connection of its own and only flushes; until the server
        // has carried that out, reading the child's pixels on `input` fails with BadMatch.
        XSync(backend->display(), False);
    }
    void TearDown() override
    {
        // A popup that a failed test left open is cancelled as the frame goes: its completion hears
        // it, and what the test's body set to run then is gone with the body's locals.
        for (CountingCompletion& c : completions)
            c.inside = nullptr;
        frame.reset();
        backend.reset();
        if (parent != 0)
        {
            XDestroyWindow(input.get(), parent);
            XSync(input.get(), False);
        }
    }
    // Ticks until `done` (at most about `seconds`).
    bool tickUntil(const std::function<bool()>& done, int seconds = 3)
    {
        for (int i = 0; i < seconds * 200 && !done(); ++i)
        {
            frame->OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // Runs `steps[n]` at the frame's n-th tick from now on (the ticks go on while the step runs).
    void script(std::map<int, std::function<void()>> steps)
    {
        auto step = std::make_shared<int>(0);
        frame->SetQueueService(
            [step, steps = std::move(steps)]
            {
                const auto found = steps.find(++*step);
                if (found != steps.end())
                    found->second();
            });
    }
    // A completion callback that lives as long as the fixture.
    CountingCompletion& completion() { return completions.emplace_back(); }
    void click(unsigned int button = 1)
    {
        input.button(button, true);
        input.button(button, false);
    }
    void press(unsigned long keysym)
    {
        input.key(keysym, true);
        input.key(keysym, false);
    }

    std::list<CountingCompletion> completions; // before the frame, which may answer them as it goes
    TestDisplay input;
    int parentWidth = 200; // a derived fixture may set the parent's size in its constructor
    int parentHeight = 100;
    int windowsBefore = 0;
    Window parent = 0;
    std::unique_ptr<VexaGuiHosting::X11WindowBackend> backend;
    FakeRootView view;
    std::unique_ptr<VexaGuiHosting::DrawingFrame> frame;
};

} // namespace hosting_testing
