/*
 * Drives Win32ChildWindow inside a real host window and checks what Win32 reports back: its
 * placement and class, how the class is registered and unregistered, the update region, pointer
 * messages, a DIB present, capture, the tooltip, and what is left once the host destroys the
 * parent. The fixture's paint maker fills the whole back buffer with one colour and keeps the
 * DibTarget it was given. RecordingEvents takes the update region in each paint, as the frame
 * does. Messages are delivered only while the tests pump this thread's loop with pump or
 * pumpUntil.
 */
#include "hosting/win32/win32_child_window.h"

#include "hosting/win32/win32_test_windows.h"
#include "hosting/win32/win32_window_class.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>

using namespace VexaGuiHosting;
using namespace win32_testing;

namespace
{
// Records what the window tells its owner; a paint takes the update region as the frame does.
struct RecordingEvents final : IWindowEvents
{
    // Taking the region inside onPaint empties it, so a later takeUpdateRegion outside a paint
    // returns nothing.
    void onPaint() override { paints.push_back(window->takeUpdateRegion()); }
    void onPointer(const PointerEvent& event) override { pointer.push_back(event); }
    void onScaleChanged() override { ++scaleChanges; }

    // The fixture sets this once the window is made, before it pumps the first exposure.
    IChildWindow* window = nullptr;
    std::vector<std::vector<PixelRect>> paints;
    std::vector<PointerEvent> pointer;
    int scaleChanges = 0;
};

// A paint of no drawing layer: it fills the back buffer's pixels with one colour itself.
class FillPaint final : public IWindowPaint
{
public:
    // The tests only check that a paint was made; asking it for a drawing context ends the
    // process.
    VexaDrawing_API::IMpDeviceContext& context() override { std::abort(); }
};

// Rectangles are half-open: {10, 10, 20, 20} covers (19, 19) but not (20, 20).
bool covers(const std::vector<PixelRect>& region, int32_t x, int32_t y)
{
    for (const PixelRect& r : region)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

struct ChildWindow : ::testing::Test
{
    void SetUp() override
    {
        // Only a DIB paint maker is given and no swap-chain maker, so every paint here goes to the
        // DIB back buffer.
        window = std::make_unique<Win32ChildWindow>(host.get(), events, fill);
        ASSERT_TRUE(window->valid());
        events.window = window.get();
        // A predicate that is never true makes this pump for the full 100 ms, which lets the first
        // exposure's paint through; it is cleared so each test sees only its own paints.
        pumpUntil([] { return false; }, std::chrono::milliseconds(100)); // the first exposure
        events.paints.clear();
    }

    HostWindow host;
    RecordingEvents events;
    DibTarget target;
    // Stored little-endian, this is bytes 0x80, 0x40, 0x20, 0xff: blue 0x80, green 0x40, red 0x20
    // and opaque alpha, which GDI reads as RGB(0x20, 0x40, 0x80).
    uint32_t colour = 0xff204080;
    DibPaintMaker fill = [this](vexa::drawing::Factory&, const DibTarget& t) -> std::unique_ptr<IWindowPaint>
    {
        // Kept so the tests can check the size, stride and scale the window handed over.
        target = t;
        auto* pixels = static_cast<uint32_t*>(t.pixels);
        // Writing width*height pixels in one run matches the buffer only because each row has no
        // padding: the stride is 4 * 200 = 800 bytes.
        for (int32_t i = 0; i < t.width * t.height; ++i)
            pixels[i] = colour;
        return std::make_unique<FillPaint>();
    };
    std::unique_ptr<Win32ChildWindow> window;
};

// The paint maker above never touches the factory: any object stands for it.
vexa::drawing::Factory& anyFactory()
{
    static char storage[8];
    return reinterpret_cast<vexa::drawing::Factory&>(storage);
}
} // namespace

TEST_F(ChildWindow, FillsTheHostsClientAreaAsAVisibleChildOfAClassOfItsOwn)
{
    EXPECT_TRUE(IsChild(host.get(), window->handle()));
    EXPECT_EQ(window->clientRect(), (PixelRect{0, 0, 200, 100}));
    const LONG_PTR style = GetWindowLongPtrW(window->handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_VISIBLE);
    wchar_t name[96]{};
    GetClassNameW(window->handle(), name, 96);
    // rfind with a start position of 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(std::wstring(name).rfind(L"TsHosting.Frame.", 0), 0u) << "class " << name;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(window->handle()), window->nativeHandle());
    POINT origin{0, 0};
    ClientToScreen(host.get(), &origin);
    EXPECT_EQ(window->clientOrigin(), (PixelPoint{origin.x, origin.y}));
    // Wine gives every monitor the system's DPI.
    EXPECT_EQ(window->dpiX(), static_cast<double>(systemDpi()));
    EXPECT_EQ(window->dpiX(), window->dpiY());
}

TEST(ChildWindowClass, IsRegisteredWithTheFirstWindowAndUnregisteredWithTheLast)
{
    HostWindow host;
    RecordingEvents events;
    // Starts at zero: no Frame window from another test is alive.
    ASSERT_EQ(windowClassUses(L"Frame"), 0);
    auto first = std::make_unique<Win32ChildWindow>(host.get(), events, DibPaintMaker{});
    auto second = std::make_unique<Win32ChildWindow>(host.get(), events, DibPaintMaker{});
    ASSERT_TRUE(first->valid() && second->valid());
    EXPECT_EQ(windowClassUses(L"Frame"), 2);
    wchar_t name[96]{};
    GetClassNameW(first->handle(), name, 96);
    WNDCLASSEXW described{};
    described.cbSize = sizeof(described);
    EXPECT_TRUE(GetClassInfoExW(ownModule(), name, &described));
    first.reset();
    EXPECT_EQ(windowClassUses(L"Frame"), 1);
    EXPECT_TRUE(GetClassInfoExW(ownModule(), name, &described));
    second.reset();
    EXPECT_EQ(windowClassUses(L"Frame"), 0);
    // Once the count reaches zero, the class lookup must fail.
    EXPECT_FALSE(GetClassInfoExW(ownModule(), name, &described)) << "the class outlived its last window";
}

TEST_F(ChildWindow, InvalidatedRectanglesArriveAsOnePaintOfThemAlone)
{
    window->invalidate({10, 10, 20, 20});
    window->invalidate({50, 30, 60, 40});
    window->invalidate({70, 70, 70, 90}); // empty: nothing
    ASSERT_TRUE(pumpUntil([&] { return !events.paints.empty(); }));
    // The extra pump lets a second paint show itself if one were coming; exactly one must arrive.
    pump();
    ASSERT_EQ(events.paints.size(), 1u);
    const auto& region = events.paints[0];
    EXPECT_TRUE(covers(region, 10, 10));
    EXPECT_TRUE(covers(region, 19, 19));
    EXPECT_TRUE(covers(region, 55, 35));
    // (30, 25) lies between the two rectangles, so the region is not their bounding box.
    EXPECT_FALSE(covers(region, 30, 25));
    EXPECT_FALSE(covers(region, 150, 80));
    EXPECT_TRUE(window->takeUpdateRegion().empty()) << "the paint took the region";
}

TEST_F(ChildWindow, PointerMessagesArriveInClientPixelsWithTheirButtonAndKeys)
{
    struct Case
    {
        UINT message;
        WPARAM keys;
        PointerAction action;
        PointerButton button;
        int32_t modifiers;
    };
    const Case cases[] = {
        {WM_MOUSEMOVE, 0, PointerAction::Move, PointerButton::NoButton, 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, PointerAction::Press, PointerButton::Left, 0},
        {WM_LBUTTONUP, MK_SHIFT, PointerAction::Release, PointerButton::Left, kModifierShift},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, PointerAction::Press, PointerButton::Right,
         kModifierControl},
        {WM_RBUTTONUP, MK_SHIFT | MK_CONTROL, PointerAction::Release, PointerButton::Right,
         kModifierShift | kModifierControl},
        {WM_MBUTTONDOWN, MK_MBUTTON, PointerAction::Press, PointerButton::Middle, 0},
        {WM_MBUTTONUP, 0, PointerAction::Release, PointerButton::Middle, 0},
    };
    // x goes up by one per message, so each recorded position shows which posted message it came
    // from.
    int32_t x = 30;
    for (const Case& c : cases)
        PostMessageW(window->handle(), c.message, c.keys, MAKELPARAM(x++, 45));
    ASSERT_TRUE(pumpUntil([&] { return events.pointer.size() >= std::size(cases); }));
    x = 30;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        const PointerEvent& e = events.pointer[i];
        EXPECT_EQ(e.action, cases[i].action);
        EXPECT_EQ(e.button, cases[i].button);
        // Only MK_SHIFT and MK_CONTROL become modifiers; the button flags in wParam add nothing.
        EXPECT_EQ(e.modifiers, cases[i].modifiers);
        EXPECT_EQ(e.position, (PixelPoint{x++, 45}));
    }
    // Positions left of and above the window (a captured drag) stay signed.
    PostMessageW(window->handle(), WM_MOUSEMOVE, 0, MAKELPARAM(-5, -7));
    ASSERT_TRUE(pumpUntil([&] { return events.pointer.size() > std::size(cases); }));
    EXPECT_EQ(events.pointer.back().position, (PixelPoint{-5, -7}));
}

