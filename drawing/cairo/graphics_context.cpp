/*
 * Implements the drawing context on a cairo surface; the ContextBase template serves both the
 * on-screen and the off-screen interface through the explicit instantiations near the end. Each
 * painting call first rejects missing or non-finite input. It then calls prepare to load
 * transform_ into cairo, builds a path in user space and hands it to paintPath or paintWith, which
 * apply the brush pattern and its opacity. Each axis-aligned clip push saves the cairo state and
 * records its rectangle after transform_ in clips_, so getCurrentClip can map it back; each push
 * is undone by one pop. Colours are gamma-encoded before storage when encodeColours_ is set, and
 * off-screen targets inherit that choice and the device scale.
 */
#include "drawing/cairo/graphics_context.h"

#include "drawing/cairo/bitmap.h"
#include "drawing/cairo/brushes.h"
#include "drawing/cairo/factory.h"
#include "drawing/cairo/path_geometry.h"
#include "drawing/cairo/stroke_style.h"
#include "drawing/cairo/text_format.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <type_traits>

namespace vexa::drawing
{

using namespace VexaDrawing_API;
using VexaDrawing_API::IMpFactory; // not the module factory of vexa

namespace
{

// Whether every number is finite. Cairo takes an infinite or undefined coordinate as an error that
// stops the context for good, so shapes with one are not drawn.
bool finite(std::initializer_list<float> values)
{
    // NaN and both infinities fail the test; an empty list passes.
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool finite(const MP1_RECT& r)
{
    return finite({r.left, r.top, r.right, r.bottom});
}

const BrushSource* sourceOf(IMpBrush* brush)
{
    // Yields null for a brush of another implementation or one without a pattern; paintPath and
    // drawText then draw nothing.
    const auto* source = dynamic_cast<const BrushSource*>(brush);
    return source != nullptr && source->pattern() != nullptr ? source : nullptr;
}

// An ellipse path at (cx, cy); nothing for a collapsed one.
void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    // The negated comparison also rejects NaN, so zero, negative and undefined radii add no path.
    if (!(rx > 0.0) || !(ry > 0.0))
        return;
    // Cairo stores path points in device space when they are added, so restoring the matrix
    // afterwards keeps the ellipse shape while later drawing uses the untouched transform.
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // A new sub-path keeps the arc from being joined by a line to any earlier current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_set_matrix(cr, &saved);
}

void roundedRectanglePath(cairo_t* cr, const MP1_ROUNDED_RECT& r)
{
    const double left = r.rect.left, top = r.rect.top, right = r.rect.right, bottom = r.rect.bottom;
    // Radii larger than half the side are limited to it.
    const double rx = std::fmin(std::fabs(r.radiusX), std::fabs(right - left) / 2.0);
    const double ry = std::fmin(std::fabs(r.radiusY), std::fabs(bottom - top) / 2.0);
    // A zero radius on either axis, or a zero-sized side, falls back to a plain rectangle.
    if (!(rx > 0.0) || !(ry > 0.0))
    {
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        return;
    }
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    const double pi = std::numbers::pi;
    auto corner = [&](double x, double y, double from)
    {
        // Each corner starts again from the saved matrix; otherwise the translations and scales
        // would compound from corner to corner.
        cairo_set_matrix(cr, &saved);
        cairo_translate(cr, x, y);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0.0, 0.0, 1.0, from, from + pi / 2.0);
    };
    cairo_new_sub_path(cr);
    // Corners go top-right, bottom-right, bottom-left, top-left, each sweeping a quarter turn.
    // cairo_arc draws a line from the previous arc's end to the next arc's start, which forms the
    // straight edges.
    corner(right - rx, top + ry, -pi / 2.0);
    corner(right - rx, bottom - ry, 0.0);
    corner(left + rx, bottom - ry, pi / 2.0);
    corner(left + rx, top + ry, pi);
    cairo_close_path(cr);
    cairo_set_matrix(cr, &saved);
}

// 0 with a new gradient brush; stops from elsewhere (or none) give a brush that paints nothing.
template <class Made, class Properties, class Out>
int32_t makeGradientBrush(IMpFactory* factory, const Properties* gradient, const MP1_BRUSH_PROPERTIES* brush,
                          IMpGradientStopCollection* stops, Out** out)
{
    // out is cleared before the gradient check so a failing call never leaves a stale pointer
    // behind.
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    if (gradient == nullptr)
        return vexa::MP_FAIL;
    *out = new Made(factory, *gradient, brush, dynamic_cast<GradientStopCollection*>(stops));
    return 0;
}

MP1_POINT mapPoint(const MP1_MATRIX_3X2& m, float x, float y)
{
    // Row-vector convention: x' = x*_11 + y*_21 + _31. The identity with _31 = 5 maps (1, 2) to
    // (6, 2).
    return {x * m._11 + y * m._21 + m._31, x * m._12 + y * m._22 + m._32};
}

} // namespace

