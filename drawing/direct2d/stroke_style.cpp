/*
 * Wraps a Direct2D stroke style behind the drawing interface. The getters forward to it, and of()
 * hands the platform style to geometry and drawing calls.
 */
#include "drawing/direct2d/stroke_style.h"

using namespace VexaDrawing_API;

namespace vexa::drawing
{

using VexaDrawing_API::IMpFactory; // not the module factory of vexa

StrokeStyle::StrokeStyle(IMpFactory* factory, ID2D1StrokeStyle* style) : factory_(factory), style_(style) {}

int32_t StrokeStyle::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpStrokeStyle}, out);
}

int32_t StrokeStyle::getFactory(IMpFactory** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = factory_;
    return 0;
}

int32_t StrokeStyle::getDashes(float* out, uint32_t count)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // `count` is passed through unchanged; the caller sizes `out` against getDashesCount().
    style_->GetDashes(out, count);
    return 0;
}

ID2D1StrokeStyle* StrokeStyle::of(IMpStrokeStyle* style)
{
    // Precondition: a non-null `style` must be an object of this class, because the cast is not
    // checked.
    return style != nullptr ? static_cast<StrokeStyle*>(style)->style_.Get() : nullptr;
}

} // namespace vexa::drawing