TEST_F(ChildWindow, APresentShowsTheBackBuffersRectanglesInTheWindow)
{
    auto paint = window->beginPaint(anyFactory());
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(target.width, 200);
    EXPECT_EQ(target.height, 100);
    EXPECT_EQ(target.stride, 800);
    EXPECT_DOUBLE_EQ(target.scaleX, window->dpiX() / 96.0);
    EXPECT_NE(target.dc, nullptr);
    // The paint ends before the present, in the same order the frame uses.
    paint.reset();
    ASSERT_TRUE(window->present({{10, 10, 40, 30}}));
    HDC dc = GetDC(window->handle());
    const COLORREF inside = GetPixel(dc, 20, 20);
    // (100, 60) lies outside the presented {10, 10, 40, 30}, so it must still show what was there
    // before.
    const COLORREF outside = GetPixel(dc, 100, 60);
    ReleaseDC(window->handle(), dc);
    EXPECT_EQ(inside, RGB(0x20, 0x40, 0x80)); // the buffer's BGRA, as GDI reads it
    EXPECT_NE(outside, RGB(0x20, 0x40, 0x80)) << "a pixel outside the presented rectangle changed";
}

TEST_F(ChildWindow, WithoutADrawingLayerThereIsNoPaint)
{
    Win32ChildWindow bare(host.get(), events, DibPaintMaker{});
    ASSERT_TRUE(bare.valid());
    // With an empty paint maker there is no back-buffer context, so beginPaint gives null.
    EXPECT_EQ(bare.beginPaint(anyFactory()), nullptr);
}