// The context takes its own surface reference, released in the destructor; cairo_create takes a
// separate one for cr_.
template <class Interface>
ContextBase<Interface>::ContextBase(Factory* factory, cairo_surface_t* target, bool encodeColours)
    : factory_(factory), target_(cairo_surface_reference(target)), cr_(cairo_create(target)),
      text_(factory->createTextContext()), encodeColours_(encodeColours)
{
}

template <class Interface> ContextBase<Interface>::~ContextBase()
{
    // Releases in reverse order of acquisition: the text context, then cr_, then the surface
    // reference.
    g_object_unref(text_);
    cairo_destroy(cr_);
    cairo_surface_destroy(target_);
}

template <class Interface> int32_t ContextBase<Interface>::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // Only the off-screen instantiation answers the bitmap render target interface; both answer
    // the device context and base interfaces.
    const bool offscreen = std::is_same_v<Interface, IMpBitmapRenderTarget>;
    if (iid == vexa::IID_IMpUnknown || iid == IID_IMpDeviceContext ||
        (offscreen && iid == IID_IMpBitmapRenderTarget))
    {
        *out = static_cast<Interface*>(this);
        // The returned pointer carries one added reference, which the caller releases.
        this->addRef();
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

template <class Interface> int32_t ContextBase<Interface>::getFactory(IMpFactory** out)
{
    *out = factory_;
    return 0;
}

template <class Interface> MP1_COLOR ContextBase<Interface>::stored(const MP1_COLOR& linear) const
{
    return encodeColours_ ? srgbEncoded(linear) : linear;
}

// ---- Resources ----

template <class Interface>
int32_t ContextBase<Interface>::createBitmapBrush(IMpBitmap* bitmap,
                                                  const MP1_BITMAP_BRUSH_PROPERTIES* bitmapProperties,
                                                  const MP1_BRUSH_PROPERTIES* brushProperties,
                                                  IMpBitmapBrush** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // A foreign or missing image still gives a brush; it paints nothing.
    *out = new BitmapBrush(factory_, dynamic_cast<Bitmap*>(bitmap), bitmapProperties, brushProperties);
    return 0;
}

template <class Interface>
int32_t ContextBase<Interface>::createSolidColorBrush(const MP1_COLOR* color, IMpSolidColorBrush** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    if (color == nullptr)
        return vexa::MP_FAIL;
    *out = new SolidColorBrush(factory_, *color, encodeColours_);
    return 0;
}

template <class Interface>
int32_t ContextBase<Interface>::createGradientStopCollection(const MP1_GRADIENT_STOP* stops, uint32_t count,
                                                             IMpGradientStopCollection** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // A null array with count 0 is accepted and builds an empty collection, since the range
    // (nullptr, nullptr) is empty.
    if (stops == nullptr && count > 0)
        return vexa::MP_FAIL;
    std::vector<MP1_GRADIENT_STOP> kept(stops, stops + count);
    // The stops are interpolated between their stored (gamma-encoded) colours.
    for (MP1_GRADIENT_STOP& s : kept)
        s.color = stored(s.color);
    *out = new GradientStopCollection(factory_, std::move(kept));
    return 0;
}

template <class Interface>
int32_t ContextBase<Interface>::createLinearGradientBrush(
    const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
    const MP1_BRUSH_PROPERTIES* brushProperties, IMpGradientStopCollection* stops,
    IMpLinearGradientBrush** out)
{
    return makeGradientBrush<LinearGradientBrush>(factory_, gradientProperties, brushProperties, stops, out);
}

template <class Interface>
int32_t ContextBase<Interface>::createRadialGradientBrush(
    const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
    const MP1_BRUSH_PROPERTIES* brushProperties, IMpGradientStopCollection* stops,
    IMpRadialGradientBrush** out)
{
    return makeGradientBrush<RadialGradientBrush>(factory_, gradientProperties, brushProperties, stops, out);
}

// ---- Painting ----

template <class Interface> bool ContextBase<Interface>::prepare()
{
    // Clears any path left from earlier calls so each shape starts empty; returns false when the
    // shape must not be drawn.
    cairo_new_path(cr_);
    // Cairo inverts a matrix of undefined numbers without complaint, then takes it as an error that
    // ends all further drawing.
    const MP1_MATRIX_3X2& t = transform_;
    if (!finite({t._11, t._12, t._21, t._22, t._31, t._32}))
        return false;
    cairo_matrix_t m = cairoMatrix(&transform_);
    cairo_matrix_t inverse = m;
    // A singular matrix, for example one with _11 and _21 both 0, fails to invert here; passing it
    // to cairo_set_matrix would put cr_ into a lasting error state.
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_set_matrix(cr_, &m);
    return true;
}

template <class Interface> void ContextBase<Interface>::paintWith(const BrushSource& source, bool stroke)
{
    cairo_set_source(cr_, source.pattern());
    // Full opacity paints directly. Otherwise the shape is rendered into a group and composited at
    // the opacity, so overlapping parts of one stroke are not darkened twice; a negative opacity
    // paints nothing.
    if (source.opacity() >= 1.0f)
    {
        stroke ? cairo_stroke(cr_) : cairo_fill(cr_);
        return;
    }
    cairo_push_group(cr_);
    stroke ? cairo_stroke(cr_) : cairo_fill(cr_);
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, std::fmax(0.0f, source.opacity()));
}

