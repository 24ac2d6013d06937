/*
 * Builds the two Direct2D render targets that drawing goes into: one over a window and one over a
 * WIC bitmap of its own. Both use the same BGRA premultiplied pixel form at the given DPI. Each
 * constructor asks for its device context as the last step. If any step fails, the context is
 * cleared, and valid() then reads false.
 */
#include "drawing/direct2d/render_targets.h"

#include "drawing/direct2d/factory.h"

namespace vexa::drawing
{
namespace
{

D2D1_RENDER_TARGET_PROPERTIES targetProperties(float dpi)
{
    // The pixel form agrees with the WIC format GUID_WICPixelFormat32bppPBGRA used by ImageTarget,
    // which is also BGRA premultiplied.
    return {D2D1_RENDER_TARGET_TYPE_DEFAULT,
            {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED},
            dpi,
            dpi,
            D2D1_RENDER_TARGET_USAGE_NONE,
            D2D1_FEATURE_LEVEL_DEFAULT};
}

} // namespace

WindowTarget::WindowTarget(Factory& factory, HWND window, uint32_t width, uint32_t height, float dpi)
{
    const D2D1_HWND_RENDER_TARGET_PROPERTIES placement{window, {width, height}, D2D1_PRESENT_OPTIONS_NONE};
    if (factory.d2d() == nullptr ||
        FAILED(factory.d2d()->CreateHwndRenderTarget(targetProperties(dpi), placement,
                                                     target_.GetAddressOf())) ||
        FAILED(target_.As(&context_)))
        context_.Reset();
}

bool WindowTarget::resize(uint32_t width, uint32_t height)
{
    const D2D1_SIZE_U size{width, height};
    return target_ != nullptr && SUCCEEDED(target_->Resize(&size));
}

ImageTarget::ImageTarget(Factory& factory, uint32_t width, uint32_t height, float dpi)
{
    const D2D1_RENDER_TARGET_PROPERTIES properties = targetProperties(dpi);
    if (factory.wic() == nullptr || factory.d2d() == nullptr ||
        FAILED(factory.wic()->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                           image_.GetAddressOf())) ||
        FAILED(
            factory.d2d()->CreateWicBitmapRenderTarget(image_.Get(), &properties, target_.GetAddressOf())) ||
        FAILED(target_.As(&context_)))
        context_.Reset();
}

} // namespace vexa::drawing
