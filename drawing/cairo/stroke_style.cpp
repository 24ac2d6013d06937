#include "drawing/cairo/stroke_style.h"

#include <algorithm>
#include <cmath>

namespace vexa::drawing
{

using namespace VexaDrawing_API;
using VexaDrawing_API::IMpFactory; // not the module factory of vexa

StrokeStyle::StrokeStyle(IMpFactory* factory, const MP1_STROKE_STYLE_PROPERTIES& properties,
                         std::vector<float> dashes)
    : factory_(factory), properties_(properties), dashes_(std::move(dashes))
{
}

int32_t StrokeStyle::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpStrokeStyle}, out);
}

int32_t StrokeStyle::getFactory(IMpFactory** out)
{
    *out = factory_;
    return 0;
}

int32_t StrokeStyle::getDashes(float* out, uint32_t count)
{
    if (out == nullptr && count > 0)
        return vexa::MP_FAIL;
    std::copy_n(dashes_.begin(), std::min<size_t>(count, dashes_.size()), out);
    return 0;
}

void StrokeStyle::apply(const StrokeStyle* style, cairo_t* cr, double width)
{
    cairo_set_line_width(cr, width);
    if (style == nullptr)
    {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, 5.0); // a limit of 10 half-widths
        cairo_set_dash(cr, nullptr, 0, 0.0);
        return;
    }
    const MP1_STROKE_STYLE_PROPERTIES& p = style->properties_;
    // Cairo has one cap for the whole stroke; a triangle cap is drawn round.
    const int32_t cap = p.dashStyle == MP1_DASH_STYLE_SOLID ? p.startCap : p.dashCap;
    cairo_set_line_cap(cr, cap == MP1_CAP_STYLE_SQUARE ? CAIRO_LINE_CAP_SQUARE
                           : cap == MP1_CAP_STYLE_FLAT ? CAIRO_LINE_CAP_BUTT
                                                       : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, p.lineJoin == MP1_LINE_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                            : p.lineJoin == MP1_LINE_JOIN_ROUND ? CAIRO_LINE_JOIN_ROUND
                                                                : CAIRO_LINE_JOIN_MITER);
    // The limit counts half stroke widths here and whole ones in Cairo.
    cairo_set_miter_limit(cr, std::max(1.0, static_cast<double>(p.miterLimit) / 2.0));

    // Dash lengths are in stroke widths.
    static const std::vector<float> kDash{2, 2}, kDot{0, 2}, kDashDot{2, 2, 0, 2},
        kDashDotDot{2, 2, 0, 2, 0, 2};
    const std::vector<float>* pattern = p.dashStyle == MP1_DASH_STYLE_DASH           ? &kDash
                                        : p.dashStyle == MP1_DASH_STYLE_DOT          ? &kDot
                                        : p.dashStyle == MP1_DASH_STYLE_DASH_DOT     ? &kDashDot
                                        : p.dashStyle == MP1_DASH_STYLE_DASH_DOT_DOT ? &kDashDotDot
                                        : p.dashStyle == MP1_DASH_STYLE_CUSTOM       ? &style->dashes_
                                                                                     : nullptr;
    std::vector<double> lengths;
    bool anyLength = false;
    if (pattern != nullptr)
        for (float d : *pattern)
        {
            const double length = static_cast<double>(d) * width;
            lengths.push_back(std::isfinite(length) ? std::max(0.0, length) : 0.0);
            anyLength = anyLength || lengths.back() > 0.0;
        }
    // An all-zero pattern would put the context in error; such a stroke is drawn solid. Lengths
    // that are not finite count as zero.
    if (!anyLength)
        lengths.clear();
    const double offset = static_cast<double>(p.dashOffset) * width;
    cairo_set_dash(cr, lengths.data(), static_cast<int>(lengths.size()),
                   std::isfinite(offset) ? offset : 0.0);
}

} // namespace vexa::drawing
