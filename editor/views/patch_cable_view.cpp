/*
 * Draws one end-user patch cable between two module views and handles pointer input on it. Whether
 * the cable shows depends on the presenter finding both end views and on both being visible. That
 * result is cached in visible_ by RebuildGeometry and RefreshVisibility, and each repaints only
 * when it changes. RenderTo and TestHit read only this cached flag. createGeometry builds a
 * sagging Bézier at rest and a straight line while an end is dragged, so RebuildGeometry must run
 * again after either end moves. TestHit also sets the hover opacity that RenderTo uses.
 */
#include "editor/views/patch_cable_view.h"

#include "editor/menus/context_items_sink.h"
#include "editor/views/module_view.h"
#include "editor/views/transforms.h"
#include "editor/views/view_base.h"
#include "sdk/colour_tables.h"

namespace Tessorin2
{

PatchCableView::PatchCableView(ViewBase& parent, int32_t fromModule, int32_t fromPin, int32_t toModule,
                               int32_t toPin)
    : ConnectorViewBase(parent, fromModule, fromPin, toModule, toPin)
{
}

bool PatchCableView::IsVisible()
{
    // While an end is dragged the cable stays visible whatever its end views are, since the loose
    // end follows the pointer.
    if (draggedEnd_ != kNoEndDragged)
        return true;
    IPresenter* presenter = GetPresenter();
    if (presenter == nullptr)
        return false;
    ModuleView* from = presenter->FindViewByHandle(fromModule_);
    ModuleView* to = presenter->FindViewByHandle(toModule_);
    // A missing or hidden view at either end hides the cable.
    return from != nullptr && to != nullptr && from->IsVisible() && to->IsVisible();
}

void PatchCableView::RefreshVisibility()
{
    const bool visible = IsVisible();
    // Repeated calls cost nothing while the result is unchanged.
    if (visible == visible_)
        return;
    visible_ = visible;
    RepaintPaintRect();
}

void PatchCableView::createGeometry()
{
    VexaDrawing_API::FactoryHandle factory = Factory();
    // Both are cleared first, so any failure below leaves no geometry and RenderTo draws nothing.
    geometry_.reset();
    strokeStyle_.reset();
    if (!factory)
        return;
    strokeStyle_ = CreateCableStrokeStyle(factory.get(), MP1_CAP_STYLE_ROUND);
    VexaDrawing_API::PathGeometryHandle geometry = factory.createPathGeometry();
    if (!geometry)
        return;
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpGeometrySink> sink = geometry.open();
    if (!sink)
        return;
    sink->beginFigure(from_, MP1_FIGURE_BEGIN_HOLLOW);
    if (draggedEnd_ == kNoEndDragged)
    {
        MP1_POINT sag[4];
        // Only the last three of the four sag points form the segment; the figure has already
        // begun at from_.
        PatchCableSag(from_, to_, sag);
        const MP1_BEZIER_SEGMENT segment{sag[1], sag[2], sag[3]};
        sink->addBezier(&segment);
    }
    else
        sink->addLine(to_); // a dragged cable runs straight to the pointer
    sink->endFigure(MP1_FIGURE_END_OPEN);
    // The geometry is kept only when the sink closes with MP_OK.
    if (sink->close() == vexa::MP_OK)
        geometry_ = std::move(geometry);
}

void PatchCableView::RebuildGeometry()
{
    const bool visible = IsVisible();
    if (visible != visible_)
    {
        visible_ = visible;
        RepaintPaintRect();
    }
    createGeometry();
    UpdateBounds(static_cast<float>(lineWidth_));
}

bool PatchCableView::TestHit(MP1_POINT point)
{
    // A hidden cable is never hit, and its opacity is left as it was.
    if (!visible_)
        return false;
    const PatchCableHover hover = PatchCableHoverAt(
        rect_, from_, to_, point, [this](float width, MP1_POINT p) { return StrokeContains(width, p); });
    // A repaint happens only when hovering changes the opacity.
    if (hover.opacity != opacity_)
    {
        opacity_ = hover.opacity;
        RepaintPaintRect();
    }
    return hover.hit;
}

int32_t PatchCableView::PointerPressed(int32_t flags, MP1_POINT point)
{
    if ((flags & kPointerRightButton) == 0)
        return -1; // a left press belongs to what lies under the cable
    ViewBase& parent = Parent();
    // While the cable holds the pointer, a right press drops the dragged end at the pointer.
    // Capture is released before the drop.
    if (IsCaptured())
    {
        parent.ReleaseCaptureForChild();
        parent.DropCableEnd(point, *this);
        return 1;
    }
    // Outside the end zones the press passes on with -1.
    if (!NearCableEnd(from_, to_, point))
        return -1;
    VexaGuiHosting::ContextItemsSink2 sink;
    AddContextItems(point, &sink);
    void* made = nullptr;
    // A zero-size rectangle at the pointer anchors the menu.
    const MP1_RECT at{point.x, point.y, point.x, point.y};
    // The press counts as handled with 1 even when no menu could be made.
    if (parent.NewPopupMenuForChild(at, &made) == vexa::MP_OK && made != nullptr)
    {
        auto* menu = static_cast<vexa_gui::IMpPlatformMenu*>(made);
        sink.ShowMenu(menu, point); // choosing the entry may remove this view: it goes after the event
        menu->release();
    }
    return 1;
}

int32_t PatchCableView::AddContextItems(MP1_POINT, vexa::IMpContextItemSink* sink)
{
    if (sink == nullptr)
        return vexa::MP_FAIL;
    if (auto* items = dynamic_cast<VexaGuiHosting::ContextItemsSink2*>(sink))
        items->SetCurrentCallback([this](int32_t itemId, MP1_POINT) { return OnContextItemChosen(itemId); });
    return sink->addMenuItem("Remove Cable", 0, 0);
}

void PatchCableView::RenderTo(VexaDrawing_API::IMpDeviceContext* context)
{
    if (context == nullptr || !geometry_ || !visible_)
        return;
    using VexaDrawing_API::colourFromSrgb;
    const auto stroke = [&](const MP1_COLOR& colour, float width)
    {
        VexaDrawing_API::IMpSolidColorBrush* brush = nullptr;
        if (context->createSolidColorBrush(&colour, &brush) != vexa::MP_OK || brush == nullptr)
            return;
        context->drawGeometry(geometry_.get(), brush, width, strokeStyle_.get());
        brush->release();
    };
    const bool dragged = draggedEnd_ != kNoEndDragged;
    // Three layered strokes: a 6-unit edge (orange while dragged, else black at opacity_), then a
    // 4-unit blue body, then a 1-unit white highlight at half opacity.
    stroke(dragged ? colourFromSrgb(255, 165, 0) : MP1_COLOR{0.0f, 0.0f, 0.0f, opacity_}, 6.0f);
    stroke({0.15f, 0.15f, 1.0f, opacity_}, 4.0f);
    MP1_MATRIX_3X2 saved{};
    context->getTransform(&saved);
    // The highlight is shifted by (-1, -1) through the current transform. The saved transform is
    // restored afterwards so later drawing is not offset.
    const MP1_MATRIX_3X2 shifted = translatedBefore(saved, -1.0f, -1.0f);
    context->setTransform(&shifted);
    stroke({1.0f, 1.0f, 1.0f, opacity_ * 0.5f}, 1.0f);
    context->setTransform(&saved);
}

} // namespace Tessorin2