template <class Interface>
void ContextBase<Interface>::paintPath(IMpBrush* brush, bool stroke, float strokeWidth,
                                       IMpStrokeStyle* strokeStyle)
{
    const BrushSource* source = sourceOf(brush);
    // Fills ignore the width. Strokes need a positive finite width, so a width of 0 or NaN draws
    // nothing.
    if (source != nullptr && (!stroke || (strokeWidth > 0.0f && std::isfinite(strokeWidth))))
    {
        if (stroke)
            StrokeStyle::apply(dynamic_cast<StrokeStyle*>(strokeStyle), cr_, strokeWidth);
        paintWith(*source, stroke);
    }
    // The path is cleared whether or not anything was painted, so the next shape starts empty.
    cairo_new_path(cr_);
}

template <class Interface>
void ContextBase<Interface>::drawLine(MP1_POINT from, MP1_POINT to, IMpBrush* brush, float strokeWidth,
                                      IMpStrokeStyle* strokeStyle)
{
    if (!finite({from.x, from.y, to.x, to.y}) || !prepare())
        return;
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    paintPath(brush, true, strokeWidth, strokeStyle);
}

template <class Interface>
void ContextBase<Interface>::drawRectangle(const MP1_RECT* r, IMpBrush* brush, float strokeWidth,
                                           IMpStrokeStyle* strokeStyle)
{
    if (r == nullptr || !finite(*r) || !prepare())
        return;
    cairo_rectangle(cr_, r->left, r->top, r->right - r->left, r->bottom - r->top);
    paintPath(brush, true, strokeWidth, strokeStyle);
}

template <class Interface> void ContextBase<Interface>::fillRectangle(const MP1_RECT* r, IMpBrush* brush)
{
    if (r == nullptr || !finite(*r) || !prepare())
        return;
    cairo_rectangle(cr_, r->left, r->top, r->right - r->left, r->bottom - r->top);
    paintPath(brush, false, 0.0f, nullptr);
}

