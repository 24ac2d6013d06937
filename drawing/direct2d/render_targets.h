#pragma once
// The render targets the drawing contexts draw into: a window's and a WIC image's. Each gives the
// Direct2D device context a GraphicsContext is made over. [UI thread]

#include <d2d1_1.h>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>

namespace vexa::drawing
{

class Factory;

// A render target over a window's client area, at the window's DPI.
class WindowTarget
{
public:
    // valid() is false when Direct2D refuses (no device, a window that is gone).
    WindowTarget(Factory& factory, HWND window, uint32_t width, uint32_t height, float dpi = 96.0f);
    bool valid() const { return context_ != nullptr; }
    ID2D1DeviceContext* deviceContext() const { return context_.Get(); }
    // Follows a change of the client area's size in pixels; false when Direct2D refuses it.
    bool resize(uint32_t width, uint32_t height);

private:
    Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget> target_;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> context_;
};

// A WIC image of its own with a render target over it: what pictures and tests draw into off
// screen. Direct2D draws it through a Direct3D device (under Wine, its OpenGL translation, which
// needs a display).
class ImageTarget
{
public:
    // `dpi`: 96 times the device scale. valid() is false when WIC or Direct2D refuse.
    ImageTarget(Factory& factory, uint32_t width, uint32_t height, float dpi = 96.0f);
    bool valid() const { return context_ != nullptr; }
    ID2D1DeviceContext* deviceContext() const { return context_.Get(); }
    IWICBitmap* image() const { return image_.Get(); }

private:
    Microsoft::WRL::ComPtr<IWICBitmap> image_;
    Microsoft::WRL::ComPtr<ID2D1RenderTarget> target_;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> context_;
};

} // namespace vexa::drawing
