/*
 * Implements every drawing-context operation once, in the ContextBase template, for both the
 * on-screen and the off-screen contexts; the two explicit instantiations at the end produce them.
 * Each call first checks its arguments for null and non-finite values, converts them to Direct2D
 * structures with the local helpers, and returns silently when nothing can be drawn. Colours go
 * through stored(), so an encoding context hands Direct2D sRGB-encoded values. Each context keeps
 * three pieces of state: the transform as set, a collapsed flag that blocks drawing while that
 * transform is unusable, and a stack of device-space clip corners that getCurrentClip maps back
 * into user space. Drawing is bracketed by beginDraw and endDraw, and endDraw pops any clips still
 * pushed.
 */
#include "drawing/direct2d/graphics_context.h"

#include "drawing/direct2d/bitmap.h"
#include "drawing/direct2d/brushes.h"
#include "drawing/direct2d/factory.h"
#include "drawing/direct2d/path_geometry.h"
#include "drawing/direct2d/stroke_style.h"
#include "drawing/direct2d/text_format.h"
#include "drawing/direct2d/wide_text.h"
#include "drawing/image_pixels.h"

#include <cmath>
#include <initializer_list>

using namespace VexaDrawing_API;
using Microsoft::WRL::ComPtr;

namespace vexa::drawing
{

using VexaDrawing_API::IMpFactory; // not the module factory of vexa
namespace
{

// Each value must be neither NaN nor infinite; an empty list counts as finite. This keeps
// undefined coordinates away from Direct2D.
bool finite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Covers all four edges and both radii, so one check guards a whole rounded rectangle.
bool finite(const MP1_ROUNDED_RECT& r)
{
    return finite({r.rect.left, r.rect.top, r.rect.right, r.rect.bottom, r.radiusX, r.radiusY});
}

bool finite(const MP1_ELLIPSE& e)
{
    return finite({e.center.x, e.center.y, e.radiusX, e.radiusY});
}

D2D1_RECT_F d2dRect(const MP1_RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

D2D1_COLOR_F d2dColour(const MP1_COLOR& c)
{
    return {c.r, c.g, c.b, c.a};
}

// Applies a Direct2D 3x2 matrix to a point as a row vector: x' = x·_11 + y·_21 + _31 and y' =
// x·_12 + y·_22 + _32. With a scale of 2 and an offset of (10, 0), the point (1, 3) maps to (12,
// 6).
MP1_POINT mapPoint(const D2D1_MATRIX_3X2_F& m, float x, float y)
{
    return {x * m._11 + y * m._21 + m._31, x * m._12 + y * m._22 + m._32};
}

// With no properties given, the brush is fully opaque and uses the identity transform.
D2D1_BRUSH_PROPERTIES brushProperties(const MP1_BRUSH_PROPERTIES* p)
{
    return p != nullptr ? D2D1_BRUSH_PROPERTIES{p->opacity, d2dMatrix(p->transform)}
                        : D2D1_BRUSH_PROPERTIES{1.0f, {1, 0, 0, 1, 0, 0}};
}

// Only collections made by this implementation yield a platform collection. Any other gives null,
// and both gradient-brush creators then skip the platform call.
ID2D1GradientStopCollection* stopsOf(IMpGradientStopCollection* stops)
{
    const auto* collection = dynamic_cast<const GradientStopCollection*>(stops);
    return collection != nullptr ? collection->native() : nullptr;
}

} // namespace

template <class Interface>
ContextBase<Interface>::ContextBase(Factory* factory, ID2D1DeviceContext* context, bool encodeColours)
    : factory_(factory), context_(context), encodeColours_(encodeColours)
{
}

template <class Interface> ContextBase<Interface>::~ContextBase() = default;

// The off-screen id is answered only by the IMpBitmapRenderTarget instantiation, decided at
// compile time. On the on-screen kind, the addRef below answers 1 without counting.
template <class Interface> int32_t ContextBase<Interface>::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (iid == IID_IMpDeviceContext || iid == vexa::IID_IMpUnknown ||
        (iid == IID_IMpBitmapRenderTarget && std::is_same_v<Interface, IMpBitmapRenderTarget>))
    {
        *out = static_cast<Interface*>(this);
        this->addRef();
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

// Hands out the factory without adding a reference; it is not counted and outlives the contexts it
// serves.
template <class Interface> int32_t ContextBase<Interface>::getFactory(IMpFactory** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = factory_;
    return 0;
}

// On an encoding context, every colour that reaches Direct2D passes through here: solid brushes,
// gradient stops and clears.
template <class Interface> MP1_COLOR ContextBase<Interface>::stored(const MP1_COLOR& linear) const
{
    return encodeColours_ ? srgbEncoded(linear) : linear;
}

// native is written even when this returns false. While the transform is collapsed, every
// brush-based draw is refused.
template <class Interface> bool ContextBase<Interface>::ready(IMpBrush* brush, ID2D1Brush** native) const
{
    *native = BrushSource::of(brush);
    return *native != nullptr && !collapsed_;
}

template <class Interface>
int32_t ContextBase<Interface>::createBitmapBrush(IMpBitmap* bitmap,
                                                  const MP1_BITMAP_BRUSH_PROPERTIES* bitmapProperties,
                                                  const MP1_BRUSH_PROPERTIES* brushProperties_,
                                                  IMpBitmapBrush** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // Only this implementation's images can be drawn. nativeFor supplies the image's platform copy
    // for this context.
    auto* image = dynamic_cast<Bitmap*>(bitmap);
    ID2D1Bitmap* native = image != nullptr ? image->nativeFor(context_.Get()) : nullptr;
    D2D1_BITMAP_BRUSH_PROPERTIES properties{D2D1_EXTEND_MODE_CLAMP, D2D1_EXTEND_MODE_CLAMP,
                                            D2D1_BITMAP_INTERPOLATION_MODE_LINEAR};
    // The caller's modes are cast straight to the Direct2D enumerations, so their numbers are
    // taken as they are.
    if (bitmapProperties != nullptr)
        properties = {static_cast<D2D1_EXTEND_MODE>(bitmapProperties->extendModeX),
                      static_cast<D2D1_EXTEND_MODE>(bitmapProperties->extendModeY),
                      static_cast<D2D1_BITMAP_INTERPOLATION_MODE>(bitmapProperties->interpolationMode)};
    const D2D1_BRUSH_PROPERTIES brush = brushProperties(brushProperties_);
    ComPtr<ID2D1BitmapBrush> made;
    // The result of CreateBitmapBrush is not checked. If creation fails or there is no native
    // image, made stays null, yet a wrapper is still returned with 0.
    if (native != nullptr)
        context_->CreateBitmapBrush(native, &properties, &brush, made.GetAddressOf());
    *out = new BitmapBrush(factory_, made.Get());
    return 0;
}

template <class Interface>
int32_t ContextBase<Interface>::createSolidColorBrush(const MP1_COLOR* color, IMpSolidColorBrush** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    ComPtr<ID2D1SolidColorBrush> made;
    // Unlike the other brush creators, this one fails with no object when the colour is missing or
    // creation is refused.
    if (color == nullptr ||
        FAILED(context_->CreateSolidColorBrush(d2dColour(stored(*color)), made.GetAddressOf())))
        return vexa::MP_FAIL;
    *out = new SolidColorBrush(factory_, made.Get(), encodeColours_);
    return 0;
}

template <class Interface>
int32_t ContextBase<Interface>::createGradientStopCollection(const MP1_GRADIENT_STOP* stops, uint32_t count,
                                                             IMpGradientStopCollection** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    if (stops == nullptr || count == 0)
        return vexa::MP_FAIL;
    // Each stop's colour goes through stored(), so on an encoding context Direct2D interpolates
    // between sRGB-encoded values in gamma 2.2.
    std::vector<D2D1_GRADIENT_STOP> converted(count);
    for (uint32_t i = 0; i < count; ++i)
        converted[i] = {stops[i].position, d2dColour(stored(stops[i].color))};
    ComPtr<ID2D1GradientStopCollection> made;
    if (FAILED(context_->CreateGradientStopCollection(converted.data(), count, D2D1_GAMMA_2_2,
                                                      D2D1_EXTEND_MODE_CLAMP, made.GetAddressOf())))
        return vexa::MP_FAIL;
    *out = new GradientStopCollection(factory_, made.Get());
    return 0;
}

template <class Interface>
int32_t ContextBase<Interface>::createLinearGradientBrush(
    const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradient, const MP1_BRUSH_PROPERTIES* brushProperties_,
    IMpGradientStopCollection* stops, IMpLinearGradientBrush** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    ComPtr<ID2D1LinearGradientBrush> made;
    const D2D1_BRUSH_PROPERTIES brush = brushProperties(brushProperties_);
    // A missing gradient or a foreign collection skips creation; as with bitmap brushes, made
    // stays null and is wrapped anyway, and the result is 0.
    if (gradient != nullptr && stopsOf(stops) != nullptr)
        context_->CreateLinearGradientBrush(
            {{gradient->startPoint.x, gradient->startPoint.y}, {gradient->endPoint.x, gradient->endPoint.y}},
            brush, stopsOf(stops), made.GetAddressOf());
    *out = new LinearGradientBrush(factory_, made.Get());
    return 0;
}

template <class Interface>
int32_t ContextBase<Interface>::createRadialGradientBrush(
    const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* gradient, const MP1_BRUSH_PROPERTIES* brushProperties_,
    IMpGradientStopCollection* stops, IMpRadialGradientBrush** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    ComPtr<ID2D1RadialGradientBrush> made;
    const D2D1_BRUSH_PROPERTIES brush = brushProperties(brushProperties_);
    if (gradient != nullptr && stopsOf(stops) != nullptr)
        context_->CreateRadialGradientBrush(
            {{gradient->center.x, gradient->center.y},
             {gradient->gradientOriginOffset.x, gradient->gradientOriginOffset.y},
             gradient->radiusX,
             gradient->radiusY},
            brush, stopsOf(stops), made.GetAddressOf());
    *out = new RadialGradientBrush(factory_, made.Get());
    return 0;
}

template <class Interface>
void ContextBase<Interface>::drawLine(MP1_POINT from, MP1_POINT to, IMpBrush* brush, float strokeWidth,
                                      IMpStrokeStyle* strokeStyle)
{
    ID2D1Brush* native = nullptr;
    // The stroke width is checked along with both end points before anything reaches DrawLine.
    if (ready(brush, &native) && finite({from.x, from.y, to.x, to.y, strokeWidth}))
        context_->DrawLine({from.x, from.y}, {to.x, to.y}, native, strokeWidth, StrokeStyle::of(strokeStyle));
}

template <class Interface>
void ContextBase<Interface>::drawRectangle(const MP1_RECT* rect, IMpBrush* brush, float strokeWidth,
                                           IMpStrokeStyle* strokeStyle)
{
    ID2D1Brush* native = nullptr;
    if (rect != nullptr && ready(brush, &native) &&
        finite({rect->left, rect->top, rect->right, rect->bottom}))
    {
        const D2D1_RECT_F r = d2dRect(*rect);
        context_->DrawRectangle(&r, native, strokeWidth, StrokeStyle::of(strokeStyle));
    }
}

template <class Interface> void ContextBase<Interface>::fillRectangle(const MP1_RECT* rect, IMpBrush* brush)
{
    ID2D1Brush* native = nullptr;
    if (rect != nullptr && ready(brush, &native) &&
        finite({rect->left, rect->top, rect->right, rect->bottom}))
    {
        const D2D1_RECT_F r = d2dRect(*rect);
        context_->FillRectangle(&r, native);
    }
}

template <class Interface>
void ContextBase<Interface>::drawRoundedRectangle(const MP1_ROUNDED_RECT* rect, IMpBrush* brush,
                                                  float strokeWidth, IMpStrokeStyle* strokeStyle)
{
    ID2D1Brush* native = nullptr;
    // finite(*rect) checks the radii as well as the edges.
    if (rect != nullptr && ready(brush, &native) && finite(*rect))
    {
        const D2D1_ROUNDED_RECT r{d2dRect(rect->rect), rect->radiusX, rect->radiusY};
        context_->DrawRoundedRectangle(&r, native, strokeWidth, StrokeStyle::of(strokeStyle));
    }
}

template <class Interface>
void ContextBase<Interface>::fillRoundedRectangle(const MP1_ROUNDED_RECT* rect, IMpBrush* brush)
{
    ID2D1Brush* native = nullptr;
    if (rect != nullptr && ready(brush, &native) && finite(*rect))
    {
        const D2D1_ROUNDED_RECT r{d2dRect(rect->rect), rect->radiusX, rect->radiusY};
        context_->FillRoundedRectangle(&r, native);
    }
}

template <class Interface>
void ContextBase<Interface>::drawEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush, float strokeWidth,
                                         IMpStrokeStyle* strokeStyle)
{
    ID2D1Brush* native = nullptr;
    if (ellipse != nullptr && ready(brush, &native) && finite(*ellipse))
    {
        const D2D1_ELLIPSE e{{ellipse->center.x, ellipse->center.y}, ellipse->radiusX, ellipse->radiusY};
        context_->DrawEllipse(&e, native, strokeWidth, StrokeStyle::of(strokeStyle));
    }
}

template <class Interface>
void ContextBase<Interface>::fillEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush)
{
    ID2D1Brush* native = nullptr;
    if (ellipse != nullptr && ready(brush, &native) && finite(*ellipse))
    {
        const D2D1_ELLIPSE e{{ellipse->center.x, ellipse->center.y}, ellipse->radiusX, ellipse->radiusY};
        context_->FillEllipse(&e, native);
    }
}

template <class Interface>
void ContextBase<Interface>::drawGeometry(IMpPathGeometry* geometry, IMpBrush* brush, float strokeWidth,
                                          IMpStrokeStyle* strokeStyle)
{
    // Geometries from another implementation, or ones whose ready() gives null, are not drawn.
    const auto* g = dynamic_cast<const Geometry*>(geometry);
    ID2D1Brush* native = nullptr;
    if (g != nullptr && g->ready() != nullptr && ready(brush, &native))
        context_->DrawGeometry(g->ready(), native, strokeWidth, StrokeStyle::of(strokeStyle));
}

template <class Interface>
void ContextBase<Interface>::fillGeometry(IMpPathGeometry* geometry, IMpBrush* brush, IMpBrush* opacityBrush)
{
    const auto* g = dynamic_cast<const Geometry*>(geometry);
    ID2D1Brush* native = nullptr;
    // Without an opacity brush, null goes to Direct2D and the fill is unmasked.
    if (g != nullptr && g->ready() != nullptr && ready(brush, &native))
        context_->FillGeometry(g->ready(), native,
                               opacityBrush != nullptr ? BrushSource::of(opacityBrush) : nullptr);
}

template <class Interface>
void ContextBase<Interface>::drawBitmap(IMpBitmap* bitmap, const MP1_RECT* destination, float opacity,
                                        int32_t interpolationMode, const MP1_RECT* source)
{
    auto* image = dynamic_cast<Bitmap*>(bitmap);
    // The collapsed flag is tested directly here because drawBitmap does not go through ready().
    ID2D1Bitmap* native = image != nullptr && !collapsed_ ? image->nativeFor(context_.Get()) : nullptr;
    if (native == nullptr || !std::isfinite(opacity))
        return;
    // A null destination lets Direct2D place the image at the origin at its own size; a null
    // source draws the whole image.
    D2D1_RECT_F to{}, from{};
    if (destination != nullptr)
        to = d2dRect(*destination);
    if (source != nullptr)
        from = d2dRect(*source);
    // Every interpolation value other than nearest neighbour becomes linear.
    context_->DrawBitmap(native, destination != nullptr ? &to : nullptr, opacity,
                         interpolationMode == MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                             ? D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                             : D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                         source != nullptr ? &from : nullptr);
}

template <class Interface>
void ContextBase<Interface>::drawText(const char* text, int32_t byteLength, IMpTextFormat* format,
                                      const MP1_RECT* layoutRect, IMpBrush* brush, int32_t options)
{
    const auto* f = dynamic_cast<const TextFormat*>(format);
    ID2D1Brush* native = nullptr;
    if (f == nullptr || layoutRect == nullptr || !ready(brush, &native) ||
        !finite({layoutRect->left, layoutRect->top, layoutRect->right, layoutRect->bottom}))
        return;
    MP1_RECT r = *layoutRect;
    if (!f->plainLayout())
    {
        // Put the first baseline on a multiple of half a DIP and lift the text by the layout gap.
        const float b = f->ascent() + r.top;
        // c moves b to the nearest multiple of 0.5, with ties rounding up, so c lies in (-0.25,
        // 0.25]. With ascent 11.3 and top 10, b is 21.3: floor(42.1) = 42 gives 21.5, so c = 0.2.
        // With b = 21.2: floor(41.9) = 41 gives 21.0, so c = -0.2.
        const float c = std::floor(2.0f * b - 0.5f) * 0.5f + 0.5f - b;
        // Top moves by c minus the layout gap but bottom only by c, so the box also grows upward
        // by the gap.
        r.top = r.top - f->layoutGap() + c;
        r.bottom = r.bottom + c;
    }
    const std::wstring wide = wideText(text, byteLength);
    const D2D1_RECT_F box = d2dRect(r);
    // options & 7 keeps only Direct2D's no-snap, clip and colour-font flags; text is measured in
    // natural mode.
    context_->DrawText(wide.c_str(), static_cast<UINT32>(wide.size()), f->format(), &box, native,
                       static_cast<D2D1_DRAW_TEXT_OPTIONS>(options & 7), DWRITE_MEASURING_MODE_NATURAL);
}

template <class Interface> void ContextBase<Interface>::setTransform(const MP1_MATRIX_3X2* transform)
{
    if (transform == nullptr)
        return;
    const MP1_MATRIX_3X2& t = *transform;
    transform_ = t;
    // The transform also collapses when its linear part has a zero determinant, for example a
    // scale of 0 on either axis. Direct2D then keeps the previous transform, while transform_
    // records the one set so that getTransform returns it.
    collapsed_ = !finite({t._11, t._12, t._21, t._22, t._31, t._32}) || t._11 * t._22 - t._21 * t._12 == 0.0f;
    if (!collapsed_)
        context_->SetTransform(d2dMatrix(t));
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
    // The device-space corners use the context's own transform, which while collapsed is still the
    // last usable one.
    D2D1_MATRIX_3X2_F m{};
    context_->GetTransform(&m);
    const MP1_POINT a = mapPoint(m, clip->left, clip->top);
    const MP1_POINT b = mapPoint(m, clip->right, clip->bottom);
    // Nothing of an undefined rectangle is visible; the push still counts for its pop.
    const D2D1_RECT_F r = finite({clip->left, clip->top, clip->right, clip->bottom}) && !collapsed_
                              ? d2dRect(*clip)
                              : D2D1_RECT_F{0, 0, 0, 0};
    // Direct2D applies its current transform to r itself, so the user-space rectangle is passed
    // rather than the mapped corners.
    context_->PushAxisAlignedClip(&r, D2D1_ANTIALIAS_MODE_ALIASED);
    // Every push records an entry, empty clips included, so that pops and endDraw keep Direct2D's
    // clip stack balanced.
    clips_.push_back({a.x, a.y, b.x, b.y});
}

template <class Interface> void ContextBase<Interface>::popAxisAlignedClip()
{
    // Ignores a pop with nothing pushed instead of passing an unmatched pop to Direct2D.
    if (clips_.empty())
        return;
    context_->PopAxisAlignedClip();
    clips_.pop_back();
}

template <class Interface> void ContextBase<Interface>::getCurrentClip(MP1_RECT* out)
{
    if (out == nullptr)
        return;
    D2D1_MATRIX_3X2_F t{};
    context_->GetTransform(&t);
    // The determinant is tested again because the inverse below divides by it.
    const float det = t._11 * t._22 - t._21 * t._12;
    if (collapsed_ || det == 0.0f)
    {
        *out = {0, 0, 0, 0}; // everything collapses: nothing of user space is visible
        return;
    }
    // Inverse of the affine matrix. For a scale of 2 with offset (10, 0), det is 4 and the inverse
    // is {0.5, 0, 0, 0.5, -5, 0}, so device point (10, 0) maps back to user point (0, 0).
    const D2D1_MATRIX_3X2_F inverse{t._22 / det,
                                    -t._12 / det,
                                    -t._21 / det,
                                    t._11 / det,
                                    (t._32 * t._21 - t._31 * t._22) / det,
                                    (t._31 * t._12 - t._32 * t._11) / det};
    MP1_RECT top{};
    if (clips_.empty())
    {
        // With nothing pushed, the target's size in DIPs stands in as the device-space clip.
        const D2D1_SIZE_F size = context_->GetSize();
        top = {0, 0, size.width, size.height};
    }
    else
        top = clips_.back();
    const MP1_POINT a = mapPoint(inverse, top.left, top.top);
    const MP1_POINT b = mapPoint(inverse, top.right, top.bottom);
    *out = {a.x, a.y, b.x, b.y};
}

template <class Interface> void ContextBase<Interface>::clear(const MP1_COLOR* color)
{
    if (color == nullptr)
        return;
    const D2D1_COLOR_F c = d2dColour(stored(*color));
    context_->Clear(&c);
}

template <class Interface> void ContextBase<Interface>::beginDraw()
{
    // Must come before any draw call on this context; endDraw closes the bracket.
    context_->BeginDraw();
}

template <class Interface> int32_t ContextBase<Interface>::endDraw()
{
    // Direct2D refuses a draw left with clips pushed; what a caller left pushed is popped here.
    while (!clips_.empty())
        popAxisAlignedClip();
    // Direct2D reports failures from the whole draw at EndDraw, so errors from earlier calls
    // surface here.
    return SUCCEEDED(context_->EndDraw()) ? 0 : vexa::MP_FAIL;
}

template <class Interface>
int32_t ContextBase<Interface>::createCompatibleRenderTarget(const MP1_SIZE* desiredSize,
                                                             IMpBitmapRenderTarget** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // Written as !(w > 0) so that NaN, zero and negative sizes fail, as do sizes above
    // kMaxImageSide.
    if (desiredSize == nullptr || !(desiredSize->width > 0.0f) || !(desiredSize->height > 0.0f) ||
        desiredSize->width > kMaxImageSide || desiredSize->height > kMaxImageSide)
        return vexa::MP_FAIL;
    const D2D1_SIZE_F size{desiredSize->width, desiredSize->height};
    ComPtr<ID2D1BitmapRenderTarget> target;
    ComPtr<ID2D1DeviceContext> context;
    // A null pixel size and format let Direct2D take this context's DPI and pixel format. The
    // target must also be a device context, because ContextBase draws through ID2D1DeviceContext.
    if (FAILED(context_->CreateCompatibleRenderTarget(
            &size, nullptr, nullptr, D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, target.GetAddressOf())) ||
        FAILED(target.As(&context)))
        return vexa::MP_FAIL;
    // Off-screen drawing stores colours as this context does, so its image composites back alike.
    *out = new BitmapRenderTarget(factory_, target.Get(), context.Get(), encodeColours_);
    return 0;
}

BitmapRenderTarget::BitmapRenderTarget(Factory* factory, ID2D1BitmapRenderTarget* target,
                                       ID2D1DeviceContext* context, bool encodeColours)
    : ContextBase(factory, context, encodeColours), target_(target)
{
}

int32_t BitmapRenderTarget::release()
{
    // The count starts at 1 for the creator. At zero the object deletes itself, and its ComPtrs
    // release the target and context.
    const int32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

int32_t BitmapRenderTarget::getBitmap(IMpBitmap** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    ComPtr<ID2D1Bitmap> drawn;
    if (FAILED(target_->GetBitmap(drawn.GetAddressOf())))
        return vexa::MP_FAIL;
    *out = new Bitmap(factory_, drawn.Get(), context_.Get());
    return 0;
}

// The template's members are defined only in this file, so these two instantiations are the only
// ones other files can link against.
template class ContextBase<IMpDeviceContext>;
template class ContextBase<IMpBitmapRenderTarget>;

} // namespace vexa::drawing
