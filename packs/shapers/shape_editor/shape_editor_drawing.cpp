// The shape editor's drawing: two off-screen layers, each made again only when something it shows
// has changed (the editor drops them), then drawn over each other.

#include "packs/shapers/shape_editor/shape_editor.h"

#include "packs/shapers/shapes/shape_table.h"

using namespace VexaDrawing_API;

namespace
{
// Indices into colours_, in the same order as the colour pins and kDefaultColours.
enum Colour
{
    kBgTop,
    kBgBottom,
    kCross,
    kGrid,
    kDiag,
    kShape,
    kFillTop,
    kFillBottom,
    kNodes,
    kActiveNode,
};

// A segment of the curve is sampled once per pixel; no editor is wider than this many.
constexpr int32_t kMaxSamplesPerSegment = 1 << 16;

// A vertical two-stop gradient over the height h, made on `context`.
ApiHandle<IMpLinearGradientBrush> verticalGradient(IMpDeviceContext& context, const MP1_COLOR& top,
                                                   const MP1_COLOR& bottom, float h)
{
    // The gradient runs from the top row to row h - 1.
    const MP1_GRADIENT_STOP stops[2] = {{0.0f, top}, {1.0f, bottom}};
    ApiHandle<IMpGradientStopCollection> collection;
    // If the stop collection cannot be made, the brush stays empty and callers skip the fill.
    context.createGradientStopCollection(stops, 2, collection.put());
    const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES line{{0.0f, 0.0f}, {0.0f, h - 1.0f}};
    // Full opacity with an identity transform.
    const MP1_BRUSH_PROPERTIES properties{1.0f, {1, 0, 0, 1, 0, 0}};
    ApiHandle<IMpLinearGradientBrush> brush;
    if (collection)
        context.createLinearGradientBrush(&line, &properties, collection.get(), brush.put());
    return brush;
}

ApiHandle<IMpSolidColorBrush> solidBrush(IMpDeviceContext& context, const MP1_COLOR& colour)
{
    ApiHandle<IMpSolidColorBrush> brush;
    context.createSolidColorBrush(&colour, brush.put());
    return brush;
}

// A begun off-screen target of (w, h), cleared to transparent; empty when it cannot be made.
ApiHandle<IMpBitmapRenderTarget> beginLayer(IMpDeviceContext& context, float w, float h)
{
    const MP1_SIZE size{w, h};
    ApiHandle<IMpBitmapRenderTarget> target;
    // A failed call or a null target gives an empty handle, which callers test before drawing.
    if (context.createCompatibleRenderTarget(&size, target.put()) != vexa::MP_OK || !target)
        return {};
    target->beginDraw();
    const MP1_COLOR none{0, 0, 0, 0};
    // Cleared to transparent so the foreground layer lets the background show through.
    target->clear(&none);
    return target;
}

ApiHandle<IMpBitmap> endLayer(IMpBitmapRenderTarget& target)
{
    // Drawing must end before the target's bitmap is taken.
    target.endDraw();
    ApiHandle<IMpBitmap> bitmap;
    target.getBitmap(bitmap.put());
    return bitmap;
}
} // namespace

int32_t KV_ShapeEditor::renderTo(IMpDeviceContext* given)
{
    ContextHandle context(given);
    // A null context is refused with MP_FAIL before any drawing.
    if (!context)
        return vexa::MP_FAIL;
    const float w = width();
    const float h = height();
    const MP1_RECT whole{0.0f, 0.0f, w, h};
    // Everything is clipped to the editor's own rectangle.
    context->pushAxisAlignedClip(&whole);
    // Both layers are sized in pixels, so any size change makes both stale.
    if (w != layerWidth_ || h != layerHeight_)
    {
        layerWidth_ = w;
        layerHeight_ = h;
        dropBackground();
        dropForeground();
    }
    // Below one pixel in either direction nothing is drawn, yet the call still answers MP_OK.
    if (w >= 1.0f && h >= 1.0f)
    {
        // A layer is made only when missing; if making it fails it stays empty and is tried again
        // on the next render.
        if (!background_)
            makeBackground(*context.get(), w, h);
        if (background_)
            context->drawBitmap(background_.get(), &whole, 1.0f, MP1_BITMAP_INTERPOLATION_MODE_LINEAR,
                                &whole);
        if (!foreground_)
            makeForeground(*context.get(), w, h);
        if (foreground_)
            context->drawBitmap(foreground_.get(), &whole, 1.0f, MP1_BITMAP_INTERPOLATION_MODE_LINEAR,
                                &whole);
    }
    context->popAxisAlignedClip();
    return vexa::MP_OK;
}

