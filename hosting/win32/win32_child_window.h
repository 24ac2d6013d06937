#pragma once
// The frame's child window on Win32: a window of this module's own class inside the host's parent
// window, at the parent's client size, the pointer capture, a tooltip (TOOLTIPS_CLASS) and the DPI
// of the monitor it is on (per-monitor: WM_DPICHANGED_AFTERPARENT and WM_DPICHANGED tell a new
// one). Paints go through a swap chain on the window (Direct3D 11) presenting by rectangles where
// one can be made; otherwise into a 32-bit DIB section as back buffer, copied to the window by
// rectangles with GDI. Asked to print its client area (WM_PRINTCLIENT), it copies the picture it
// shows into the given device context. Everything here: [UI thread].

#include "hosting/i_window_backend.h"
#include "hosting/win32/win32_window_class.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

namespace VexaGuiHosting
{

// The back buffer as the drawing layer sees it: 32-bit premultiplied BGRA pixels, top row first,
// selected into a memory device context.
struct DibTarget
{
    HDC dc = nullptr;
    void* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // bytes per row
    double scaleX = 1.0;
    double scaleY = 1.0;
    // What the drawing layer keeps between paints of this buffer (its target over the buffer's
    // device context), owned by the window and dropped with the buffer.
    std::shared_ptr<void>* kept = nullptr;
};

// Makes the drawing layer's context over a back buffer; null when it cannot.
using DibPaintMaker =
    std::function<std::unique_ptr<IWindowPaint>(vexa::drawing::Factory& factory, const DibTarget& target)>;

// A swap chain on the window with the drawing layer's context over its buffer.
class SwapChainRoad
{
public:
    virtual ~SwapChainRoad() = default;
    virtual std::unique_ptr<IWindowPaint> beginPaint() = 0;
    // Shows what was painted: wholly the first time, then `rects`. False when the device was lost
    // (the road is then dropped and made again by the next paint).
    virtual bool present(const std::vector<PixelRect>& rects) = 0;
    // The picture as the swap chain holds it: 32-bit BGRA, top row first; empty when unreadable.
    virtual std::vector<uint8_t> pixels(int32_t& width, int32_t& height) = 0;
};

// Makes the swap-chain road of a window at `dpi`; null where no Direct3D 11 device can be made.
using SwapChainMaker =
    std::function<std::unique_ptr<SwapChainRoad>(vexa::drawing::Factory& factory, HWND window, double dpi)>;

class Win32ChildWindow final : public IChildWindow
{
public:
    // Makes the window in `parent`; check valid(). Without `swapChainMaker`, or where it makes
    // nothing, paints go to the DIB back buffer.
    Win32ChildWindow(HWND parent, IWindowEvents& events, DibPaintMaker paintMaker,
                     SwapChainMaker swapChainMaker = {});
    // Destroys the tooltip and the child window (unless the host destroyed them with its own) and
    // stops their messages.
    ~Win32ChildWindow() override;
    Win32ChildWindow(const Win32ChildWindow&) = delete;
    Win32ChildWindow& operator=(const Win32ChildWindow&) = delete;

    bool valid() const { return window_ != nullptr; }
    HWND handle() const { return window_; }

    uintptr_t nativeHandle() const override { return reinterpret_cast<uintptr_t>(window_); }
    PixelRect clientRect() const override { return {0, 0, width_, height_}; }
    double dpiX() const override { return dpi_; }
    double dpiY() const override { return dpi_; }
    PixelPoint clientOrigin() const override;
    void invalidate(const PixelRect& rect) override;
    std::vector<PixelRect> takeUpdateRegion() override;
    void prepareDrawing(vexa::drawing::Factory& factory) override;
    std::unique_ptr<IWindowPaint> beginPaint(vexa::drawing::Factory& factory) override;
    bool present(const std::vector<PixelRect>& rects) override;
    void setCapture() override;
    void releaseCapture() override;
    bool hasCapture() const override;
    std::optional<PixelPoint> pointerOverWindow() const override;
    bool createTooltip() override;
    void showTooltip(const std::u16string& text) override;
    void hideTooltip() override;

    // The window went with its parent (the host destroyed its window before closing the editor):
    // from then on nothing is drawn and no call names it.
    bool destroyed() const { return destroyed_; }
    HWND tooltipHandle() const { return tooltip_; }
    // Whether paints go through the swap chain now.
    bool drawsThroughSwapChain() const { return swapChain_ != nullptr; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void collectUpdateRegion();
    void takeDpi();
    void makeBackBuffer();
    void freeBackBuffer();
    void addTool(const wchar_t* text, const RECT& area, UINT message);
    void makeSwapChain(vexa::drawing::Factory& factory);
    void print(HDC dc);

    WindowClassUse class_;
    IWindowEvents& events_;
    DibPaintMaker paintMaker_;
    SwapChainMaker swapChainMaker_;
    std::unique_ptr<SwapChainRoad> swapChain_;
    bool swapChainRefused_ = false; // no device could be made: the DIB road from then on
    HWND window_ = nullptr;
    int32_t width_ = 1;
    int32_t height_ = 1;
    double dpi_ = 96.0;
    HDC bufferDc_ = nullptr;
    HBITMAP buffer_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    void* pixels_ = nullptr;
    std::shared_ptr<void> keptForDrawing_;
    std::vector<PixelRect> region_;
    HWND tooltip_ = nullptr;
    std::wstring tooltipText_;
    bool destroyed_ = false;
};

// The DPI of the primary screen (what a window gets before it is placed on a monitor).
UINT systemDpi();

// The modifier bits of the keys held now (GetKeyState: as of the message being handled).
int32_t keyModifiers();

} // namespace VexaGuiHosting
