/*
 * Implements a Win32 child window that fills its host parent's client area and paints into one of
 * two targets. The first is a swap chain from the injected maker, used when the maker yields one;
 * otherwise drawing goes through the injected paint maker into a top-down 32-bit DIB section,
 * which is then blitted to the window. WM_PAINT gathers the update region into region_ and tells
 * the events object to paint; takeUpdateRegion() hands that region over, and beginPaint() and
 * present() draw and show it. Pointer and DPI messages go to the events object, and the host's
 * destruction of the window sets destroyed_, after which most methods do nothing.
 */
#include "hosting/win32/win32_child_window.h"

#include "platform/windows/wide_text.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace VexaGuiHosting
{
using platform::windows::toUtf8;
using platform::windows::toWide;

namespace
{
// Below the tooltip's top-left corner, so that it does not sit under the pointer.
constexpr int32_t kTooltipOffset = 18;

// GetDpiForWindow exists from Windows 10 (1607) on; looked up so that the module loads on older
// systems, which then get the screen's DPI.
UINT windowDpi(HWND window)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up once per process; when user32 lacks the export it is null, and every call falls
    // back to systemDpi().
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr)
    {
        const UINT dpi = getDpiForWindow(window);
        // A zero answer, as for an invalid window, also falls back to the screen's DPI.
        if (dpi != 0)
            return dpi;
    }
    return systemDpi();
}

// 32-bit BGRA pixels, top row first, as the drawing layer writes them.
BITMAPINFO topDownPixels(int32_t width, int32_t height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 comes first in memory.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

PointerButton buttonOf(UINT message)
{
    switch (message)
    {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return PointerButton::Left;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return PointerButton::Right;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return PointerButton::Middle;
    default:
        return PointerButton::NoButton;
    }
}

PointerAction actionOf(UINT message)
{
    switch (message)
    {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        return PointerAction::Press;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        return PointerAction::Release;
    default:
        // Any other message passed in counts as a move; handle() passes only WM_MOUSEMOVE besides
        // the button messages.
        return PointerAction::Move;
    }
}
} // namespace

UINT systemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    // 96, the Windows baseline DPI, is used when the screen DC cannot be had or reports nothing.
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int32_t keyModifiers()
{
    // The high bit of GetKeyState is set while the key is down.
    const auto held = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    return (held(VK_SHIFT) ? kModifierShift : 0) | (held(VK_CONTROL) ? kModifierControl : 0) |
           (held(VK_MENU) ? kModifierAlt : 0);
}

Win32ChildWindow::Win32ChildWindow(HWND parent, IWindowEvents& events, DibPaintMaker paintMaker,
                                   SwapChainMaker swapChainMaker)
    : class_(L"Frame", &Win32ChildWindow::procedure), events_(events), paintMaker_(std::move(paintMaker)),
      swapChainMaker_(std::move(swapChainMaker))
{
    RECT area{};
    // On any of these failures the constructor returns before the window and the back buffer are
    // made.
    if (!class_.registered() || !IsWindow(parent) || !GetClientRect(parent, &area))
        return;
    // Sizes are clamped to at least 1, so an empty parent still gets a window and a DIB; for
    // example, a 0x0 client area gives 1x1.
    width_ = std::max<int32_t>(area.right - area.left, 1);
    height_ = std::max<int32_t>(area.bottom - area.top, 1);
    // `this` goes as the creation parameter, which procedure() stores at WM_NCCREATE so that later
    // messages reach handle().
    window_ = CreateWindowExW(0, class_.name(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width_,
                              height_, parent, nullptr, ownModule(), this);
    if (window_ == nullptr)
        return;
    takeDpi();
    makeBackBuffer();
}

Win32ChildWindow::~Win32ChildWindow()
{
    swapChain_.reset(); // before its window goes
    if (tooltip_ != nullptr && IsWindow(tooltip_))
        DestroyWindow(tooltip_);
    if (window_ != nullptr && !destroyed_)
    {
        // Clearing the user data first sends the messages that DestroyWindow raises to
        // DefWindowProcW rather than to this object while it is being torn down.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        if (GetCapture() == window_)
            ReleaseCapture();
        DestroyWindow(window_);
    }
    freeBackBuffer();
}

void Win32ChildWindow::makeBackBuffer()
{
    const BITMAPINFO info = topDownPixels(width_, height_);
    // With no DC and DIB_RGB_COLORS, no palette is read; pixels_ receives the address of the bits
    // that the drawing layer writes.
    buffer_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels_, nullptr, 0);
    if (buffer_ == nullptr)
        return;
    bufferDc_ = CreateCompatibleDC(nullptr);
    // The DC's original bitmap is kept so that freeBackBuffer() can select it back before deleting
    // the DC.
    if (bufferDc_ != nullptr)
        previousBitmap_ = SelectObject(bufferDc_, buffer_);
}

