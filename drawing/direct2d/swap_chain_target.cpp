/*
 * Draws a window's picture through Direct3D 11. create() loads Direct3D at run time and makes a
 * device, falling back to WARP if the hardware is unsupported. It then chooses the buffer format,
 * makes a swap chain on the window, and points a Direct2D device context at the chain's buffer
 * through a bitmap. present() shows the buffer: the whole of it the first time, then dirty
 * rectangles. readPixels copies the buffer back through a staging texture. The device, swap chain
 * and context are shared by these three calls.
 */
#include "drawing/direct2d/swap_chain_target.h"

#include "drawing/direct2d/factory.h"

#include <versionhelpers.h>

#include <algorithm>
#include <cstring>

namespace vexa::drawing
{
using Microsoft::WRL::ComPtr;

namespace
{
// Looked up at run time: a system without Direct3D 11 still loads the plug-in, which then draws
// through GDI.
using CreateDeviceFn = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT,
                                        const D3D_FEATURE_LEVEL*, UINT, UINT, ID3D11Device**,
                                        D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);

CreateDeviceFn createDeviceFunction()
{
    // The lookup runs once per process, and its result is kept, a null one included.
    static const CreateDeviceFn function = []
    {
        HMODULE library = LoadLibraryExW(L"d3d11.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return library != nullptr ? reinterpret_cast<CreateDeviceFn>(
                                        reinterpret_cast<void*>(GetProcAddress(library, "D3D11CreateDevice")))
                                  : nullptr;
    }();
    return function;
}

// The hardware driver, or where it answers that it is unsupported, the software rasteriser (WARP).
ComPtr<ID3D11Device> makeDevice()
{
    const CreateDeviceFn create = createDeviceFunction();
    if (create == nullptr)
        return nullptr;
    static constexpr D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                   D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                                   D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
    ComPtr<ID3D11Device> device;
    HRESULT made = create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                          levels, static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION,
                          device.GetAddressOf(), nullptr, nullptr);
    // Only this answer leads to WARP, which is then asked for its default feature levels. Any
    // other failure returns null.
    if (made == DXGI_ERROR_UNSUPPORTED)
        made = create(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                      D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr);
    return SUCCEEDED(made) ? device : nullptr;
}

bool canShowSrgb(ID3D11Device* device)
{
    UINT support = 0;
    const HRESULT queried = device->CheckFormatSupport(DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, &support);
    return srgbBufferShown(queried, support, IsWindows8OrGreater(), device->GetFeatureLevel());
}
} // namespace

bool srgbBufferShown(HRESULT queried, UINT support, bool windows8OrLater, D3D_FEATURE_LEVEL level)
{
    constexpr UINT kNeeded =
        D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_BLENDABLE | D3D11_FORMAT_SUPPORT_DISPLAY;
    const bool supported = SUCCEEDED(queried) && (support & kNeeded) == kNeeded;
    // For example, a device at level 10_1 stays 8-bit even on Windows 8 with full format support.
    return windows8OrLater && supported && level >= D3D_FEATURE_LEVEL_11_0;
}

