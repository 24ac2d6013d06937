/*
 * Wraps Direct2D brushes behind the drawing API's brush interfaces, each one holding its platform
 * brush in the shared BrushSource base. A context gets the platform brush back from an API brush
 * through BrushSource::of. Setters pass values on to the platform brush when there is one. When
 * there is none they do nothing and still return 0, so a brush that could not be made accepts
 * every call but paints nothing. Solid colour setters are the exception: they fail without a
 * platform brush, and they can sRGB-encode the colour before storing it.
 */
#include "drawing/direct2d/brushes.h"

#include "drawing/image_pixels.h"

using namespace VexaDrawing_API;

namespace vexa::drawing
{

using VexaDrawing_API::IMpFactory; // not the module factory of vexa
namespace
{

// Any value other than wrap or mirror, including one the API does not define, becomes clamp.
D2D1_EXTEND_MODE extendMode(int32_t mode)
{
    return mode == MP1_EXTEND_MODE_WRAP     ? D2D1_EXTEND_MODE_WRAP
           : mode == MP1_EXTEND_MODE_MIRROR ? D2D1_EXTEND_MODE_MIRROR
                                            : D2D1_EXTEND_MODE_CLAMP;
}

} // namespace

ID2D1Brush* BrushSource::of(IMpBrush* brush)
{
    // Only objects that derive from BrushSource pass the cast. Any other IMpBrush implementation
    // gives null, and so does a null brush, so the caller paints nothing instead of treating a
    // foreign object as a Direct2D brush.
    const auto* source = dynamic_cast<const BrushSource*>(brush);
    return source != nullptr ? source->native() : nullptr;
}

SolidColorBrush::SolidColorBrush(IMpFactory* factory, ID2D1SolidColorBrush* brush, bool encode)
    : Brush(factory, brush), encode_(encode)
{
}

int32_t SolidColorBrush::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpSolidColorBrush}, out);
}

int32_t SolidColorBrush::setColor(const MP1_COLOR* color)
{
    // Unlike the other setters, this one reports failure when there is no platform brush or no
    // colour.
    if (color == nullptr || solid() == nullptr)
        return vexa::MP_FAIL;
    // With encode_ set, the stored colour is srgbEncoded of the given one. getColor returns the
    // stored components unchanged, so a colour read back from an 8-bit context's brush can differ
    // from the one that was set.
    const MP1_COLOR c = encode_ ? srgbEncoded(*color) : *color;
    solid()->SetColor(D2D1_COLOR_F{c.r, c.g, c.b, c.a});
    return 0;
}

MP1_COLOR SolidColorBrush::getColor()
{
    // Without a platform brush the result is a zero-initialised colour.
    if (solid() == nullptr)
        return {};
    const D2D1_COLOR_F c = solid()->GetColor();
    return {c.r, c.g, c.b, c.a};
}

GradientStopCollection::GradientStopCollection(IMpFactory* factory, ID2D1GradientStopCollection* stops)
    : factory_(factory), stops_(stops)
{
}

int32_t GradientStopCollection::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpGradientStopCollection}, out);
}

int32_t GradientStopCollection::getFactory(IMpFactory** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = factory_;
    return 0;
}

int32_t LinearGradientBrush::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpLinearGradientBrush}, out);
}

int32_t LinearGradientBrush::setStartPoint(MP1_POINT point)
{
    // With no platform brush the point is dropped and the call still reports success; the same
    // holds for every gradient and bitmap setter below.
    if (linear() != nullptr)
        linear()->SetStartPoint({point.x, point.y});
    return 0;
}

int32_t LinearGradientBrush::setEndPoint(MP1_POINT point)
{
    if (linear() != nullptr)
        linear()->SetEndPoint({point.x, point.y});
    return 0;
}

int32_t RadialGradientBrush::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpRadialGradientBrush}, out);
}

int32_t RadialGradientBrush::setCenter(MP1_POINT center)
{
    if (radial() != nullptr)
        radial()->SetCenter({center.x, center.y});
    return 0;
}

int32_t RadialGradientBrush::setGradientOriginOffset(MP1_POINT offset)
{
    if (radial() != nullptr)
        radial()->SetGradientOriginOffset({offset.x, offset.y});
    return 0;
}

int32_t RadialGradientBrush::setRadiusX(float radius)
{
    if (radial() != nullptr)
        radial()->SetRadiusX(radius);
    return 0;
}

int32_t RadialGradientBrush::setRadiusY(float radius)
{
    if (radial() != nullptr)
        radial()->SetRadiusY(radius);
    return 0;
}

int32_t BitmapBrush::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpBitmapBrush}, out);
}

int32_t BitmapBrush::setExtendModeX(int32_t mode)
{
    if (bitmap() != nullptr)
        bitmap()->SetExtendModeX(extendMode(mode));
    return 0;
}

int32_t BitmapBrush::setExtendModeY(int32_t mode)
{
    if (bitmap() != nullptr)
        bitmap()->SetExtendModeY(extendMode(mode));
    return 0;
}

int32_t BitmapBrush::setInterpolationMode(int32_t mode)
{
    // Only the nearest-neighbour value selects it; every other mode, known or not, gives linear.
    if (bitmap() != nullptr)
        bitmap()->SetInterpolationMode(mode == MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                                           ? D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                                           : D2D1_BITMAP_INTERPOLATION_MODE_LINEAR);
    return 0;
}

} // namespace vexa::drawing