void Win32ChildWindow::freeBackBuffer()
{
    keptForDrawing_.reset();
    if (bufferDc_ != nullptr)
    {
        // The original bitmap is selected back because GDI will not delete a bitmap that is still
        // selected into a DC.
        SelectObject(bufferDc_, previousBitmap_);
        DeleteDC(bufferDc_);
        bufferDc_ = nullptr;
    }
    if (buffer_ != nullptr)
    {
        DeleteObject(buffer_);
        buffer_ = nullptr;
        pixels_ = nullptr;
    }
}

void Win32ChildWindow::takeDpi()
{
    dpi_ = static_cast<double>(windowDpi(window_));
    // The drawing layer's targets were made for the old scale; the next paint, a whole one, makes
    // them anew.
    keptForDrawing_.reset();
    swapChain_.reset();
}

PixelPoint Win32ChildWindow::clientOrigin() const
{
    POINT origin{0, 0};
    if (!destroyed_)
        ClientToScreen(window_, &origin);
    return {origin.x, origin.y};
}

void Win32ChildWindow::invalidate(const PixelRect& rect)
{
    // Empty rectangles are dropped; FALSE leaves the background unerased, which WM_ERASEBKGND
    // skips anyway.
    if (destroyed_ || rect.empty())
        return;
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    InvalidateRect(window_, &r, FALSE);
}

void Win32ChildWindow::collectUpdateRegion()
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (region == nullptr)
        return;
    // GetUpdateRgn answers NULLREGION when nothing is invalid and ERROR on failure; only simple or
    // complex regions are read.
    if (GetUpdateRgn(window_, region, FALSE) > NULLREGION)
    {
        // The first call asks for the size and the second fills the buffer: an RGNDATAHEADER
        // followed by nCount RECTs.
        const DWORD size = GetRegionData(region, 0, nullptr);
        std::vector<char> bytes(size);
        auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
        if (size >= sizeof(RGNDATAHEADER) && GetRegionData(region, size, data) == size)
        {
            const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
            // Rectangles are appended to region_, so several WM_PAINTs before a take add up.
            for (DWORD i = 0; i < data->rdh.nCount; ++i)
                region_.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
        }
    }
    DeleteObject(region);
    // Validating the whole window ends the WM_PAINT for what was just collected; without it
    // Windows would keep sending WM_PAINT.
    ValidateRect(window_, nullptr);
}

std::vector<PixelRect> Win32ChildWindow::takeUpdateRegion()
{
    // After destruction only what was already collected is handed over.
    if (!destroyed_)
        collectUpdateRegion();
    std::vector<PixelRect> taken;
    taken.swap(region_);
    return taken;
}

void Win32ChildWindow::makeSwapChain(vexa::drawing::Factory& factory)
{
    // The maker is asked only while there is no swap chain and no earlier refusal; a null answer
    // sets swapChainRefused_, and the DIB path is used from then on.
    if (swapChain_ || swapChainRefused_ || destroyed_ || !swapChainMaker_)
        return;
    swapChain_ = swapChainMaker_(factory, window_, dpi_);
    swapChainRefused_ = swapChain_ == nullptr;
    if (swapChain_)
        InvalidateRect(window_, nullptr, FALSE); // a new buffer holds nothing yet
}

void Win32ChildWindow::prepareDrawing(vexa::drawing::Factory& factory)
{
    makeSwapChain(factory);
}

std::unique_ptr<IWindowPaint> Win32ChildWindow::beginPaint(vexa::drawing::Factory& factory)
{
    if (destroyed_)
        return nullptr;
    makeSwapChain(factory);
    if (swapChain_)
        return swapChain_->beginPaint();
    if (bufferDc_ == nullptr || !paintMaker_)
        return nullptr;
    // The stride is width * 4 bytes for 32-bit pixels, and both scales are DPI over 96; for
    // example, 144 DPI gives 1.5.
    return paintMaker_(factory, {bufferDc_, pixels_, width_, height_, width_ * 4, dpi_ / 96.0, dpi_ / 96.0,
                                 &keptForDrawing_});
}

bool Win32ChildWindow::present(const std::vector<PixelRect>& rects)
{
    if (destroyed_)
        return true; // nothing to show it in; remaking the drawing resources would not help
    if (swapChain_)
    {
        if (swapChain_->present(rects))
            return true;
        // A failed present drops the swap chain and answers false; since no refusal is recorded,
        // the next beginPaint() asks the maker again.
        swapChain_.reset();
        return false;
    }
    GdiFlush(); // what GDI still holds of the drawing reaches the pixels first
    HDC dc = GetDC(window_);
    if (dc == nullptr)
        return false;
    bool shown = true;
    for (const PixelRect& r : rects)
        shown = BitBlt(dc, r.left, r.top, r.width(), r.height(), bufferDc_, r.left, r.top, SRCCOPY) && shown;
    ReleaseDC(window_, dc);
    return shown;
}