template <class Interface>
void ContextBase<Interface>::drawRoundedRectangle(const MP1_ROUNDED_RECT* r, IMpBrush* brush,
                                                  float strokeWidth, IMpStrokeStyle* strokeStyle)
{
    if (r == nullptr || !finite(r->rect) || !finite({r->radiusX, r->radiusY}) || !prepare())
        return;
    roundedRectanglePath(cr_, *r);
    paintPath(brush, true, strokeWidth, strokeStyle);
}

template <class Interface>
void ContextBase<Interface>::fillRoundedRectangle(const MP1_ROUNDED_RECT* r, IMpBrush* brush)
{
    if (r == nullptr || !finite(r->rect) || !finite({r->radiusX, r->radiusY}) || !prepare())
        return;
    roundedRectanglePath(cr_, *r);
    paintPath(brush, false, 0.0f, nullptr);
}

template <class Interface>
void ContextBase<Interface>::drawEllipse(const MP1_ELLIPSE* e, IMpBrush* brush, float strokeWidth,
                                         IMpStrokeStyle* strokeStyle)
{
    if (e == nullptr || !finite({e->center.x, e->center.y, e->radiusX, e->radiusY}) || !prepare())
        return;
    ellipsePath(cr_, e->center.x, e->center.y, e->radiusX, e->radiusY);
    paintPath(brush, true, strokeWidth, strokeStyle);
}

template <class Interface> void ContextBase<Interface>::fillEllipse(const MP1_ELLIPSE* e, IMpBrush* brush)
{
    if (e == nullptr || !finite({e->center.x, e->center.y, e->radiusX, e->radiusY}) || !prepare())
        return;
    ellipsePath(cr_, e->center.x, e->center.y, e->radiusX, e->radiusY);
    paintPath(brush, false, 0.0f, nullptr);
}

template <class Interface>
void ContextBase<Interface>::drawGeometry(IMpPathGeometry* geometry, IMpBrush* brush, float strokeWidth,
                                          IMpStrokeStyle* strokeStyle)
{
    // Geometry from another implementation, or one not yet ready, is skipped before prepare
    // touches the context.
    const auto* g = dynamic_cast<const Geometry*>(geometry);
    if (g == nullptr || !g->ready() || !prepare())
        return;
    g->appendTo(cr_, true);
    paintPath(brush, true, strokeWidth, strokeStyle);
}

template <class Interface>
void ContextBase<Interface>::fillGeometry(IMpPathGeometry* geometry, IMpBrush* brush, IMpBrush* opacityBrush)
{
    const auto* g = dynamic_cast<const Geometry*>(geometry);
    if (g == nullptr || !g->ready() || !prepare())
        return;
    g->appendTo(cr_, false);
    const BrushSource* mask = opacityBrush != nullptr ? sourceOf(opacityBrush) : nullptr;
    const BrushSource* source = sourceOf(brush);
    // Without an opacity brush this is a plain fill. With a missing or foreign brush, paintPath
    // draws nothing and clears the path.
    if (opacityBrush == nullptr || source == nullptr)
    {
        paintPath(brush, false, 0.0f, nullptr);
        return;
    }
    // The geometry becomes a clip and the source is painted through the opacity brush's pattern.
    // When the opacity brush is foreign (mask null), the clip is set and undone with nothing
    // painted.
    cairo_save(cr_);
    cairo_clip(cr_);
    if (mask != nullptr)
    {
        cairo_set_source(cr_, source->pattern());
        cairo_mask(cr_, mask->pattern());
    }
    cairo_restore(cr_);
    cairo_new_path(cr_);
}

