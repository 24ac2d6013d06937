#pragma once
// Drawing contexts on Cairo. A context draws into a Cairo surface with the drawing API's
// operations; on the 8-bit target (the live path on Linux) it stores colours sRGB-encoded:
// GraphicsContext_Win7 and every off-screen context made from it. [UI thread]

#include "sdk/drawing_api.h"

#include <cairo.h>
#include <pango/pango.h>

#include <vector>

namespace vexa::drawing
{

class Factory;
class BrushSource;

// The operations of a context, shared by the on-screen kind (not counted) and the off-screen kind.
template <class Interface> class ContextBase : public Interface
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override;
    int32_t createBitmapBrush(VexaDrawing_API::IMpBitmap* bitmap,
                              const MP1_BITMAP_BRUSH_PROPERTIES* bitmapProperties,
                              const MP1_BRUSH_PROPERTIES* brushProperties,
                              VexaDrawing_API::IMpBitmapBrush** out) override;
    int32_t createSolidColorBrush(const MP1_COLOR* color, VexaDrawing_API::IMpSolidColorBrush** out) override;
    int32_t createGradientStopCollection(const MP1_GRADIENT_STOP* stops, uint32_t count,
                                         VexaDrawing_API::IMpGradientStopCollection** out) override;
    int32_t createLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
                                      const MP1_BRUSH_PROPERTIES* brushProperties,
                                      VexaDrawing_API::IMpGradientStopCollection* stops,
                                      VexaDrawing_API::IMpLinearGradientBrush** out) override;
    int32_t createRadialGradientBrush(const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
                                      const MP1_BRUSH_PROPERTIES* brushProperties,
                                      VexaDrawing_API::IMpGradientStopCollection* stops,
                                      VexaDrawing_API::IMpRadialGradientBrush** out) override;
    void drawLine(MP1_POINT from, MP1_POINT to, VexaDrawing_API::IMpBrush* brush, float strokeWidth,
                  VexaDrawing_API::IMpStrokeStyle* strokeStyle) override;
    void drawRectangle(const MP1_RECT* rect, VexaDrawing_API::IMpBrush* brush, float strokeWidth,
                       VexaDrawing_API::IMpStrokeStyle* strokeStyle) override;
    void fillRectangle(const MP1_RECT* rect, VexaDrawing_API::IMpBrush* brush) override;
    void drawRoundedRectangle(const MP1_ROUNDED_RECT* rect, VexaDrawing_API::IMpBrush* brush,
                              float strokeWidth, VexaDrawing_API::IMpStrokeStyle* strokeStyle) override;
    void fillRoundedRectangle(const MP1_ROUNDED_RECT* rect, VexaDrawing_API::IMpBrush* brush) override;
    void drawEllipse(const MP1_ELLIPSE* ellipse, VexaDrawing_API::IMpBrush* brush, float strokeWidth,
                     VexaDrawing_API::IMpStrokeStyle* strokeStyle) override;
    void fillEllipse(const MP1_ELLIPSE* ellipse, VexaDrawing_API::IMpBrush* brush) override;
    void drawGeometry(VexaDrawing_API::IMpPathGeometry* geometry, VexaDrawing_API::IMpBrush* brush,
                      float strokeWidth, VexaDrawing_API::IMpStrokeStyle* strokeStyle) override;
    // The opacity brush, when given, masks the fill by its alpha.
    void fillGeometry(VexaDrawing_API::IMpPathGeometry* geometry, VexaDrawing_API::IMpBrush* brush,
                      VexaDrawing_API::IMpBrush* opacityBrush) override;
    void drawBitmap(VexaDrawing_API::IMpBitmap* bitmap, const MP1_RECT* destination, float opacity,
                    int32_t interpolationMode, const MP1_RECT* source) override;
    void drawText(const char* text, int32_t byteLength, VexaDrawing_API::IMpTextFormat* format,
                  const MP1_RECT* layoutRect, VexaDrawing_API::IMpBrush* brush, int32_t options) override;
    void setTransform(const MP1_MATRIX_3X2* transform) override;
    void getTransform(MP1_MATRIX_3X2* out) override;
    // Clips to the device-space box of the rectangle under the current transform, its edges snapped
    // to whole device pixels of the target (DIPs times the target's device scale).
    void pushAxisAlignedClip(const MP1_RECT* clip) override;
    // Does nothing when nothing is pushed.
    void popAxisAlignedClip() override;
    // The top pushed clip in the current user space; the target's extent when nothing is pushed;
    // empty under a transform that collapses everything.
    void getCurrentClip(MP1_RECT* out) override;
    void clear(const MP1_COLOR* color) override;
    void beginDraw() override {}
    int32_t endDraw() override; // 0; -1 when Cairo reports an error
    // 0 with an off-screen context of the desired size in DIPs that stores colours as this one does
    // and draws at this target's device scale (its image has the device pixels, rounded up); -1
    // (null) for a size outside 1..16384 device pixels.
    int32_t createCompatibleRenderTarget(const MP1_SIZE* desiredSize,
                                         VexaDrawing_API::IMpBitmapRenderTarget** out) override;

protected:
    // Draws into `target` (referenced); `encodeColours` for an 8-bit target.
    ContextBase(Factory* factory, cairo_surface_t* target, bool encodeColours);
    ~ContextBase();

    Factory* factory_;
    cairo_surface_t* target_;

private:
    MP1_COLOR stored(const MP1_COLOR& linear) const;
    // Sets the transform; false when it collapses everything (nothing is then drawn).
    bool prepare();
    // Fills or strokes the current path with `brush`; clears the path.
    void paintPath(VexaDrawing_API::IMpBrush* brush, bool stroke, float strokeWidth,
                   VexaDrawing_API::IMpStrokeStyle* strokeStyle);
    void paintWith(const BrushSource& source, bool stroke);

    cairo_t* cr_;
    PangoContext* text_;
    bool encodeColours_;
    MP1_MATRIX_3X2 transform_{1, 0, 0, 1, 0, 0};
    std::vector<MP1_RECT> clips_; // device-space corners of each pushed clip
};

// A context over a surface of the drawing frame; not counted (addRef and release answer 1).
class GraphicsContext : public ContextBase<VexaDrawing_API::IMpDeviceContext>
{
public:
    GraphicsContext(Factory* factory, cairo_surface_t* target) : GraphicsContext(factory, target, false) {}
    ~GraphicsContext() = default;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

protected:
    GraphicsContext(Factory* factory, cairo_surface_t* target, bool encodeColours)
        : ContextBase(factory, target, encodeColours)
    {
    }
};

// The context of an 8-bit target: colours are stored sRGB-encoded.
class GraphicsContext_Win7 final : public GraphicsContext
{
public:
    GraphicsContext_Win7(Factory* factory, cairo_surface_t* target) : GraphicsContext(factory, target, true)
    {
    }
};

// An off-screen context drawing into its own image; counted.
class BitmapRenderTarget final : public ContextBase<VexaDrawing_API::IMpBitmapRenderTarget>
{
public:
    BitmapRenderTarget(Factory* factory, cairo_surface_t* image, bool encodeColours);
    int32_t addRef() override { return ++refs_; }
    int32_t release() override;
    // 0 with an image sharing this context's pixels (it has no pixel access of its own).
    int32_t getBitmap(VexaDrawing_API::IMpBitmap** out) override;

private:
    int32_t refs_ = 1;
};

} // namespace vexa::drawing
