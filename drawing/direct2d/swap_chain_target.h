#pragma once
// A window's picture through Direct3D 11: a DXGI swap chain on the window, drawn by a Direct2D
// device context over its buffer and presented by rectangles. [UI thread]
//
// The swap chain keeps one buffer (the bit-block transfer model, sequential): what earlier paints
// drew outside a paint's rectangles stays in it, so a paint draws and presents only its
// rectangles. (With two buffers they take turns under Wine, and a paint would land on the picture
// of the paint before last.)

#include <d2d1_1.h>
#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vexa::drawing
{

class Factory;

// Whether a swap chain's buffer is sRGB (colours blended in linear light): on Windows 8 and later,
// on a device of feature level 11 or above whose answer to the format query (`queried`, `support`)
// says it can draw, blend and show that format. A query that failed says nothing: 8-bit then.
bool srgbBufferShown(HRESULT queried, UINT support, bool windows8OrLater, D3D_FEATURE_LEVEL level);

class SwapChainTarget
{
public:
    // The form of the buffer: as the device can show it (srgbBufferShown), or sRGB whatever the
    // device answers (for a look at that road where the device does not offer it, as under Wine).
    enum class BufferForm
    {
        AsTheDeviceShows,
        Srgb
    };

    // The target of `window` (its client size in pixels), drawing DIPs at `dpi`; null when no
    // Direct3D 11 device can be made (no d3d11.dll, no driver: Wine without OpenGL, some remote
    // sessions) or DXGI refuses the window.
    static std::unique_ptr<SwapChainTarget> create(Factory& factory, HWND window, float dpi,
                                                   BufferForm form = BufferForm::AsTheDeviceShows);

    ID2D1DeviceContext* deviceContext() const { return context_.Get(); }
    bool srgb() const { return srgb_; }

    // Shows the buffer: wholly the first time, then only `rects` (pixels). False when the device
    // was lost or the window can no longer show it (occlusion is no failure): the target is then
    // of no further use.
    bool present(const std::vector<RECT>& rects);

    // The buffer's pixels as 8-bit BGRA, top row first, `width` × `height` (sRGB-encoded whatever
    // the buffer's format); empty when they cannot be read.
    std::vector<uint8_t> readPixels(uint32_t& width, uint32_t& height) const;

private:
    SwapChainTarget() = default;

    Microsoft::WRL::ComPtr<ID3D11Device> device_;
    Microsoft::WRL::ComPtr<IDXGISwapChain1> swapChain_;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> context_;
    bool srgb_ = false;
    bool presented_ = false;
};

} // namespace vexa::drawing