template <class Interface>
void ContextBase<Interface>::drawBitmap(IMpBitmap* bitmap, const MP1_RECT* destination, float opacity,
                                        int32_t interpolationMode, const MP1_RECT* source)
{
    auto* image = dynamic_cast<Bitmap*>(bitmap);
    if (image == nullptr || destination == nullptr || !finite(*destination) || !std::isfinite(opacity) ||
        (source != nullptr && !finite(*source)) || !prepare())
        return;
    const MP1_SIZE size = image->getSize();
    // Without a source rectangle the whole image is used, measured in the units getSize reports.
    const MP1_RECT from = source != nullptr ? *source : MP1_RECT{0, 0, size.width, size.height};
    const MP1_RECT& to = *destination;
    const double toWidth = to.right - to.left, toHeight = to.bottom - to.top;
    // A zero-sized destination would divide by zero below, and a zero-sized source would give a
    // singular pattern matrix.
    if (toWidth == 0.0 || toHeight == 0.0 || from.right == from.left || from.bottom == from.top)
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->surface());
    // User space to image pixels: the destination rectangle onto the source rectangle.
    const double sx = (from.right - from.left) / toWidth, sy = (from.bottom - from.top) / toHeight;
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, 0.0, 0.0, sy, from.left - to.left * sx, from.top - to.top * sy);
    cairo_pattern_set_matrix(pattern, &m);
    // PAD makes samples past the image edge repeat the edge pixels instead of fading to
    // transparent under bilinear filtering; the clip below keeps the fill inside the destination.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, interpolationMode == MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                                          ? CAIRO_FILTER_NEAREST
                                          : CAIRO_FILTER_BILINEAR);
    cairo_save(cr_);
    cairo_rectangle(cr_, to.left, to.top, toWidth, toHeight);
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern);
    // The opacity is clamped to 0..1 before painting.
    cairo_paint_with_alpha(cr_, std::fmin(1.0f, std::fmax(0.0f, opacity)));
    cairo_restore(cr_);
    // The create is balanced here; the image surface itself stays held by the bitmap.
    cairo_pattern_destroy(pattern);
}

template <class Interface>
void ContextBase<Interface>::drawText(const char* text, int32_t byteLength, IMpTextFormat* format,
                                      const MP1_RECT* layoutRect, IMpBrush* brush, int32_t options)
{
    const auto* f = dynamic_cast<const TextFormat*>(format);
    const BrushSource* source = sourceOf(brush);
    if (f == nullptr || layoutRect == nullptr || !finite(*layoutRect) || source == nullptr || !prepare())
        return;
    MP1_RECT r = *layoutRect;
    if (!f->plainLayout())
    {
        // Put the first baseline on a multiple of half a DIP and lift the text by the layout gap.
        const float b = f->ascent() + r.top;
        // With ascent + top = 12.3: floor(24.6 - 0.5) = 24, times 0.5 plus 0.5 gives 12.5, so c =
        // 0.2 and the baseline lands on 12.5. With 12.2, c = -0.2 and it lands on 12.0.
        const float c = std::floor(2.0f * b - 0.5f) * 0.5f + 0.5f - b;
        r.top = r.top - f->layoutGap() + c;
        r.bottom = r.bottom + c;
    }
    const double width = r.right - r.left, height = r.bottom - r.top;
    // Brings the text context up to date with cr_'s current transform and font options before the
    // layout is built.
    pango_cairo_update_context(cr_, text_);
    PangoLayout* layout = f->layout(text_, text, byteLength, width);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango extents are in PANGO_SCALE units and are converted to user-space units here.
    const double textWidth = static_cast<double>(logical.width) / PANGO_SCALE;
    const double textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
    double x = r.left, y = r.top + f->baselineShift(layout);
    // Wrapped layouts align their lines themselves; a single unwrapped line is placed here.
    if (!f->wraps() || !(width > 0.0))
    {
        if (f->textAlignment() == MP1_TEXT_ALIGNMENT_TRAILING)
            x = r.right - textWidth;
        else if (f->textAlignment() == MP1_TEXT_ALIGNMENT_CENTER)
            x = r.left + (width - textWidth) / 2.0;
    }
    // Far and centre alignment replace the baseline-shifted y; near alignment keeps it.
    if (f->paragraphAlignment() == MP1_PARAGRAPH_ALIGNMENT_FAR)
        y = r.bottom - textHeight;
    else if (f->paragraphAlignment() == MP1_PARAGRAPH_ALIGNMENT_CENTER)
        y = r.top + (height - textHeight) / 2.0;
    cairo_save(cr_);
    if ((options & MP1_DRAW_TEXT_OPTIONS_CLIP) != 0)
    {
        cairo_rectangle(cr_, r.left, r.top, width, height);
        cairo_clip(cr_);
    }
    cairo_set_source(cr_, source->pattern());
    cairo_move_to(cr_, x, y);
    if (source->opacity() < 1.0f)
        cairo_push_group(cr_);
    pango_cairo_show_layout(cr_, layout);
    if (source->opacity() < 1.0f)
    {
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, std::fmax(0.0f, source->opacity()));
    }
    cairo_restore(cr_);
    // The layout from f->layout is released by this call once shown.
    g_object_unref(layout);
}

