/*
 * Wraps a drawing-layer device context so that each call a GUI module makes is appended to a
 * shared DrawLog and then forwarded unchanged to the wrapped context. One class template serves
 * two kinds of wrapper. The main context's wrapper is made by newRecordingContext, ignores
 * reference counting and is removed by deleteRecordingContext. Off-screen targets get counted
 * wrappers that release their inner target when the count reaches zero.
 * createCompatibleRenderTarget wraps each new off-screen target and numbers it from the log's
 * shared counter, so every log entry tells which target drew it. A few calls, such as bitmap
 * brushes, radial gradients, transforms and the current-clip query, are forwarded without a log
 * entry.
 */
#include "packs/shapers/legacy_gui/testing/recording_context.h"

#include <type_traits>

namespace shaper_testing
{

using namespace VexaDrawing_API;

// Copies the matching calls in log order; an unknown name gives an empty list, which count() turns
// into 0.
std::vector<DrawCall> DrawLog::named(const std::string& op) const
{
    std::vector<DrawCall> found;
    for (const DrawCall& call : calls)
        if (call.op == op)
            found.push_back(call);
    return found;
}

template <class Interface> class RecordingContext : public Interface
{
    // True only for the off-screen instantiation; it switches on reference counting, the extra
    // interface id and the release of the inner target.
    static constexpr bool kOffscreen = std::is_same_v<Interface, IMpBitmapRenderTarget>;

public:
    RecordingContext(Interface* inner, DrawLog& log, int32_t target)
        : inner_(inner), log_(log), target_(target)
    {
    }
    virtual ~RecordingContext()
    {
        // Only an off-screen wrapper owns its inner target; the main context's inner target
        // belongs to the caller of newRecordingContext.
        if constexpr (kOffscreen)
            inner_->release();
    }

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        // The main wrapper answers the device-context and base ids; an off-screen wrapper also
        // answers the bitmap-target id. Any other id sets out to null and answers MP_NOSUPPORT.
        if (iid == IID_IMpDeviceContext || iid == vexa::IID_IMpUnknown ||
            (kOffscreen && iid == IID_IMpBitmapRenderTarget))
        {
            *out = static_cast<Interface*>(this);
            addRef();
            return vexa::MP_OK;
        }
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    // The main wrapper always reports 1; an off-screen wrapper starts from refs_ at 1 and counts
    // up.
    int32_t addRef() override { return kOffscreen ? ++refs_ : 1; }
    int32_t release() override
    {
        // The main wrapper is never deleted through release; deleteRecordingContext does that.
        if (!kOffscreen)
            return 1;
        const int32_t count = --refs_;
        // Example: a fresh off-screen wrapper at 1 that gets one addRef reaches 0 on its second
        // release, deletes itself and so releases its inner target.
        if (count == 0)
            delete this;
        return count;
    }
    int32_t getFactory(IMpFactory** out) override { return inner_->getFactory(out); }

    int32_t createBitmapBrush(IMpBitmap* bitmap, const MP1_BITMAP_BRUSH_PROPERTIES* bitmapProperties,
                              const MP1_BRUSH_PROPERTIES* brushProperties, IMpBitmapBrush** out) override
    {
        return inner_->createBitmapBrush(bitmap, bitmapProperties, brushProperties, out);
    }
    int32_t createSolidColorBrush(const MP1_COLOR* color, IMpSolidColorBrush** out) override
    {
        record("createSolidColorBrush", {color->r, color->g, color->b, color->a});
        return inner_->createSolidColorBrush(color, out);
    }
    int32_t createGradientStopCollection(const MP1_GRADIENT_STOP* stops, uint32_t count,
                                         IMpGradientStopCollection** out) override
    {
        // Five floats per stop: the position, then r, g, b and a. Two stops give ten floats, and
        // zero stops give an empty list.
        std::vector<float> args;
        for (uint32_t i = 0; i < count; ++i)
            args.insert(args.end(), {stops[i].position, stops[i].color.r, stops[i].color.g, stops[i].color.b,
                                     stops[i].color.a});
        record("createGradientStopCollection", args);
        return inner_->createGradientStopCollection(stops, count, out);
    }
    int32_t createLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
                                      const MP1_BRUSH_PROPERTIES* brushProperties,
                                      IMpGradientStopCollection* stops, IMpLinearGradientBrush** out) override
    {
        record("createLinearGradientBrush",
               {gradientProperties->startPoint.x, gradientProperties->startPoint.y,
                gradientProperties->endPoint.x, gradientProperties->endPoint.y});
        return inner_->createLinearGradientBrush(gradientProperties, brushProperties, stops, out);
    }
    int32_t createRadialGradientBrush(const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
                                      const MP1_BRUSH_PROPERTIES* brushProperties,
                                      IMpGradientStopCollection* stops, IMpRadialGradientBrush** out) override
    {
        return inner_->createRadialGradientBrush(gradientProperties, brushProperties, stops, out);
    }
    void drawLine(MP1_POINT from, MP1_POINT to, IMpBrush* brush, float width, IMpStrokeStyle* style) override
    {
        record("drawLine", {from.x, from.y, to.x, to.y, width});
        inner_->drawLine(from, to, brush, width, style);
    }
    void drawRectangle(const MP1_RECT* rect, IMpBrush* brush, float width, IMpStrokeStyle* style) override
    {
        record("drawRectangle", {rect->left, rect->top, rect->right, rect->bottom, width});
        inner_->drawRectangle(rect, brush, width, style);
    }
    void fillRectangle(const MP1_RECT* rect, IMpBrush* brush) override
    {
        record("fillRectangle", {rect->left, rect->top, rect->right, rect->bottom});
        inner_->fillRectangle(rect, brush);
    }
    void drawRoundedRectangle(const MP1_ROUNDED_RECT* rect, IMpBrush* brush, float width,
                              IMpStrokeStyle* style) override
    {
        // Only the rectangle is recorded; the corner radii are not, and for the outline neither is
        // the width.
        record("drawRoundedRectangle",
               {rect->rect.left, rect->rect.top, rect->rect.right, rect->rect.bottom});
        inner_->drawRoundedRectangle(rect, brush, width, style);
    }
    void fillRoundedRectangle(const MP1_ROUNDED_RECT* rect, IMpBrush* brush) override
    {
        record("fillRoundedRectangle",
               {rect->rect.left, rect->rect.top, rect->rect.right, rect->rect.bottom});
        inner_->fillRoundedRectangle(rect, brush);
    }
    void drawEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush, float width, IMpStrokeStyle* style) override
    {
        record("drawEllipse",
               {ellipse->center.x, ellipse->center.y, ellipse->radiusX, ellipse->radiusY, width});
        inner_->drawEllipse(ellipse, brush, width, style);
    }
    void fillEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush) override
    {
        record("fillEllipse", {ellipse->center.x, ellipse->center.y, ellipse->radiusX, ellipse->radiusY});
        inner_->fillEllipse(ellipse, brush);
    }
    void drawGeometry(IMpPathGeometry* geometry, IMpBrush* brush, float width, IMpStrokeStyle* style) override
    {
        // The path itself is not recorded, only the stroke width; fillGeometry below records no
        // arguments.
        record("drawGeometry", {width});
        inner_->drawGeometry(geometry, brush, width, style);
    }
    void fillGeometry(IMpPathGeometry* geometry, IMpBrush* brush, IMpBrush* opacityBrush) override
    {
        record("fillGeometry", {});
        inner_->fillGeometry(geometry, brush, opacityBrush);
    }
    void drawBitmap(IMpBitmap* bitmap, const MP1_RECT* destination, float opacity, int32_t interpolation,
                    const MP1_RECT* source) override
    {
        // The interpolation mode is stored as a float after the opacity; the source rectangle is
        // not recorded.
        record("drawBitmap", {destination->left, destination->top, destination->right, destination->bottom,
                              opacity, static_cast<float>(interpolation)});
        inner_->drawBitmap(bitmap, destination, opacity, interpolation, source);
    }
    void drawText(const char* text, int32_t byteLength, IMpTextFormat* format, const MP1_RECT* layoutRect,
                  IMpBrush* brush, int32_t options) override
    {
        // The text and its format are not recorded, only the layout rectangle.
        record("drawText", {layoutRect->left, layoutRect->top, layoutRect->right, layoutRect->bottom});
        inner_->drawText(text, byteLength, format, layoutRect, brush, options);
    }
    void setTransform(const MP1_MATRIX_3X2* transform) override { inner_->setTransform(transform); }
    void getTransform(MP1_MATRIX_3X2* out) override { inner_->getTransform(out); }
    void pushAxisAlignedClip(const MP1_RECT* clip) override
    {
        record("pushAxisAlignedClip", {clip->left, clip->top, clip->right, clip->bottom});
        inner_->pushAxisAlignedClip(clip);
    }
    void popAxisAlignedClip() override
    {
        record("popAxisAlignedClip", {});
        inner_->popAxisAlignedClip();
    }
    void getCurrentClip(MP1_RECT* out) override { inner_->getCurrentClip(out); }
    void clear(const MP1_COLOR* color) override
    {
        record("clear", {color->r, color->g, color->b, color->a});
        inner_->clear(color);
    }
    void beginDraw() override
    {
        record("beginDraw", {});
        inner_->beginDraw();
    }
    int32_t endDraw() override
    {
        record("endDraw", {});
        return inner_->endDraw();
    }
    int32_t createCompatibleRenderTarget(const MP1_SIZE* size, IMpBitmapRenderTarget** out) override;

