#include "hosting/drawing_frame.h"
#include "hosting/native_window.h"

#include "hosting/testing/counting_completion.h"
#include "hosting/testing/fake_root_view.h"
#include "hosting/win32/win32_test_windows.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <string>

// The drawing frame on the real Win32 backend, painting through the drawing layer's Direct2D form,
// ticking on the UI thread's message loop: the road the editor takes in a Windows host.

using namespace VexaGuiHosting;
using namespace hosting_testing;
using namespace win32_testing;

namespace
{
COLORREF shownAt(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

struct Win32Frame : ::testing::Test
{
    void SetUp() override
    {
        timers = makeNativeUiTimers();
        ASSERT_NE(timers, nullptr);
        TimerManager::Instance().OfferBackend(timers);
        backend = openNativeWindowBackend();
        ASSERT_NE(backend, nullptr);
        frame = std::make_unique<DrawingFrame>(*backend);
        ASSERT_TRUE(frame->CreateContainerView(view.unknown()));
        ASSERT_TRUE(frame->CreateWindowAndDevice(host.handle()));
        child = reinterpret_cast<HWND>(frame->getWindowHandle());
    }
    void TearDown() override
    {
        frame.reset();
        backend.reset();
        TimerManager::Instance().WithdrawBackend(timers.get());
    }

    HostWindow host{200, 100};
    FakeRootView view;
    std::shared_ptr<TimerBackend> timers;
    std::unique_ptr<IWindowBackend> backend;
    std::unique_ptr<DrawingFrame> frame;
    HWND child = nullptr;
};
} // namespace

TEST_F(Win32Frame, ThePanelIsDrawnAndAMarkedRectangleRedrawnAloneFromTheHostsLoop)
{
    // Linear red and blue, stored sRGB-encoded: pure red and pure blue.
    ASSERT_TRUE(pumpUntil([&] { return shownAt(child, 100, 50) == RGB(255, 0, 0); }))
        << std::hex << shownAt(child, 100, 50);
    EXPECT_EQ(shownAt(child, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(shownAt(child, 199, 99), RGB(255, 0, 0));
    view.colour = {0, 0, 1, 1};
    const MP1_RECT dirty{20, 10, 60, 40};
    frame->markDirty(&dirty);
    ASSERT_TRUE(pumpUntil([&] { return shownAt(child, 40, 25) == RGB(0, 0, 255); }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(shownAt(child, 100, 50), RGB(255, 0, 0)) << "a pixel outside the marked rectangle was redrawn";
    EXPECT_EQ(shownAt(child, 5, 5), RGB(255, 0, 0));
}

TEST_F(Win32Frame, AMenuOfTheFrameOpensOverItsWindowAndAnswersThroughItsCompletion)
{
    void* out = nullptr;
    const MP1_RECT at{10, 10, 80, 30};
    ASSERT_EQ(frame->newPopupMenu(&at, &out), 0);
    auto* menu = static_cast<vexa_gui::IMpPlatformMenu*>(out);
    menu->appendItem("Load Preset", 11, 0);
    menu->appendItem("Save Preset", 12, 0);
    CountingCompletion completion;
    menu->popUp(&completion);
    WhileOpen hand(
        [&]
        {
            HWND open = findThreadWindow(L"#32768");
            if (open == nullptr)
                return false;
            for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN})
                PostMessageW(open, WM_KEYDOWN, key, 1);
            return true;
        });
    ASSERT_TRUE(pumpUntil([&] { return !completion.results.empty(); }));
    EXPECT_EQ(completion.results, std::vector<int32_t>{0});
    EXPECT_EQ(menu->chosenId(), 12);
    menu->release();
}

// The frame's text box, as a module's GUI opens it over its value: an EDIT control in the frame's
// window showing the value; Return confirms the edited text, which the module fetches.
TEST_F(Win32Frame, ATextBoxOfTheFrameOpensInItsWindowAndConfirmsTheEditedText)
{
    void* out = nullptr;
    const MP1_RECT at{20, 30, 120, 52};
    ASSERT_EQ(frame->newTextEntry(&at, &out), 0);
    auto* text = static_cast<vexa_gui::IMpPlatformText*>(out);
    text->putText("1.25 Hz");
    CountingCompletion completion;
    text->popUp(&completion);
    HWND edit = nullptr;
    ASSERT_TRUE(
        pumpUntil([&] { return (edit = FindWindowExW(child, nullptr, L"Edit", nullptr)) != nullptr; }));
    wchar_t shown[32]{};
    GetWindowTextW(edit, shown, 32);
    EXPECT_EQ(std::wstring(shown), L"1.25 Hz");
    SetWindowTextW(edit, L"2 Hz");
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(pumpUntil([&] { return !completion.results.empty(); }));
    EXPECT_EQ(completion.results, std::vector<int32_t>{0});
    vexa_sdk::MpString confirmed;
    EXPECT_EQ(text->fetchText(&confirmed), 0);
    EXPECT_EQ(confirmed.str(), "2 Hz");
    text->release();
    EXPECT_TRUE(pumpUntil([&] { return FindWindowExW(child, nullptr, L"Edit", nullptr) == nullptr; }))
        << "the box outlived its answer";
}
