#pragma once
// Brushes and gradient stop collections of the drawing contexts, as Direct2D brushes. A brush whose
// platform brush could not be made (a foreign or missing image, a refused gradient) exists but
// paints nothing. [UI thread]

#include "drawing/counted.h"

#include <d2d1_1.h>
#include <wrl/client.h>

namespace vexa::drawing
{

class Bitmap;

// What a context paints with; every brush kind is one.
class BrushSource
{
public:
    virtual ~BrushSource() = default;
    // The platform brush, or null (paint nothing).
    ID2D1Brush* native() const { return brush_.Get(); }
    // The platform brush of `brush` (an object of this form), or null.
    static ID2D1Brush* of(VexaDrawing_API::IMpBrush* brush);

protected:
    Microsoft::WRL::ComPtr<ID2D1Brush> brush_;
};

template <class Interface> class Brush : public RefCounted<Interface>, public BrushSource
{
public:
    Brush(VexaDrawing_API::IMpFactory* factory, ID2D1Brush* brush) : factory_(factory) { brush_ = brush; }
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override
    {
        if (out == nullptr)
            return vexa::MP_FAIL;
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
    SolidColorBrush(VexaDrawing_API::IMpFactory* factory, ID2D1SolidColorBrush* brush, bool encode);
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setColor(const MP1_COLOR* color) override;
    MP1_COLOR getColor() override; // as the target stores it

private:
    ID2D1SolidColorBrush* solid() const { return static_cast<ID2D1SolidColorBrush*>(brush_.Get()); }
    bool encode_;
};

class GradientStopCollection final : public RefCounted<VexaDrawing_API::IMpGradientStopCollection>
{
public:
    GradientStopCollection(VexaDrawing_API::IMpFactory* factory, ID2D1GradientStopCollection* stops);
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override;
    ID2D1GradientStopCollection* native() const { return stops_.Get(); }

private:
    VexaDrawing_API::IMpFactory* factory_;
    Microsoft::WRL::ComPtr<ID2D1GradientStopCollection> stops_;
};

class LinearGradientBrush final : public Brush<VexaDrawing_API::IMpLinearGradientBrush>
{
public:
    using Brush::Brush; // the platform brush may be null
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setStartPoint(MP1_POINT point) override;
    int32_t setEndPoint(MP1_POINT point) override;

private:
    ID2D1LinearGradientBrush* linear() const { return static_cast<ID2D1LinearGradientBrush*>(brush_.Get()); }
};

class RadialGradientBrush final : public Brush<VexaDrawing_API::IMpRadialGradientBrush>
{
public:
    using Brush::Brush; // the platform brush may be null
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setCenter(MP1_POINT center) override;
    int32_t setGradientOriginOffset(MP1_POINT offset) override;
    int32_t setRadiusX(float radius) override;
    int32_t setRadiusY(float radius) override;

private:
    ID2D1RadialGradientBrush* radial() const { return static_cast<ID2D1RadialGradientBrush*>(brush_.Get()); }
};

class BitmapBrush final : public Brush<VexaDrawing_API::IMpBitmapBrush>
{
public:
    using Brush::Brush; // the platform brush may be null
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setExtendModeX(int32_t mode) override;
    int32_t setExtendModeY(int32_t mode) override;
    int32_t setInterpolationMode(int32_t mode) override;

private:
    ID2D1BitmapBrush* bitmap() const { return static_cast<ID2D1BitmapBrush*>(brush_.Get()); }
};

} // namespace vexa::drawing
