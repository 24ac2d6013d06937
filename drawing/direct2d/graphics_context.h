#pragma once
// Drawing contexts on a Direct2D 1.1 device context: a window's or a WIC image's render target (see
// render_targets.h) or an off-screen one. On the 8-bit target a context stores colours
// sRGB-encoded: GraphicsContext_Win7 and every off-screen context made from it. [UI thread]

#include "sdk/drawing_api.h"

#include <d2d1_1.h>
#include <wrl/client.h>

#include <vector>

namespace vexa::drawing
{

class Factory;

// The operations of a context, shared by the on-screen kind (not counted) and the off-screen kind.
template <class Interface> class ContextBase : public Interface
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override;
    // A failed platform call still gives a brush, one that paints nothing.
    int32_t createBitmapBrush(VexaDrawing_API::IMpBitmap* bitmap,
                              const MP1_BITMAP_BRUSH_PROPERTIES* bitmapProperties,
                              const MP1_BRUSH_PROPERTIES* brushProperties,
                              VexaDrawing_API::IMpBitmapBrush** out) override;
    int32_t createSolidColorBrush(const MP1_COLOR* color, VexaDrawing_API::IMpSolidColorBrush** out) override;
    // Stops interpolate in gamma 2.2 (the stored colours) and clamp.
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
    // Draws nothing when the image's copy for this context cannot be made.
    void drawBitmap(VexaDrawing_API::IMpBitmap* bitmap, const MP1_RECT* destination, float opacity,
                    int32_t interpolationMode, const MP1_RECT* source) override;
    // Off plain layout, the first baseline goes to a multiple of half a DIP and the text is lifted by
    // the layout gap, as measured.
    void drawText(const char* text, int32_t byteLength, VexaDrawing_API::IMpTextFormat* format,
                  const MP1_RECT* layoutRect, VexaDrawing_API::IMpBrush* brush, int32_t options) override;
    // A transform that is not finite collapses everything: nothing is drawn until the next one.
    void setTransform(const MP1_MATRIX_3X2* transform) override;
    void getTransform(MP1_MATRIX_3X2* out) override;
    // Aliased: clips to the device-space box of the rectangle under the current transform.
    void pushAxisAlignedClip(const MP1_RECT* clip) override;
    // Does nothing when nothing is pushed.
    void popAxisAlignedClip() override;
    // The top pushed clip in the current user space; the target's extent when nothing is pushed;
    // empty under a transform that collapses everything.
    void getCurrentClip(MP1_RECT* out) override;
    void clear(const MP1_COLOR* color) override;
    void beginDraw() override;
    int32_t endDraw() override; // 0; -1 when Direct2D reports an error (a lost device among them)
    // 0 with an off-screen context of the desired size in DIPs that stores colours as this one does
    // and draws at this target's DPI; -1 (null) for a size outside 1..16384 or a refused target.
    int32_t createCompatibleRenderTarget(const MP1_SIZE* desiredSize,
                                         VexaDrawing_API::IMpBitmapRenderTarget** out) override;

    ID2D1DeviceContext* deviceContext() const { return context_.Get(); }

protected:
    // Draws into `context` (referenced); `encodeColours` for an 8-bit target.
    ContextBase(Factory* factory, ID2D1DeviceContext* context, bool encodeColours);
    ~ContextBase();

    Factory* factory_;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> context_;

private:
    MP1_COLOR stored(const MP1_COLOR& linear) const;
    // Whether something may be drawn with `brush` now; its platform brush in `native`.
    bool ready(VexaDrawing_API::IMpBrush* brush, ID2D1Brush** native) const;

    bool encodeColours_;
    MP1_MATRIX_3X2 transform_{1, 0, 0, 1, 0, 0}; // as set, collapsed or not
    bool collapsed_ = false;
    std::vector<MP1_RECT> clips_; // device-space corners of each pushed clip
};

// A context over a device context of the drawing frame or of an image; not counted (addRef and
// release answer 1).
class GraphicsContext : public ContextBase<VexaDrawing_API::IMpDeviceContext>
{
public:
    GraphicsContext(Factory* factory, ID2D1DeviceContext* context) : GraphicsContext(factory, context, false)
    {
    }
    ~GraphicsContext() = default;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

protected:
    GraphicsContext(Factory* factory, ID2D1DeviceContext* context, bool encodeColours)
        : ContextBase(factory, context, encodeColours)
    {
    }
};

// The context of an 8-bit target: colours are stored sRGB-encoded.
class GraphicsContext_Win7 final : public GraphicsContext
{
public:
    GraphicsContext_Win7(Factory* factory, ID2D1DeviceContext* context)
        : GraphicsContext(factory, context, true)
    {
    }
};

// An off-screen context drawing into its own Direct2D bitmap; counted.
class BitmapRenderTarget final : public ContextBase<VexaDrawing_API::IMpBitmapRenderTarget>
{
public:
    BitmapRenderTarget(Factory* factory, ID2D1BitmapRenderTarget* target, ID2D1DeviceContext* context,
                       bool encodeColours);
    int32_t addRef() override { return ++refs_; }
    int32_t release() override;
    // 0 with an image sharing this context's pixels (it has no pixel access of its own).
    int32_t getBitmap(VexaDrawing_API::IMpBitmap** out) override;

private:
    Microsoft::WRL::ComPtr<ID2D1BitmapRenderTarget> target_;
    int32_t refs_ = 1;
};

} // namespace vexa::drawing