std::unique_ptr<SwapChainTarget> SwapChainTarget::create(Factory& factory, HWND window, float dpi,
                                                         BufferForm form)
{
    if (factory.d2d() == nullptr || window == nullptr)
        return nullptr;
    std::unique_ptr<SwapChainTarget> target(new SwapChainTarget);
    target->device_ = makeDevice();
    if (target->device_ == nullptr)
        return nullptr;
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory2> dxgi;
    if (FAILED(target->device_.As(&dxgiDevice)) || FAILED(dxgiDevice->GetAdapter(adapter.GetAddressOf())) ||
        FAILED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(dxgi.GetAddressOf()))))
        return nullptr;
    // Srgb forces the form, and canShowSrgb is then never called, because the || stops early.
    target->srgb_ = form == BufferForm::Srgb || canShowSrgb(target->device_.Get());
    const DXGI_FORMAT format = target->srgb_ ? DXGI_FORMAT_B8G8R8A8_UNORM_SRGB : DXGI_FORMAT_B8G8R8A8_UNORM;

    DXGI_SWAP_CHAIN_DESC1 description{};
    description.Format = format; // width and height 0: the window's client size
    description.SampleDesc.Count = 1;
    description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    description.BufferCount = 1;
    description.Scaling = DXGI_SCALING_STRETCH;
    description.SwapEffect = DXGI_SWAP_EFFECT_SEQUENTIAL;
    // The buffer's alpha is not used, and the bitmap below ignores it to match.
    description.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    ComPtr<ID2D1Device> device;
    ComPtr<IDXGISurface> surface;
    ComPtr<ID2D1Bitmap1> bitmap;
    if (FAILED(dxgi->CreateSwapChainForHwnd(target->device_.Get(), window, &description, nullptr, nullptr,
                                            target->swapChain_.GetAddressOf())) ||
        FAILED(factory.d2d()->CreateDevice(dxgiDevice.Get(), device.GetAddressOf())) ||
        FAILED(
            device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, target->context_.GetAddressOf())) ||
        FAILED(target->swapChain_->GetBuffer(0, __uuidof(IDXGISurface),
                                             reinterpret_cast<void**>(surface.GetAddressOf()))))
        return nullptr;
    // The bitmap is created at 96 DPI, so its DIPs are pixels. It can be drawn into but never
    // drawn from.
    const D2D1_BITMAP_PROPERTIES1 properties{{format, D2D1_ALPHA_MODE_IGNORE},
                                             96.0f,
                                             96.0f,
                                             D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
                                             nullptr};
    if (FAILED(
            target->context_->CreateBitmapFromDxgiSurface(surface.Get(), &properties, bitmap.GetAddressOf())))
        return nullptr;
    target->context_->SetTarget(bitmap.Get());
    // Set after the target: at 144 DPI, one DIP covers 1.5 buffer pixels.
    target->context_->SetDpi(dpi, dpi);
    return target;
}

bool SwapChainTarget::present(const std::vector<RECT>& rects)
{
    HRESULT shown;
    // An empty list also shows the whole buffer. presented_ is set only in this branch.
    if (!presented_ || rects.empty())
    {
        shown = swapChain_->Present(1, 0);
        presented_ = true;
    }
    else
    {
        // Copied because DXGI_PRESENT_PARAMETERS takes a non-const RECT pointer, which the const
        // vector cannot give.
        std::vector<RECT> dirty = rects;
        DXGI_PRESENT_PARAMETERS parameters{static_cast<UINT>(dirty.size()), dirty.data(), nullptr, nullptr};
        shown = swapChain_->Present1(1, 0, &parameters);
    }
    // Any other status, success codes included, reads as false.
    return shown == S_OK || shown == DXGI_STATUS_OCCLUDED;
}

std::vector<uint8_t> SwapChainTarget::readPixels(uint32_t& width, uint32_t& height) const
{
    ComPtr<ID3D11Texture2D> buffer;
    ComPtr<ID3D11Texture2D> copy;
    ComPtr<ID3D11DeviceContext> immediate;
    if (FAILED(swapChain_->GetBuffer(0, __uuidof(ID3D11Texture2D),
                                     reinterpret_cast<void**>(buffer.GetAddressOf()))))
        return {};
    D3D11_TEXTURE2D_DESC description{};
    buffer->GetDesc(&description);
    // The buffer cannot be mapped for reading by the CPU, so it is copied into a staging texture
    // of the same size and format that can.
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    description.MiscFlags = 0;
    if (FAILED(device_->CreateTexture2D(&description, nullptr, copy.GetAddressOf())))
        return {};
    device_->GetImmediateContext(immediate.GetAddressOf());
    immediate->CopyResource(copy.Get(), buffer.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(immediate->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
        return {};
    width = description.Width;
    height = description.Height;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Copied row by row because RowPitch may be wider than the row. At width 100 with a 512-byte
    // pitch, each row copies 400 bytes, read from y × 512.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * width * 4,
                    static_cast<const uint8_t*>(mapped.pData) + static_cast<size_t>(y) * mapped.RowPitch,
                    static_cast<size_t>(width) * 4);
    immediate->Unmap(copy.Get(), 0);
    return pixels;
}

} // namespace vexa::drawing
