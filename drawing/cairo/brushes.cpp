/*
 * Builds cairo patterns for solid, linear, radial and bitmap brushes. BrushSource owns one pattern
 * at a time, and setPattern destroys the one it replaces. Each brush turns its stored properties
 * into a new pattern, or into null when they cannot be drawn. A brush's transform maps pattern
 * space to user space, and placePattern stores its inverse because a cairo pattern matrix runs the
 * other way. Gradient stop collections add their stops to a pattern and pad past its ends.
 */
#include "drawing/cairo/brushes.h"

#include "drawing/cairo/bitmap.h"
#include "drawing/cairo/path_geometry.h"

namespace vexa::drawing
{

using namespace VexaDrawing_API;
using VexaDrawing_API::IMpFactory; // not the module factory of vexa

namespace
{

// Used as the transform when a bitmap brush gets no brush properties.
constexpr MP1_MATRIX_3X2 kIdentity{1, 0, 0, 1, 0, 0};

// Sets the pattern's matrix so that pattern space maps to user space by `toUser`; false when that
// cannot be inverted.
bool placePattern(cairo_pattern_t* pattern, cairo_matrix_t toUser)
{
    // A singular transform, such as one that scales an axis by 0, fails here and leaves the
    // pattern untouched.
    if (cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_pattern_set_matrix(pattern, &toUser);
    return true;
}

} // namespace

BrushSource::~BrushSource()
{
    if (pattern_ != nullptr)
        cairo_pattern_destroy(pattern_);
}

// Takes ownership of `pattern`; passing null just drops the current one.
void BrushSource::setPattern(cairo_pattern_t* pattern)
{
    if (pattern_ != nullptr)
        cairo_pattern_destroy(pattern_);
    pattern_ = pattern;
}

// ---- Solid colour ----

SolidColorBrush::SolidColorBrush(IMpFactory* factory, const MP1_COLOR& color, bool encode)
    : Brush(factory), encode_(encode)
{
    setColor(&color);
}

int32_t SolidColorBrush::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(static_cast<IMpSolidColorBrush*>(this), iid, {IID_IMpSolidColorBrush}, out);
}

int32_t SolidColorBrush::setColor(const MP1_COLOR* color)
{
    if (color == nullptr)
        return vexa::MP_FAIL;
    // The colour is stored as the pattern receives it, so a later read returns the encoded value
    // when `encode_` is set.
    color_ = encode_ ? srgbEncoded(*color) : *color;
    setPattern(cairo_pattern_create_rgba(color_.r, color_.g, color_.b, color_.a));
    return 0;
}

// ---- Gradients ----

GradientStopCollection::GradientStopCollection(IMpFactory* factory, std::vector<MP1_GRADIENT_STOP> stops)
    : factory_(factory), stops_(std::move(stops))
{
}

int32_t GradientStopCollection::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpGradientStopCollection}, out);
}

int32_t GradientStopCollection::getFactory(IMpFactory** out)
{
    *out = factory_;
    return 0;
}

void GradientStopCollection::addTo(cairo_pattern_t* pattern) const
{
    // Stops go in as stored; cairo keeps equal positions in insertion order, which gives a hard
    // edge between two colours.
    for (const MP1_GRADIENT_STOP& s : stops_)
        cairo_pattern_add_color_stop_rgba(pattern, s.position, s.color.r, s.color.g, s.color.b, s.color.a);
    // Beyond the ends the end colours continue.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

int32_t LinearGradientBrush::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(static_cast<IMpLinearGradientBrush*>(this), iid, {IID_IMpLinearGradientBrush}, out);
}

void LinearGradientBrush::rebuild()
{
    // Without stops the previous pattern stays in place, unlike the radial brush, which clears it.
    if (stops_ == nullptr)
        return;
    cairo_pattern_t* p = cairo_pattern_create_linear(gradient_.startPoint.x, gradient_.startPoint.y,
                                                     gradient_.endPoint.x, gradient_.endPoint.y);
    stops_->addTo(p);
    // A transform that cannot be inverted leaves the brush with no pattern.
    if (!placePattern(p, cairoMatrix(&transform_)))
    {
        cairo_pattern_destroy(p);
        p = nullptr;
    }
    setPattern(p);
}

int32_t RadialGradientBrush::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(static_cast<IMpRadialGradientBrush*>(this), iid, {IID_IMpRadialGradientBrush}, out);
}

