/*
 * Builds and edits one structure-view connection line. points() joins from_, the nodes and to_,
 * and createGeometry turns them into one open figure, straight or Bezier, plus a closed arrow-head
 * figure unless the source is a GUI pin. geometry_ is what RenderTo draws and what the base class
 * uses for bounds and stroke hit tests. segments_ holds one geometry per segment and is built only
 * on demand, when a press on a selected line must know which segment it hit. createGeometry
 * empties segments_, so every rebuild makes them stale and the next press recreates them. Pointer
 * presses pick a node to drag or a segment to split, or drop a captured end. Moves and releases
 * that are not node drags go to ConnectorViewBase.
 */
#include "editor/views/connector_view2.h"

#include "editor/layout/layout_document.h"
#include "editor/menus/context_items_sink.h"
#include "editor/views/view_base.h"
#include "sdk/colour_tables.h"

namespace Tessorin2
{

namespace
{

// One colour serves both the selected line and the outlines of its node circles.
MP1_COLOR selectedColour()
{
    return VexaDrawing_API::colourFromSrgb(30, 144, 255);
}

// The head goes into the line's own sink as a separate closed figure, so it is drawn, bounded and
// hit-tested together with the line.
void addArrowHead(VexaDrawing_API::IMpGeometrySink& sink, MP1_POINT tip, MP1_POINT direction)
{
    MP1_POINT head[3];
    ArrowHeadPoints(tip, {-direction.x, -direction.y}, head);
    sink.beginFigure(head[0], MP1_FIGURE_BEGIN_HOLLOW);
    sink.addLine(head[1]);
    sink.addLine(head[2]);
    sink.endFigure(MP1_FIGURE_END_CLOSED);
}

} // namespace

ConnectorView2::ConnectorView2(const Json::Value& entry, ViewBase& parent) : ConnectorViewBase(entry, parent)
{
    // The structure kind makes ComputeDesiredSize read the datatype and the GUI-pin flag, and
    // makes the module views answer structure pin points.
    kind_ = kStructureLineKind;
    lineType_ = layoutHas(entry, "lineType") ? layoutInt(entry, "lineType") : 1;
    // Nodes keep their document order; node k becomes point k + 1 of points().
    for (const Json::Value& node : layoutArray(entry, "nodes"))
        nodes_.push_back({layoutFloat(node, "x"), layoutFloat(node, "y")});
}

ConnectorView2::ConnectorView2(ViewBase& parent, int32_t fromModule, int32_t fromPin, int32_t toModule,
                               int32_t toPin)
    : ConnectorViewBase(parent, fromModule, fromPin, toModule, toPin)
{
    // A dragged line starts with no nodes and the default straight lineType_ of 1.
    kind_ = kStructureLineKind;
}

std::vector<MP1_POINT> ConnectorView2::points() const
{
    // With n nodes the result has n + 2 points and n + 1 segments, so it never has fewer than two
    // points for line[0] and the loops below.
    std::vector<MP1_POINT> all;
    all.reserve(nodes_.size() + 2);
    all.push_back(from_);
    all.insert(all.end(), nodes_.begin(), nodes_.end());
    all.push_back(to_);
    return all;
}

void ConnectorView2::SetHover(bool hovered)
{
    hovered_ = hovered;
    RepaintPaintRect();
}

void ConnectorView2::createGeometry()
{
    // Everything is reset first, so a failure at any later step leaves geometry_ empty and the
    // line is neither drawn nor hit.
    geometry_.reset();
    strokeStyle_.reset();
    segments_.clear();
    hasArrow_ = false;
    VexaDrawing_API::FactoryHandle factory = Factory();
    if (!factory)
        return;
    strokeStyle_ = CreateCableStrokeStyle(factory.get(), MP1_CAP_STYLE_FLAT);
    VexaDrawing_API::PathGeometryHandle geometry = factory.createPathGeometry();
    if (!geometry)
        return;
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpGeometrySink> sink = geometry.open();
    if (!sink)
        return;
    const std::vector<MP1_POINT> line = points();
    CableArrow arrow{};
    if (lineType_ == 0)
    {
        // The loop reads the control points as a start point followed by groups of three (two
        // controls, then the segment's end). For example, one node gives 3 points and 7 control
        // points, read as segments 1..3 and 4..6.
        const std::vector<MP1_POINT> bezier = CurveControlPoints(line);
        sink->beginFigure(bezier[0], MP1_FIGURE_BEGIN_HOLLOW);
        for (size_t i = 1; i + 2 < bezier.size(); i += 3)
        {
            const MP1_BEZIER_SEGMENT segment{bezier[i], bezier[i + 1], bezier[i + 2]};
            sink->addBezier(&segment);
        }
        arrow = CurveArrow(bezier);
    }
    else
    {
        sink->beginFigure(line[0], MP1_FIGURE_BEGIN_HOLLOW);
        for (size_t i = 1; i < line.size(); ++i)
            sink->addLine(line[i]);
        arrow = StraightArrow(line);
    }
    sink->endFigure(MP1_FIGURE_END_OPEN);
    // The arrow point and direction are kept for ArrowPoint and ArrowDirection, and hasArrow_
    // stays false for GUI-pin sources.
    if (!fromIsGuiPin_)
    {
        hasArrow_ = true;
        arrowPoint_ = arrow.point;
        arrowDirection_ = arrow.direction;
        addArrowHead(*sink.get(), arrow.point, arrow.direction);
    }
    // Only a sink that closes successfully installs the geometry; otherwise geometry_ stays empty
    // from the reset.
    if (sink->close() == vexa::MP_OK)
        geometry_ = std::move(geometry);
}

void ConnectorView2::RebuildGeometry()
{
    createGeometry();
    // When selected, the bounds use width 9, whose half of 4.5 covers the node circles (radius 4
    // plus half of their 1-unit outline). Otherwise the bounds use lineWidth_ 6, which is wider
    // than the 2 or 3 actually drawn.
    UpdateBounds(selected_ != 0 ? 9.0f : static_cast<float>(lineWidth_));
}

// Segment j runs from line[j] to line[j + 1]. For curves it uses control points 3j + 1 to 3j + 3
// of the same CurveControlPoints output, so the hit region matches the drawn curve; the arrow head
// is not included.
void ConnectorView2::buildSegmentGeometries()
{
    segments_.clear();
    VexaDrawing_API::FactoryHandle factory = Factory();
    if (!factory)
        return;
    const std::vector<MP1_POINT> line = points();
    const std::vector<MP1_POINT> bezier =
        lineType_ == 0 ? CurveControlPoints(line) : std::vector<MP1_POINT>{};
    for (size_t j = 0; j + 1 < line.size(); ++j)
    {
        VexaDrawing_API::PathGeometryHandle geometry = factory.createPathGeometry();
        VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpGeometrySink> sink;
        if (geometry)
            sink = geometry.open();
        if (sink)
        {
            sink->beginFigure(line[j], MP1_FIGURE_BEGIN_HOLLOW);
            if (lineType_ == 0)
            {
                const MP1_BEZIER_SEGMENT segment{bezier[3 * j + 1], bezier[3 * j + 2], bezier[3 * j + 3]};
                sink->addBezier(&segment);
            }
            else
                sink->addLine(line[j + 1]);
            sink->endFigure(MP1_FIGURE_END_OPEN);
            if (sink->close() != vexa::MP_OK)
                geometry.reset();
        }
        // PointerPressed turns the vector index straight into a segment number, so a failed
        // segment must still take its slot.
        segments_.push_back(std::move(geometry)); // an empty one keeps the indices aligned
    }
}

bool ConnectorView2::TestHit(MP1_POINT point)
{
    // The rectangle test rejects far points cheaply before the geometry is queried.
    return rectContains(rect_, point) && StrokeContains(3.0f, point);
}

int32_t ConnectorView2::nodeAt(MP1_POINT point) const
{
    for (size_t i = 0; i < nodes_.size(); ++i)
    {
        const float dx = point.x - nodes_[i].x;
        const float dy = point.y - nodes_[i].y;
        // Squared distance against 25 (5 squared) avoids a square root, and the first node in
        // order wins. A point 3 across and 4 down gives 9 + 16 = 25, which is a hit.
        if (dx * dx + dy * dy <= 25.0f)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ConnectorView2::PointerPressed(int32_t flags, MP1_POINT point)
{
    ViewBase& parent = Parent();
    // A captured end that was released too near its fixed end stays on the pointer, and this next
    // press drops it.
    if (IsCaptured() && draggedEnd_ != kNoEndDragged)
    {
        parent.ReleaseCaptureForChild();
        parent.DropCableEnd(point, *this);
        return 1;
    }
    int32_t node = -1;
    int32_t segment = -1;
    // On a selected line only nodes and segments count, and a node takes precedence over the
    // segment under it.
    if (selected_ != 0)
    {
        node = nodeAt(point);
        if (node < 0)
        {
            if (segments_.empty())
                buildSegmentGeometries();
            for (size_t j = 0; j < segments_.size() && segment < 0; ++j)
            {
                bool inside = false;
                if (segments_[j] &&
                    segments_[j]->strokeContainsPoint(point, 3.0f, strokeStyle_.get(), nullptr, &inside) ==
                        vexa::MP_OK &&
                    inside)
                    segment = static_cast<int32_t>(j);
            }
        }
        if (node < 0 && segment < 0)
            return -1;
    }
    else if (!StrokeContains(3.0f, point))
        return -1;

    if ((flags & kPointerLeftButton) != 0)
    {
        if (node >= 0)
        {
            draggedNode_ = node;
            parent.CaptureForChild(this);
        }
        else if (segment >= 0)
        {
            if (IPresenter* presenter = GetPresenter())
                presenter->InsertLineNode(GetHandle(), segment + 1, point);
            nodes_.insert(nodes_.begin() + segment, point);
            draggedNode_ = segment;
            parent.CaptureForChild(this);
            // The rebuild empties segments_, so the next press rebuilds them with the new node.
            // The repaint uses the rect_ computed by that rebuild.
            RebuildGeometry();
            parent.MarkChildDirty(rect_);
        }
        return 0;
    }
    if ((flags & kPointerRightButton) != 0)
    {
        // node is -1 when a segment or an unselected stroke was pressed.
        openContextMenu(point, node);
        return 1;
    }
    // Presses with other buttons are still consumed.
    return 1;
}

void ConnectorView2::openContextMenu(MP1_POINT point, int32_t node)
{
    // The presenter's items for this line and node come first, then a separator, then this view's
    // own items.
    VexaGuiHosting::ContextItemsSink2 sink;
    if (IPresenter* presenter = GetPresenter())
        presenter->AddContextItems(&sink, GetHandle(), node);
    sink.AddSeparator();
    AddContextItems(point, &sink);
    void* made = nullptr;
    const MP1_RECT at{point.x, point.y, point.x, point.y};
    if (Parent().NewPopupMenuForChild(at, &made) == vexa::MP_OK && made != nullptr)
    {
        // The menu comes from the parent's host, and this view releases its reference once
        // ShowMenu returns.
        auto* menu = static_cast<vexa_gui::IMpPlatformMenu*>(made);
        sink.ShowMenu(menu, point);
        menu->release();
    }
}

int32_t ConnectorView2::PointerMoved(int32_t flags, MP1_POINT point)
{
    // A node drag applies only while no end is dragged, and the index is checked against nodes_
    // before it is written.
    if (IsCaptured() && draggedNode_ >= 0 && static_cast<size_t>(draggedNode_) < nodes_.size() &&
        draggedEnd_ == kNoEndDragged)
    {
        if (IPresenter* presenter = GetPresenter())
            presenter->MoveLineNode(GetHandle(), draggedNode_, point);
        nodes_[static_cast<size_t>(draggedNode_)] = point;
        RebuildGeometry();
        return 0;
    }
    return ConnectorViewBase::PointerMoved(flags, point);
}

int32_t ConnectorView2::PointerReleased(int32_t flags, MP1_POINT point)
{
    // Releasing a node drag only gives up the capture; end drags go to the base class, which may
    // drop the end.
    if (IsCaptured() && draggedNode_ >= 0 && draggedEnd_ == kNoEndDragged)
    {
        Parent().ReleaseCaptureForChild();
        return 0;
    }
    return ConnectorViewBase::PointerReleased(flags, point);
}

void ConnectorView2::RenderTo(VexaDrawing_API::IMpDeviceContext* context)
{
    if (context == nullptr || !geometry_)
        return;
    const bool selected = selected_ != 0;
    // Unselected lines take their colour from the source datatype and the highlight flags, and the
    // colour also depends on whether an end is being dragged.
    const MP1_COLOR colour =
        selected ? selectedColour() : LineColour(datatype_, highlightFlags_, draggedEnd_ != kNoEndDragged);
    const float width = selected || hovered_ ? 3.0f : 2.0f;
    VexaDrawing_API::IMpSolidColorBrush* brush = nullptr;
    if (context->createSolidColorBrush(&colour, &brush) != vexa::MP_OK || brush == nullptr)
        return;
    context->drawGeometry(geometry_.get(), brush, width, strokeStyle_.get());
    brush->release();
    if (!selected)
        return;
    const MP1_COLOR white{1.0f, 1.0f, 1.0f, 1.0f};
    const MP1_COLOR outline = selectedColour();
    VexaDrawing_API::IMpSolidColorBrush* fill = nullptr;
    VexaDrawing_API::IMpSolidColorBrush* edge = nullptr;
    // Node circles are drawn only when both brushes exist, and whichever brush was created is
    // released below either way.
    if (context->createSolidColorBrush(&white, &fill) == vexa::MP_OK && fill != nullptr &&
        context->createSolidColorBrush(&outline, &edge) == vexa::MP_OK && edge != nullptr)
    {
        for (const MP1_POINT& node : nodes_)
        {
            const MP1_ELLIPSE circle{node, 4.0f, 4.0f};
            context->fillEllipse(&circle, fill);
            context->drawEllipse(&circle, edge, 1.0f, nullptr);
        }
    }
    if (fill != nullptr)
        fill->release();
    if (edge != nullptr)
        edge->release();
}

} // namespace Tessorin2