void KV_ShapeEditor::makeBackground(IMpDeviceContext& context, float w, float h)
{
    ApiHandle<IMpBitmapRenderTarget> layer = beginLayer(context, w, h);
    if (!layer)
        return;
    const MP1_RECT whole{0.0f, 0.0f, w, h};
    // The background gradient is skipped when both stops are fully transparent.
    if (colours_[kBgTop].a > 0.0f || colours_[kBgBottom].a > 0.0f)
    {
        auto gradient = verticalGradient(context, colours_[kBgTop], colours_[kBgBottom], h);
        if (gradient)
            layer->fillRectangle(&whole, gradient.get());
    }
    if (colours_[kGrid].a > 0.0f)
    {
        auto grid = solidBrush(context, colours_[kGrid]);
        for (int32_t j = -5; j <= 5; ++j)
        {
            // Eleven lines, j = -5..5, spaced 0.2 × k_ × w apart so j = ±5 falls on the plot
            // edges; with w = 200 and k_ = 0.465 the spacing is 18.6 pixels. The 0.5 moves the
            // 1-pixel line onto a pixel centre.
            const float x = w / 2.0f + 0.5f + static_cast<float>(j) * 0.2f * k_ * w;
            layer->drawLine({x, 0.0f}, {x, h}, grid.get(), 1.0f, nullptr);
            const float y = h / 2.0f + 0.5f + static_cast<float>(j) * 0.2f * k_ * h;
            layer->drawLine({0.0f, y}, {w, y}, grid.get(), 1.0f, nullptr);
        }
    }
    if (colours_[kDiag].a > 0.0f)
    {
        auto diagonal = solidBrush(context, colours_[kDiag]);
        // The diagonal runs from the bottom-left to the top-right corner of the whole rectangle.
        layer->drawLine({0.5f, h}, {w + 0.5f, 0.0f}, diagonal.get(), 1.0f, nullptr);
    }
    if (colours_[kCross].a > 0.0f)
    {
        auto cross = solidBrush(context, colours_[kCross]);
        // The horizontal cross line follows the baseline; the vertical one stays at the centre.
        layer->drawLine({0.0f, baseY()}, {w - 1.0f, baseY()}, cross.get(), 1.0f, nullptr);
        layer->drawLine({w / 2.0f + 0.5f, 0.0f}, {w / 2.0f + 0.5f, h}, cross.get(), 1.0f, nullptr);
    }
    background_ = endLayer(*layer.get());
}