TEST_F(ChildWindow, CaptureIsTheWindowsMouseCapture)
{
    EXPECT_FALSE(window->hasCapture());
    window->setCapture();
    EXPECT_TRUE(window->hasCapture());
    EXPECT_EQ(GetCapture(), window->handle());
    window->releaseCapture();
    EXPECT_FALSE(window->hasCapture());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ChildWindow, TheTooltipShowsTheTextGivenAndHides)
{
    ASSERT_TRUE(window->createTooltip());
    HWND tooltip = window->tooltipHandle();
    wchar_t name[64]{};
    GetClassNameW(tooltip, name, 64);
    EXPECT_EQ(std::wstring(name), std::wstring(TOOLTIPS_CLASSW));
    EXPECT_FALSE(IsWindowVisible(tooltip));
    // The text is not ASCII, so the check covers the conversion from UTF-16 to the tooltip's wide
    // text.
    window->showTooltip(u"LFO 1 Rate \u00e9");
    pump();
    EXPECT_TRUE(IsWindowVisible(tooltip));
    wchar_t text[64]{};
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window->handle();
    tool.lpszText = text;
    // The tool is found by the owning window's handle, and wParam gives the buffer's length of 64
    // characters.
    SendMessageW(tooltip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(text), L"LFO 1 Rate \u00e9");
    window->hideTooltip();
    pump();
    EXPECT_FALSE(IsWindowVisible(tooltip));
}

TEST_F(ChildWindow, AHostThatDestroysItsWindowFirstLeavesTheChildInert)
{
    ASSERT_TRUE(window->createTooltip());
    HWND child = window->handle();
    // Destroying the host destroys the child window with it, without the child's destructor
    // running.
    DestroyWindow(host.get());
    EXPECT_FALSE(IsWindow(child));
    EXPECT_TRUE(window->destroyed());
    // Nothing names the gone window, and nothing reaches the owner any more.
    window->invalidate({0, 0, 10, 10});
    // A present with no window still reports success, and nothing is drawn.
    EXPECT_TRUE(window->present({{0, 0, 10, 10}}));
    EXPECT_EQ(window->beginPaint(anyFactory()), nullptr);
    EXPECT_FALSE(window->hasCapture());
    EXPECT_FALSE(window->pointerOverWindow().has_value());
    window.reset();
    // Pumping after the reset would deliver any paint message still queued; none may reach the
    // events.
    pump();
    EXPECT_TRUE(events.paints.empty());
}