// ---- State ----

template <class Interface> void ContextBase<Interface>::setTransform(const MP1_MATRIX_3X2* transform)
{
    // A null transform is ignored. Non-finite values are stored as given and only rejected by
    // prepare at draw time.
    if (transform != nullptr)
        transform_ = *transform;
}

template <class Interface> void ContextBase<Interface>::getTransform(MP1_MATRIX_3X2* out)
{
    if (out != nullptr)
        *out = transform_;
}

template <class Interface> void ContextBase<Interface>::pushAxisAlignedClip(const MP1_RECT* clip)
{
    if (clip == nullptr)
        return;
    // All four corners are mapped because rotation or skew can move any of them to the edge of the
    // bounding box; clips_ keeps only the mapped top-left and bottom-right.
    const MP1_POINT a = mapPoint(transform_, clip->left, clip->top);
    const MP1_POINT b = mapPoint(transform_, clip->right, clip->bottom);
    const MP1_POINT c = mapPoint(transform_, clip->right, clip->top);
    const MP1_POINT d = mapPoint(transform_, clip->left, clip->bottom);
    clips_.push_back({a.x, a.y, b.x, b.y});
    // The save taken here is what popAxisAlignedClip restores, so every push must be matched by
    // exactly one pop.
    cairo_save(cr_);
    // The identity matrix lets the clip be given in the coordinates already mapped through
    // transform_.
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    const double left = std::fmin(std::fmin(a.x, b.x), std::fmin(c.x, d.x));
    const double right = std::fmax(std::fmax(a.x, b.x), std::fmax(c.x, d.x));
    const double top = std::fmin(std::fmin(a.y, b.y), std::fmin(c.y, d.y));
    const double bottom = std::fmax(std::fmax(a.y, b.y), std::fmax(c.y, d.y));
    if (!finite({a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y}))
    {
        // Nothing of an undefined rectangle is visible; the push still counts for its pop.
        cairo_rectangle(cr_, 0, 0, 0, 0);
        cairo_clip(cr_);
        return;
    }
    // Aliased: the clip edges snap to whole device pixels (the target's device scale maps DIPs to
    // them), so no pixel at an edge is half drawn over what it held.
    double sx = 1.0, sy = 1.0;
    cairo_surface_get_device_scale(target_, &sx, &sy);
    // With device scale 2, a left edge of 10.3 gives round(20.6) / 2 = 10.5, the nearest whole
    // device pixel.
    const double l = std::round(left * sx) / sx, t = std::round(top * sy) / sy;
    const double rr = std::round(right * sx) / sx, bb = std::round(bottom * sy) / sy;
    cairo_rectangle(cr_, l, t, std::fmax(0.0, rr - l), std::fmax(0.0, bb - t));
    cairo_clip(cr_);
}

template <class Interface> void ContextBase<Interface>::popAxisAlignedClip()
{
    // A pop with no push is ignored, keeping cairo's save/restore stack balanced.
    if (clips_.empty())
        return;
    clips_.pop_back();
    cairo_restore(cr_);
}

