#pragma once
// A stroke style: caps, join, miter limit and dashes, as a Direct2D stroke style. [UI thread]

#include "drawing/counted.h"

#include <d2d1.h>
#include <wrl/client.h>

namespace vexa::drawing
{

class StrokeStyle final : public RefCounted<VexaDrawing_API::IMpStrokeStyle>
{
public:
    StrokeStyle(VexaDrawing_API::IMpFactory* factory, ID2D1StrokeStyle* style);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override;
    int32_t getStartCap() override { return style_->GetStartCap(); }
    int32_t getEndCap() override { return style_->GetEndCap(); }
    int32_t getDashCap() override { return style_->GetDashCap(); }
    float getMiterLimit() override { return style_->GetMiterLimit(); }
    int32_t getLineJoin() override { return style_->GetLineJoin(); }
    float getDashOffset() override { return style_->GetDashOffset(); }
    int32_t getDashStyle() override { return style_->GetDashStyle(); }
    uint32_t getDashesCount() override { return style_->GetDashesCount(); }
    int32_t getDashes(float* out, uint32_t count) override;

    // The platform style of `style` (an object of this form), or null for none.
    static ID2D1StrokeStyle* of(VexaDrawing_API::IMpStrokeStyle* style);

private:
    VexaDrawing_API::IMpFactory* factory_;
    Microsoft::WRL::ComPtr<ID2D1StrokeStyle> style_;
};

} // namespace vexa::drawing
