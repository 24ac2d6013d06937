#include "hosting/drawing_frame.h"
#include "hosting/native_window.h"
#include "hosting/win32/win32_dib_paint.h"
#include "hosting/win32/win32_swap_chain_paint.h"
#include "hosting/win32/win32_window_backend.h"

#include "hosting/testing/counting_completion.h"
#include "hosting/testing/fake_root_view.h"
#include "hosting/win32/win32_test_windows.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <string>

// The drawing frame on the real Win32 backend, painting through the drawing layer's Direct2D form
// on each of its roads (the swap chain, which Wine runs on Mesa's OpenGL, and the DIB back buffer
// that stands in where no Direct3D 11 device can be made), ticking on the UI thread's message loop:
// the road the editor takes in a Windows host.

using namespace VexaGuiHosting;
using namespace hosting_testing;
using namespace win32_testing;

namespace
{
enum class Road
{
    SwapChain,
    Dib,
};

// What GDI reads of the window on the screen. Wine shows a swap chain through OpenGL, past what
// GDI reads: there only the DIB road can be seen so.
COLORREF shownAt(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

// What the window prints of its client area (WM_PRINTCLIENT): the picture it shows, whatever the
// road.
COLORREF printedAt(HWND window, int x, int y)
{
    RECT area{};
    GetClientRect(window, &area);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, area.right, area.bottom);
    const HGDIOBJ previous = SelectObject(memory, picture);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    const COLORREF colour = GetPixel(memory, x, y);
    SelectObject(memory, previous);
    DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return colour;
}

class Win32FrameBase : public ::testing::Test
{
protected:
    void open(std::unique_ptr<IWindowBackend> made)
    {
        timers = makeNativeUiTimers();
        ASSERT_NE(timers, nullptr);
        TimerManager::Instance().OfferBackend(timers);
        backend = std::move(made);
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

// The frame as the editor opens it, on the road the platform gives it.
struct Win32Frame : Win32FrameBase
{
    void SetUp() override { open(openNativeWindowBackend()); }
};

// The frame on each road.
struct Win32FrameRoad : Win32FrameBase, ::testing::WithParamInterface<Road>
{
    void SetUp() override
    {
        open(GetParam() == Road::SwapChain
                 ? std::make_unique<Win32WindowBackend>(&makeDibPaint, &makeSwapChainRoad)
                 : std::make_unique<Win32WindowBackend>(&makeDibPaint));
    }
    bool drawsThroughSwapChain()
    {
        return static_cast<Win32ChildWindow*>(frame->childWindow())->drawsThroughSwapChain();
    }
    // What can be seen of the window: the screen on the DIB road, the printed picture on the swap
    // chain's.
    COLORREF seenAt(int x, int y)
    {
        return GetParam() == Road::SwapChain ? printedAt(child, x, y) : shownAt(child, x, y);
    }
};

std::string roadName(const ::testing::TestParamInfo<Road>& info)
{
    return info.param == Road::SwapChain ? "SwapChain" : "DibBackBuffer";
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Roads, Win32FrameRoad, ::testing::Values(Road::SwapChain, Road::Dib), roadName);

// Under Wine on Mesa's OpenGL a Direct3D 11 device can be made: the frame draws through a swap chain
// there, and keeps to it from paint to paint. Either road prints what it shows.
TEST_P(Win32FrameRoad, DrawsThroughASwapChainWhereOneCanBeMadeAndPrintsWhatItShows)
{
    ASSERT_TRUE(pumpUntil([&] { return seenAt(100, 50) == RGB(255, 0, 0); }));
    EXPECT_EQ(drawsThroughSwapChain(), GetParam() == Road::SwapChain);
    view.colour = {0, 0, 1, 1};
    frame->markDirty(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return seenAt(100, 50) == RGB(0, 0, 255); }));
    EXPECT_EQ(drawsThroughSwapChain(), GetParam() == Road::SwapChain);
    EXPECT_EQ(printedAt(child, 100, 50), RGB(0, 0, 255));
}

TEST_P(Win32FrameRoad, ThePanelIsDrawnAndAMarkedRectangleRedrawnAloneFromTheHostsLoop)
{
    // Linear red and blue, stored sRGB-encoded: pure red and pure blue.
    ASSERT_TRUE(pumpUntil([&] { return seenAt(100, 50) == RGB(255, 0, 0); })) << std::hex << seenAt(100, 50);
    EXPECT_EQ(seenAt(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(seenAt(199, 99), RGB(255, 0, 0));
    view.colour = {0, 0, 1, 1};
    const MP1_RECT dirty{20, 10, 60, 40};
    frame->markDirty(&dirty);
    ASSERT_TRUE(pumpUntil([&] { return seenAt(40, 25) == RGB(0, 0, 255); }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(seenAt(100, 50), RGB(255, 0, 0)) << "a pixel outside the marked rectangle was redrawn";
    EXPECT_EQ(seenAt(5, 5), RGB(255, 0, 0));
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