template <class Interface> void ContextBase<Interface>::getCurrentClip(MP1_RECT* out)
{
    if (out == nullptr)
        return;
    if (clips_.empty())
    {
        // With no pushed clip this reports cairo's clip extents in the current user space, or all
        // zeros when the transform cannot be used.
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (prepare())
            cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
        *out = {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                static_cast<float>(y2)};
        return;
    }
    const MP1_MATRIX_3X2& t = transform_;
    // Closed-form inverse of the 2x2 part; a scale of 2 on both axes gives _11 = _22 = 0.5, and
    // the translation is undone by the last two terms.
    const float det = t._11 * t._22 - t._21 * t._12;
    if (det == 0.0f)
    {
        *out = {0, 0, 0, 0}; // everything collapses: nothing of user space is visible
        return;
    }
    const MP1_MATRIX_3X2 inverse{t._22 / det,
                                 -t._12 / det,
                                 -t._21 / det,
                                 t._11 / det,
                                 (t._32 * t._21 - t._31 * t._22) / det,
                                 (t._31 * t._12 - t._32 * t._11) / det};
    // Only the innermost clip is reported, and only its two recorded corners are mapped back, not
    // the bounding box of all four.
    const MP1_RECT& top = clips_.back();
    const MP1_POINT a = mapPoint(inverse, top.left, top.top);
    const MP1_POINT b = mapPoint(inverse, top.right, top.bottom);
    *out = {a.x, a.y, b.x, b.y};
}

template <class Interface> void ContextBase<Interface>::clear(const MP1_COLOR* color)
{
    if (color == nullptr)
        return;
    // Identity matrix and the SOURCE operator replace every pixel, alpha included, instead of
    // blending; pushed clips still limit the area.
    const MP1_COLOR c = stored(*color);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

template <class Interface> int32_t ContextBase<Interface>::endDraw()
{
    // Cairo errors are sticky, so a failure in any earlier call on cr_ is reported here.
    cairo_surface_flush(target_);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS ? 0 : vexa::MP_FAIL;
}

template <class Interface>
int32_t ContextBase<Interface>::createCompatibleRenderTarget(const MP1_SIZE* desiredSize,
                                                             IMpBitmapRenderTarget** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // The negated comparisons also reject NaN, zero and negative sizes.
    if (desiredSize == nullptr || !(desiredSize->width > 0.0f) || !(desiredSize->height > 0.0f) ||
        desiredSize->width > kMaxImageSide || desiredSize->height > kMaxImageSide)
        return vexa::MP_FAIL;
    // The size is in DIPs; the image has this target's device pixels for them, so what is drawn
    // off-screen is as sharp as what is drawn here.
    double sx = 1.0, sy = 1.0;
    cairo_surface_get_device_scale(target_, &sx, &sy);
    // ceil rounds partial pixels up: 10.2 DIPs at scale 1.5 is 15.3, which becomes 16 pixels.
    const double pixelWidth = std::ceil(desiredSize->width * sx),
                 pixelHeight = std::ceil(desiredSize->height * sy);
    if (pixelWidth > kMaxImageSide || pixelHeight > kMaxImageSide)
        return vexa::MP_FAIL;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixelWidth),
                                                        static_cast<int>(pixelHeight));
    // A failed create still returns an error surface, which must be destroyed.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(image);
        return vexa::MP_FAIL;
    }
    cairo_surface_set_device_scale(image, sx, sy);
    // Off-screen drawing stores colours as this context does, so its image composites back alike.
    auto* target = new BitmapRenderTarget(factory_, image, encodeColours_);
    // The new target took its own reference in its constructor, so the one from creation is
    // dropped.
    cairo_surface_destroy(image);
    const MP1_RECT whole{0, 0, desiredSize->width, desiredSize->height};
    // ceil can make the image larger than requested, so drawing is limited to the requested DIP
    // rectangle.
    target->pushAxisAlignedClip(&whole);
    *out = target;
    return 0;
}

// Explicit instantiation provides the template members defined in this file for both interfaces.
template class ContextBase<IMpDeviceContext>;
template class ContextBase<IMpBitmapRenderTarget>;

// ---- Off-screen ----

BitmapRenderTarget::BitmapRenderTarget(Factory* factory, cairo_surface_t* image, bool encodeColours)
    : ContextBase(factory, image, encodeColours)
{
}

int32_t BitmapRenderTarget::release()
{
    // The count is read into a local before delete, so the return never touches the freed object.
    const int32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

int32_t BitmapRenderTarget::getBitmap(IMpBitmap** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // Flushing puts pending drawing into the pixels before a bitmap sharing the same surface is
    // handed out; later drawing on this target also shows in that bitmap.
    cairo_surface_flush(target_);
    *out = new Bitmap(factory_, cairo_surface_reference(target_), true);
    return 0;
}

} // namespace vexa::drawing