protected:
    Interface* inner() const { return inner_; }

private:
    // Appends in call order across all wrappers that share the log, so entries from an off-screen
    // target interleave with the main context's entries in the order they happened.
    void record(const char* op, std::vector<float> args)
    {
        log_.calls.push_back({op, target_, std::move(args)});
    }

    Interface* inner_;
    DrawLog& log_;
    int32_t target_;
    // Starts at 1 for the reference handed to the caller of createCompatibleRenderTarget; the main
    // wrapper does not use it.
    int32_t refs_ = 1;
};

// An off-screen target: its image comes from the target it wraps.
class RecordingTarget final : public RecordingContext<IMpBitmapRenderTarget>
{
public:
    using RecordingContext::RecordingContext;
    // Hands out the inner target's bitmap, not a wrapper, so drawing that bitmap later shows up
    // only as drawBitmap on whichever context draws it.
    int32_t getBitmap(IMpBitmap** out) override { return inner()->getBitmap(out); }
};

template <class Interface>
int32_t RecordingContext<Interface>::createCompatibleRenderTarget(const MP1_SIZE* size,
                                                                  IMpBitmapRenderTarget** out)
{
    // Recorded under the requesting wrapper's target number, before the new target exists.
    record("createCompatibleRenderTarget", {size->width, size->height});
    IMpBitmapRenderTarget* made = nullptr;
    const int32_t result = inner_->createCompatibleRenderTarget(size, &made);
    *out = made == nullptr ? nullptr : new RecordingTarget(made, log_, ++log_.targetsMade);
    return result;
}

IMpDeviceContext* newRecordingContext(IMpDeviceContext* inner, DrawLog& log)
{
    // Target number 0 marks the main context.
    return new RecordingContext<IMpDeviceContext>(inner, log, 0);
}

void deleteRecordingContext(IMpDeviceContext* context)
{
    // Valid only for a pointer from newRecordingContext, because the cast assumes that exact
    // wrapper type.
    delete static_cast<RecordingContext<IMpDeviceContext>*>(context);
}

} // namespace shaper_testing