void RadialGradientBrush::rebuild()
{
    const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES& g = gradient_;
    // The negated comparisons also reject NaN radii.
    if (stops_ == nullptr || !(g.radiusX > 0.0f) || !(g.radiusY > 0.0f))
    {
        setPattern(nullptr);
        return;
    }
    // A circle of radius radiusX, stretched vertically into the ellipse.
    const double cx = g.center.x, cy = g.center.y, stretch = static_cast<double>(g.radiusY) / g.radiusX;
    cairo_pattern_t* p = cairo_pattern_create_radial(
        cx + g.gradientOriginOffset.x, cy + g.gradientOriginOffset.y / stretch, 0.0, cx, cy, g.radiusX);
    stops_->addTo(p);
    cairo_matrix_t ellipse;
    // This maps y to cy + stretch·(y − cy), so cy itself stays fixed.
    cairo_matrix_init(&ellipse, 1.0, 0.0, 0.0, stretch, 0.0, cy - cy * stretch);
    const cairo_matrix_t brush = cairoMatrix(&transform_);
    cairo_matrix_t toUser;
    // cairo applies the first matrix first, so the ellipse stretch happens before the brush
    // transform.
    cairo_matrix_multiply(&toUser, &ellipse, &brush);
    if (!placePattern(p, toUser))
    {
        cairo_pattern_destroy(p);
        p = nullptr;
    }
    setPattern(p);
}

// ---- Bitmap ----

BitmapBrush::BitmapBrush(IMpFactory* factory, Bitmap* image, const MP1_BITMAP_BRUSH_PROPERTIES* bitmap,
                         const MP1_BRUSH_PROPERTIES* brush)
    : Brush(factory), image_(image),
      properties_(bitmap != nullptr
                      ? *bitmap
                      : MP1_BITMAP_BRUSH_PROPERTIES{MP1_EXTEND_MODE_CLAMP, MP1_EXTEND_MODE_CLAMP,
                                                    MP1_BITMAP_INTERPOLATION_MODE_LINEAR}),
      transform_(brush != nullptr ? brush->transform : kIdentity)
{
    opacity_ = brush != nullptr ? brush->opacity : 1.0f;
    // The brush holds a reference on the image for its lifetime; the destructor releases it.
    if (image_ != nullptr)
        image_->addRef();
    rebuild();
}

BitmapBrush::~BitmapBrush()
{
    // The pattern, made from the image's surface, is dropped before the image reference is
    // released.
    setPattern(nullptr);
    if (image_ != nullptr)
        image_->release();
}

int32_t BitmapBrush::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(static_cast<IMpBitmapBrush*>(this), iid, {IID_IMpBitmapBrush}, out);
}

// Each setter rebuilds the whole pattern from `properties_`.
int32_t BitmapBrush::setExtendModeX(int32_t mode)
{
    properties_.extendModeX = mode;
    rebuild();
    return 0;
}

int32_t BitmapBrush::setExtendModeY(int32_t mode)
{
    properties_.extendModeY = mode;
    rebuild();
    return 0;
}

int32_t BitmapBrush::setInterpolationMode(int32_t mode)
{
    properties_.interpolationMode = mode;
    rebuild();
    return 0;
}

void BitmapBrush::rebuild()
{
    // With no image, no pattern is ever built.
    if (image_ == nullptr)
        return;
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image_->surface());
    // A cairo pattern takes a single extend mode, and it is chosen from extendModeX: wrap repeats,
    // mirror reflects, and any other value pads with the edge pixels.
    cairo_pattern_set_extend(p, properties_.extendModeX == MP1_EXTEND_MODE_WRAP     ? CAIRO_EXTEND_REPEAT
                                : properties_.extendModeX == MP1_EXTEND_MODE_MIRROR ? CAIRO_EXTEND_REFLECT
                                                                                    : CAIRO_EXTEND_PAD);
    // Nearest neighbour gives the nearest filter; every other mode gives bilinear.
    cairo_pattern_set_filter(p,
                             properties_.interpolationMode == MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                                 ? CAIRO_FILTER_NEAREST
                                 : CAIRO_FILTER_BILINEAR);
    if (!placePattern(p, cairoMatrix(&transform_)))
    {
        cairo_pattern_destroy(p);
        p = nullptr;
    }
    setPattern(p);
}

} // namespace vexa::drawing
