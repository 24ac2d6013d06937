#include "hosting/win32/win32_dib_paint.h"

#include "drawing/direct2d/factory.h"
#include "drawing/direct2d/graphics_context.h"

#include <d2d1_1.h>
#include <wrl/client.h>

namespace VexaGuiHosting
{
namespace
{
// A Direct2D target bound to the back buffer's memory device context: what is drawn lands in the
// DIB's pixels as the paint ends, and the window's present copies them with GDI. GDI's copy works
// wherever windows do (under Wine too, where a screenshot of the window reads what GDI shows). One
// target serves every paint of the buffer, so that its own pixels outside a paint's clips stay
// what earlier paints drew.
struct KeptTarget
{
    Microsoft::WRL::ComPtr<ID2D1DCRenderTarget> target;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> context;
};

class DibPaint final : public IWindowPaint
{
public:
    DibPaint(vexa::drawing::Factory& factory, std::shared_ptr<KeptTarget> kept)
        : kept_(std::move(kept)), drawing_(&factory, kept_->context.Get())
    {
    }
    VexaDrawing_API::IMpDeviceContext& context() override { return drawing_; }

private:
    std::shared_ptr<KeptTarget> kept_;
    vexa::drawing::GraphicsContext_Win7 drawing_;
};

std::shared_ptr<KeptTarget> makeTarget(vexa::drawing::Factory& factory, const DibTarget& target)
{
    const D2D1_RENDER_TARGET_PROPERTIES properties{
        D2D1_RENDER_TARGET_TYPE_DEFAULT,          {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED},
        static_cast<float>(96.0 * target.scaleX), static_cast<float>(96.0 * target.scaleY),
        D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE,  D2D1_FEATURE_LEVEL_DEFAULT};
    auto kept = std::make_shared<KeptTarget>();
    const RECT area{0, 0, target.width, target.height};
    if (FAILED(factory.d2d()->CreateDCRenderTarget(&properties, kept->target.GetAddressOf())) ||
        FAILED(kept->target->BindDC(target.dc, &area)) || FAILED(kept->target.As(&kept->context)))
        return nullptr;
    return kept;
}
} // namespace

std::unique_ptr<IWindowPaint> makeDibPaint(vexa::drawing::Factory& factory, const DibTarget& target)
{
    if (factory.d2d() == nullptr || target.dc == nullptr || target.kept == nullptr)
        return nullptr;
    auto kept = std::static_pointer_cast<KeptTarget>(*target.kept);
    if (!kept)
    {
        kept = makeTarget(factory, target);
        if (!kept)
            return nullptr;
        *target.kept = kept;
    }
    return std::make_unique<DibPaint>(factory, std::move(kept));
}

} // namespace VexaGuiHosting
