#pragma once
// The frame's child window on Win32: a window of this module's own class inside the host's parent
// window, at the parent's client size, with a 32-bit DIB section as back buffer copied to the
// window by rectangles, the pointer capture, a tooltip (TOOLTIPS_CLASS) and the DPI of the monitor
// it is on (per-monitor: WM_DPICHANGED_AFTERPARENT and WM_DPICHANGED tell a new one). Everything
// here: [UI thread].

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

class Win32ChildWindow final : public IChildWindow
{
public:
    // Makes the window in `parent`; check valid().
    Win32ChildWindow(HWND parent, IWindowEvents& events, DibPaintMaker paintMaker);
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

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void collectUpdateRegion();
    void takeDpi();
    void makeBackBuffer();
    void freeBackBuffer();
    void addTool(const wchar_t* text, const RECT& area, UINT message);

    WindowClassUse class_;
    IWindowEvents& events_;
    DibPaintMaker paintMaker_;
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
