#pragma once
// ConnectorView2: a connection line of the structure view (a "Line" entry of the layout, or a new
// line being dragged from a pin). Drawn straight or as a smooth curve through its nodes, coloured by
// the datatype of its source pin, with an arrow half way that points to the to end (none from a GUI
// pin). A selected line shows its nodes: a node can be dragged, and a press on a segment inserts a
// node there. [UI thread]

#include "editor/views/connector_view_base.h"

#include <vector>

namespace Tessorin2
{

class ConnectorView2 final : public ConnectorViewBase
{
public:
    // From a "Line" entry: the ends, "lineType" (0 curve, else straight; default straight) and
    // "nodes" ({"x", "y"} each).
    ConnectorView2(const Json::Value& entry, ViewBase& parent);
    // A new line dragged from a pin (not in the layout).
    ConnectorView2(ViewBase& parent, int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin);

    void SetHover(bool hovered) override;
    void RenderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    // Within the bounds and on the line's stroke of width 3.
    bool TestHit(MP1_POINT point) override;
    int32_t PointerPressed(int32_t flags, MP1_POINT point) override;
    int32_t PointerMoved(int32_t flags, MP1_POINT point) override;
    int32_t PointerReleased(int32_t flags, MP1_POINT point) override;
    int32_t AddContextItems(MP1_POINT, vexa::IMpContextItemSink*) override { return -1; }

    void RebuildGeometry() override;

    int32_t LineType() const { return lineType_; }
    const std::vector<MP1_POINT>& Nodes() const { return nodes_; }
    int32_t DraggedNode() const { return draggedNode_; }
    bool Hovered() const { return hovered_; }
    // Where the arrow sits and which way it points (unit vector towards the to end); meaningful
    // only when HasArrow.
    MP1_POINT ArrowPoint() const { return arrowPoint_; }
    MP1_POINT ArrowDirection() const { return arrowDirection_; }
    bool HasArrow() const { return hasArrow_; }

private:
    // The line's points: from, the nodes, to.
    std::vector<MP1_POINT> points() const;
    void createGeometry();
    // One geometry per segment, for presses on a selected line.
    void buildSegmentGeometries();
    // The node within 5 units of `point`, else -1.
    int32_t nodeAt(MP1_POINT point) const;
    void openContextMenu(MP1_POINT point, int32_t node);

    int32_t lineType_ = 1;
    std::vector<MP1_POINT> nodes_;
    std::vector<VexaDrawing_API::PathGeometryHandle> segments_;
    int32_t draggedNode_ = -1;
    MP1_POINT arrowPoint_{};
    MP1_POINT arrowDirection_{};
    bool hasArrow_ = false;
    bool hovered_ = false;
};

} // namespace Tessorin2