void Win32ChildWindow::print(HDC dc)
{
    // Without a swap chain the whole back buffer is copied; with one, the chain's current pixels
    // are read back and drawn as a top-down DIB.
    if (!swapChain_)
    {
        GdiFlush();
        if (bufferDc_ != nullptr)
            BitBlt(dc, 0, 0, width_, height_, bufferDc_, 0, 0, SRCCOPY);
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<uint8_t> shown = swapChain_->pixels(width, height);
    if (shown.empty())
        return;
    const BITMAPINFO info = topDownPixels(width, height);
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), shown.data(), &info, DIB_RGB_COLORS);
}

void Win32ChildWindow::setCapture()
{
    if (!destroyed_)
        SetCapture(window_);
}

void Win32ChildWindow::releaseCapture()
{
    if (!destroyed_ && GetCapture() == window_)
        ReleaseCapture();
}

bool Win32ChildWindow::hasCapture() const
{
    return !destroyed_ && GetCapture() == window_;
}

std::optional<PixelPoint> Win32ChildWindow::pointerOverWindow() const
{
    POINT p{};
    // Only when the window directly under the pointer is this one; a child window or another
    // window over it gives nothing.
    if (destroyed_ || !GetCursorPos(&p) || WindowFromPoint(p) != window_)
        return std::nullopt;
    ScreenToClient(window_, &p);
    return PixelPoint{p.x, p.y};
}

bool Win32ChildWindow::createTooltip()
{
    if (destroyed_)
        return false;
    if (tooltip_ != nullptr)
        return true;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    // Loads the common-control classes so that TOOLTIPS_CLASSW is registered before the tooltip is
    // made.
    InitCommonControlsEx(&controls);
    // Owned by the host's top-level window (through ours), so it stays above it and goes with it.
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, ownModule(), nullptr);
    if (tooltip_ == nullptr)
        return false;
    // A tracking tool: shown and placed by us at the lookup, never by the tooltip's own hovering.
    addTool(L"", RECT{}, TTM_ADDTOOLW);
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    // Reads back the tool just added; if the tooltip did not keep it, the tooltip is destroyed and
    // false is returned.
    if (!SendMessageW(tooltip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)))
    {
        DestroyWindow(tooltip_);
        tooltip_ = nullptr;
        return false;
    }
    return true;
}

void Win32ChildWindow::addTool(const wchar_t* text, const RECT& area, UINT message)
{
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = window_;
    tool.uId = 0;
    tool.rect = area;
    tool.hinst = ownModule();
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(tooltip_, message, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32ChildWindow::showTooltip(const std::u16string& text)
{
    if (tooltip_ == nullptr || destroyed_)
        return;
    // Converts char16_t to wchar_t element by element, which keeps UTF-16 intact where wchar_t is
    // 16 bits, as on Windows.
    tooltipText_.assign(text.begin(), text.end());
    addTool(tooltipText_.c_str(), RECT{}, TTM_UPDATETIPTEXTW);
    POINT p{};
    GetCursorPos(&p);
    // Places the tooltip 18 pixels right of and below the pointer in screen coordinates, since
    // TTF_ABSOLUTE takes the position as given.
    SendMessageW(tooltip_, TTM_TRACKPOSITION, 0, MAKELPARAM(p.x + kTooltipOffset, p.y + kTooltipOffset));
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    SendMessageW(tooltip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void Win32ChildWindow::hideTooltip()
{
    if (tooltip_ == nullptr || destroyed_)
        return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CALLBACK Win32ChildWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // Stores the object passed as CreateWindowExW's last argument; before this, and after it
        // is cleared, messages go to DefWindowProcW.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        // window_ is set here, before CreateWindowExW returns, so that handle() can use it for
        // messages sent during creation.
        reinterpret_cast<Win32ChildWindow*>(create->lpCreateParams)->window_ = window;
    }
    auto* self = reinterpret_cast<Win32ChildWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT Win32ChildWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
        // Only a non-empty region triggers onPaint; the region stays in region_ until
        // takeUpdateRegion() takes it.
        collectUpdateRegion();
        if (!region_.empty())
            events_.onPaint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // every pixel is painted from the back buffer
    case WM_PRINTCLIENT:
        print(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    {
        // Shift and Control come from the message's wParam; Alt comes from the current key state,
        // since wParam has no bit for it.
        const int32_t modifiers = ((wParam & MK_SHIFT) ? kModifierShift : 0) |
                                  ((wParam & MK_CONTROL) ? kModifierControl : 0) |
                                  ((GetKeyState(VK_MENU) & 0x8000) ? kModifierAlt : 0);
        events_.onPointer(
            {actionOf(message), buttonOf(message), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, modifiers});
        return 0;
    }
    case WM_DPICHANGED:
    case WM_DPICHANGED_AFTERPARENT:
    {
        const double before = dpi_;
        takeDpi();
        // onScaleChanged fires only on a real change, while the drawing targets are dropped either
        // way.
        if (dpi_ != before)
            events_.onScaleChanged();
        return 0;
    }
    case WM_NCDESTROY:
        // The host destroyed its window, ours with it.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        destroyed_ = true;
        return DefWindowProcW(window_, message, wParam, lParam);
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

} // namespace VexaGuiHosting