void KV_ShapeEditor::makeForeground(IMpDeviceContext& context, float w, float h)
{
    ApiHandle<IMpBitmapRenderTarget> layer = beginLayer(context, w, h);
    if (!layer)
        return;
    IMpFactory* madeBy = nullptr; // handed out without a reference
    context.getFactory(&madeBy);
    FactoryHandle factory(madeBy);
    // A fill is built only when either fill colour is visible.
    const bool withFill = colours_[kFillTop].a > 0.0f || colours_[kFillBottom].a > 0.0f;
    auto shapeBrush = solidBrush(context, colours_[kShape]);
    auto nodeBrush = solidBrush(context, colours_[kNodes]);
    auto activeBrush = solidBrush(context, colours_[kActiveNode]);

    // The clip holds only the curve and fill; it is popped before the node markers, so markers at
    // the border are drawn whole.
    if (borderClip_.getValue())
    {
        const MP1_RECT plot{w / 2.0f - k_ * w, h / 2.0f - k_ * h, w / 2.0f + k_ * w, h / 2.0f + k_ * h};
        layer->pushAxisAlignedClip(&plot);
    }

    const float base = baseY();
    // Pixel centres are kept as ShapeNode values because segmentValue reads that type.
    ShapeNode centres[kMaxShapeNodes];
    for (int32_t i = 0; i < list_.count; ++i)
    {
        const MP1_POINT c = centreOf(list_.nodes[i]);
        centres[i] = {c.x, c.y};
    }

    // No curve is drawn with no interpolation, with fewer than two nodes or without a factory;
    // stems and markers still are.
    if (interpolation_ != kInterpolationNone && list_.count >= 2 && factory)
    {
        PathGeometryHandle curve = factory.createPathGeometry();
        PathGeometryHandle fill = withFill ? factory.createPathGeometry() : PathGeometryHandle();
        ApiHandle<IMpGeometrySink> curveSink = curve ? curve.open() : ApiHandle<IMpGeometrySink>();
        ApiHandle<IMpGeometrySink> fillSink = fill ? fill.open() : ApiHandle<IMpGeometrySink>();
        if (curveSink)
        {
            curveSink->beginFigure({centres[0].x, centres[0].y}, MP1_FIGURE_BEGIN_HOLLOW);
            if (fillSink)
                fillSink->beginFigure({centres[0].x, base}, MP1_FIGURE_BEGIN_FILLED);
            float c = centres[0].x;
            for (int32_t i = 0; i + 1 < list_.count; ++i)
            {
                const float x0 = centres[i].x;
                const float x1 = centres[i + 1].x;
                // Each segment samples from its left node in whole-pixel steps while below the
                // next node's x, up to the cap.
                c = x0;
                for (int32_t step = 0; c < x1 && step < kMaxSamplesPerSegment; ++step)
                {
                    const float t = (c - x0) / (x1 - x0);
                    const MP1_POINT point{c, segmentValue(centres, list_.count, i, interpolation_, c, t)};
                    // The very first point is already the curve's start, so it is not added again;
                    // the fill needs it to leave the base line.
                    if (i > 0 || step > 0)
                        curveSink->addLine(point);
                    if (fillSink)
                        fillSink->addLine(point);
                    // Each position is computed from x0 rather than accumulated, so float error
                    // does not build up along the segment.
                    c = x0 + static_cast<float>(step + 1);
                }
            }
            // c is the first sample position the last segment did not draw; the curve ends there
            // at the last node's height.
            const MP1_POINT end{c, centres[list_.count - 1].y};
            curveSink->addLine(end);
            curveSink->endFigure(MP1_FIGURE_END_OPEN);
            curveSink->close();
            if (fillSink)
            {
                fillSink->addLine(end);
                // The fill drops back to the base line one pixel left of c; closing the figure
                // returns it to its start.
                fillSink->addLine({c - 1.0f, base});
                fillSink->endFigure(MP1_FIGURE_END_CLOSED);
                fillSink->close();
                auto gradient = verticalGradient(context, colours_[kFillTop], colours_[kFillBottom], h);
                if (gradient)
                    layer->fillGeometry(fill.get(), gradient.get(), nullptr);
            }
            // The curve is stroked after the fill so it stays on top.
            layer->drawGeometry(curve.get(), shapeBrush.get(), shapeStrokeWidth_, nullptr);
        }
    }

    if (borderClip_.getValue())
        layer->popAxisAlignedClip();

    const float s = nodeSize_;
    for (int32_t i = 0; i < list_.count; ++i)
    {
        const MP1_POINT c{centres[i].x, centres[i].y};
        // With no interpolation each node gets a stem from the base line instead of a curve.
        if (interpolation_ == kInterpolationNone)
            layer->drawLine({c.x, base}, c, shapeBrush.get(), shapeStrokeWidth_, nullptr);
        // The active node uses its own colour; when activeNode_ is -1 no node matches.
        IMpBrush* brush = i == activeNode_ ? static_cast<IMpBrush*>(activeBrush.get()) : nodeBrush.get();
        if (circularNodes_.getValue())
        {
            const MP1_ELLIPSE marker{c, s / 2.0f, s / 2.0f};
            if (fillNodes_.getValue())
                layer->fillEllipse(&marker, brush);
            else
                layer->drawEllipse(&marker, brush, nodeStrokeWidth_, nullptr);
        }
        else
        {
            const MP1_RECT marker{c.x - s / 2.0f, c.y - s / 2.0f, c.x + s / 2.0f, c.y + s / 2.0f};
            if (fillNodes_.getValue())
                layer->fillRectangle(&marker, brush);
            else
                layer->drawRectangle(&marker, brush, nodeStrokeWidth_, nullptr);
        }
    }
    // Stored even when empty; renderTo only draws a layer that exists.
    foreground_ = endLayer(*layer.get());
}
