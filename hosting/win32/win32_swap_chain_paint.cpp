/*
 * Draws through the drawing layer's swap chain for one window. makeRoad creates the
 * SwapChainTarget, sets the factory's colour form to match the buffer, and wraps both in a Road.
 * Each beginPaint makes a fresh SwapChainPaint over the target's device context. present passes
 * the dirty rectangles on to the target, and pixels reads the buffer back. The two public makers
 * differ only in the buffer form they ask for.
 */
#include "hosting/win32/win32_swap_chain_paint.h"

#include "drawing/direct2d/factory.h"
#include "drawing/direct2d/graphics_context.h"
#include "drawing/direct2d/swap_chain_target.h"

#include <optional>

namespace VexaGuiHosting
{
namespace
{
using vexa::drawing::GraphicsContext;
using vexa::drawing::GraphicsContext_Win7;

// A context over the swap chain's buffer: colours as they are on an sRGB buffer (which encodes
// them as it stores them, blending in linear light), sRGB-encoded first on an 8-bit one.
class SwapChainPaint final : public IWindowPaint
{
public:
    // Exactly one of the two contexts is made, chosen once by whether the target's buffer is sRGB.
    // context() then returns whichever one exists.
    SwapChainPaint(vexa::drawing::Factory& factory, vexa::drawing::SwapChainTarget& target)
    {
        if (target.srgb())
            plain_.emplace(&factory, target.deviceContext());
        else
            encoding_.emplace(&factory, target.deviceContext());
    }
    VexaDrawing_API::IMpDeviceContext& context() override
    {
        if (plain_)
            return *plain_;
        return *encoding_;
    }

private:
    std::optional<GraphicsContext> plain_;
    std::optional<GraphicsContext_Win7> encoding_;
};

class Road final : public SwapChainRoad
{
public:
    // Holds the factory by reference, so the factory must outlive the road.
    Road(vexa::drawing::Factory& factory, std::unique_ptr<vexa::drawing::SwapChainTarget> target)
        : factory_(factory), target_(std::move(target))
    {
    }
    std::unique_ptr<IWindowPaint> beginPaint() override
    {
        return std::make_unique<SwapChainPaint>(factory_, *target_);
    }
    // Each PixelRect is copied field by field into a RECT in the same order. The target's result
    // is returned unchanged.
    bool present(const std::vector<PixelRect>& rects) override
    {
        std::vector<RECT> dirty;
        dirty.reserve(rects.size());
        for (const PixelRect& r : rects)
            dirty.push_back({r.left, r.top, r.right, r.bottom});
        return target_->present(dirty);
    }
    // Both sizes come from the target's read, converted from unsigned to signed.
    std::vector<uint8_t> pixels(int32_t& width, int32_t& height) override
    {
        uint32_t w = 0;
        uint32_t h = 0;
        std::vector<uint8_t> read = target_->readPixels(w, h);
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
        return read;
    }

private:
    vexa::drawing::Factory& factory_;
    std::unique_ptr<vexa::drawing::SwapChainTarget> target_;
};
} // namespace

namespace
{
std::unique_ptr<SwapChainRoad> makeRoad(vexa::drawing::Factory& factory, HWND window, double dpi,
                                        vexa::drawing::SwapChainTarget::BufferForm form)
{
    auto target = vexa::drawing::SwapChainTarget::create(factory, window, static_cast<float>(dpi), form);
    // With no target, the road is null and the factory's colour form is left as it was.
    if (!target)
        return nullptr;
    // Set before any paint, so contexts made later draw for the buffer's real form.
    factory.setSrgb(target->srgb());
    return std::make_unique<Road>(factory, std::move(target));
}
} // namespace

std::unique_ptr<SwapChainRoad> makeSwapChainRoad(vexa::drawing::Factory& factory, HWND window, double dpi)
{
    return makeRoad(factory, window, dpi, vexa::drawing::SwapChainTarget::BufferForm::AsTheDeviceShows);
}

std::unique_ptr<SwapChainRoad> makeSrgbSwapChainRoad(vexa::drawing::Factory& factory, HWND window, double dpi)
{
    return makeRoad(factory, window, dpi, vexa::drawing::SwapChainTarget::BufferForm::Srgb);
}

} // namespace VexaGuiHosting
