#pragma once
// A stroke style: caps, join, miter limit and dashes, applied to Cairo strokes. [UI thread]

#include "drawing/counted.h"

#include <cairo.h>

#include <vector>

namespace vexa::drawing
{

class StrokeStyle final : public RefCounted<VexaDrawing_API::IMpStrokeStyle>
{
public:
    StrokeStyle(VexaDrawing_API::IMpFactory* factory, const MP1_STROKE_STYLE_PROPERTIES& properties,
                std::vector<float> dashes);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override;
    int32_t getStartCap() override { return properties_.startCap; }
    int32_t getEndCap() override { return properties_.endCap; }
    int32_t getDashCap() override { return properties_.dashCap; }
    float getMiterLimit() override { return properties_.miterLimit; }
    int32_t getLineJoin() override { return properties_.lineJoin; }
    float getDashOffset() override { return properties_.dashOffset; }
    int32_t getDashStyle() override { return properties_.dashStyle; }
    uint32_t getDashesCount() override { return static_cast<uint32_t>(dashes_.size()); }
    int32_t getDashes(float* out, uint32_t count) override;

    // Sets the line properties of `cr` for a stroke `width` wide; null `style` is the default style
    // (flat caps, miter joins with limit 10, solid).
    static void apply(const StrokeStyle* style, cairo_t* cr, double width);

private:
    VexaDrawing_API::IMpFactory* factory_;
    MP1_STROKE_STYLE_PROPERTIES properties_;
    std::vector<float> dashes_;
};

} // namespace vexa::drawing
