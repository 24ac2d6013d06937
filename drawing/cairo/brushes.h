#pragma once
// Brushes and gradient stop collections of the drawing contexts, as Cairo patterns. A brush whose
// pattern could not be made (a foreign or missing image, a collapsed transform) exists but paints
// nothing. [UI thread]

#include "drawing/counted.h"
#include "drawing/image_pixels.h"

#include <cairo.h>

#include <vector>

namespace vexa::drawing
{

class Bitmap;

// What a context paints with; every brush kind is one.
class BrushSource
{
public:
    virtual ~BrushSource(); // releases the pattern
    // The pattern in the user space of the drawing call, or null (paint nothing).
    cairo_pattern_t* pattern() const { return pattern_; }
    float opacity() const { return opacity_; }

protected:
    void setPattern(cairo_pattern_t* pattern); // takes it over
    float opacity_ = 1.0f;

private:
    cairo_pattern_t* pattern_ = nullptr;
};

template <class Interface> class Brush : public RefCounted<Interface>, public BrushSource
{
public:
    explicit Brush(VexaDrawing_API::IMpFactory* factory) : factory_(factory) {}
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override
    {
        *out = factory_;
        return 0;
    }

private:
    VexaDrawing_API::IMpFactory* factory_;
};

class SolidColorBrush final : public Brush<VexaDrawing_API::IMpSolidColorBrush>
{
public:
    // `encode`: the brush of an 8-bit context, which keeps its colour sRGB-encoded.
    SolidColorBrush(VexaDrawing_API::IMpFactory* factory, const MP1_COLOR& color, bool encode);
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setColor(const MP1_COLOR* color) override;
    MP1_COLOR getColor() override { return color_; } // as the target stores it

private:
    bool encode_;
    MP1_COLOR color_{};
};

class GradientStopCollection final : public RefCounted<VexaDrawing_API::IMpGradientStopCollection>
{
public:
    GradientStopCollection(VexaDrawing_API::IMpFactory* factory, std::vector<MP1_GRADIENT_STOP> stops);
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override;
    // Adds the stops to a gradient pattern.
    void addTo(cairo_pattern_t* pattern) const;

private:
    VexaDrawing_API::IMpFactory* factory_;
    std::vector<MP1_GRADIENT_STOP> stops_;
};

// What the gradient brushes share: the gradient's properties, the brush's transform and a reference
// to the stops (none: the brush paints nothing). A change of the gradient makes the pattern again.
template <class Interface, class Properties> class GradientBrush : public Brush<Interface>
{
public:
    GradientBrush(VexaDrawing_API::IMpFactory* factory, const Properties& gradient,
                  const MP1_BRUSH_PROPERTIES* brush, GradientStopCollection* stops)
        : Brush<Interface>(factory), gradient_(gradient),
          transform_(brush != nullptr ? brush->transform : MP1_MATRIX_3X2{1, 0, 0, 1, 0, 0}), stops_(stops)
    {
        this->opacity_ = brush != nullptr ? brush->opacity : 1.0f;
        if (stops_ != nullptr)
            stops_->addRef();
    }
    ~GradientBrush() override
    {
        this->setPattern(nullptr);
        if (stops_ != nullptr)
            stops_->release();
    }

protected:
    template <class Change> int32_t update(Change change)
    {
        change(gradient_);
        rebuild();
        return 0;
    }
    virtual void rebuild() = 0;

    Properties gradient_;
    MP1_MATRIX_3X2 transform_;
    GradientStopCollection* stops_;
};

class LinearGradientBrush final
    : public GradientBrush<VexaDrawing_API::IMpLinearGradientBrush, MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES>
{
public:
    LinearGradientBrush(VexaDrawing_API::IMpFactory* factory,
                        const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES& gradient,
                        const MP1_BRUSH_PROPERTIES* brush, GradientStopCollection* stops)
        : GradientBrush(factory, gradient, brush, stops)
    {
        rebuild();
    }
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setStartPoint(MP1_POINT point) override
    {
        return update([&](auto& g) { g.startPoint = point; });
    }
    int32_t setEndPoint(MP1_POINT point) override
    {
        return update([&](auto& g) { g.endPoint = point; });
    }

private:
    void rebuild() override;
};

class RadialGradientBrush final
    : public GradientBrush<VexaDrawing_API::IMpRadialGradientBrush, MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES>
{
public:
    RadialGradientBrush(VexaDrawing_API::IMpFactory* factory,
                        const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES& gradient,
                        const MP1_BRUSH_PROPERTIES* brush, GradientStopCollection* stops)
        : GradientBrush(factory, gradient, brush, stops)
    {
        rebuild();
    }
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setCenter(MP1_POINT center) override
    {
        return update([&](auto& g) { g.center = center; });
    }
    int32_t setGradientOriginOffset(MP1_POINT offset) override
    {
        return update([&](auto& g) { g.gradientOriginOffset = offset; });
    }
    int32_t setRadiusX(float radius) override
    {
        return update([&](auto& g) { g.radiusX = radius; });
    }
    int32_t setRadiusY(float radius) override
    {
        return update([&](auto& g) { g.radiusY = radius; });
    }

private:
    void rebuild() override;
};

class BitmapBrush final : public Brush<VexaDrawing_API::IMpBitmapBrush>
{
public:
    // Holds a reference to `image` (may be null: the brush paints nothing).
    BitmapBrush(VexaDrawing_API::IMpFactory* factory, Bitmap* image,
                const MP1_BITMAP_BRUSH_PROPERTIES* bitmap, const MP1_BRUSH_PROPERTIES* brush);
    ~BitmapBrush() override;
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    // Cairo extends both axes alike: the horizontal mode is the one used.
    int32_t setExtendModeX(int32_t mode) override;
    int32_t setExtendModeY(int32_t mode) override;
    int32_t setInterpolationMode(int32_t mode) override;

private:
    void rebuild();
    Bitmap* image_;
    MP1_BITMAP_BRUSH_PROPERTIES properties_;
    MP1_MATRIX_3X2 transform_;
};

} // namespace vexa::drawing
