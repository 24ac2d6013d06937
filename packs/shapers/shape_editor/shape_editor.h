#pragma once
// "KV_ShapeEditor4" and "KV_ShapeEditor4c": the pack's graphical shape editor. It draws the shape of
// its "Shape" pin as a curve over a grid (a background layer and a foreground layer, each kept as an
// off-screen image until something it shows changes) and edits the node list with the pointer and
// with pins that set one node or the whole shape. Every edit is written back into "Shape"; the host
// hands that text straight back, which re-reads the shape and redraws. [UI thread]

#include "packs/shapers/legacy_gui/gui_pin_writes.h"
#include "packs/shapers/shape_editor/shape_editor_nodes.h"
#include "packs/shapers/shapes/shape_writer.h"

#include "sdk/drawing_holders.h"
#include "sdk/mp_gui_base.h"

#include <array>
#include <cstdint>
#include <string>

class KV_ShapeEditor : public vexa_gui::MpGuiGfxBase
{
public:
    // Nanoseconds of a monotonic clock; the double-press timing reads it.
    using Clock = int64_t (*)();
    static int64_t steadyNanoseconds();

    KV_ShapeEditor();
    ~KV_ShapeEditor() override;

    // Drawing: the background layer (gradient, grid, diagonal, cross), then the foreground layer
    // (curve, fill, node markers), each made again only when missing. Answers 0.
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    // Pointer editing: 1 when a first press hit a node, else 0.
    int32_t pointerPressed(int32_t flags, MP1_POINT point) override;
    // 1 when the active node moved.
    int32_t pointerMoved(int32_t flags, MP1_POINT point) override;
    int32_t pointerReleased(int32_t flags, MP1_POINT point) override;
    // 0 where the editor takes the pointer, -1 elsewhere.
    int32_t testHit(MP1_POINT point) override;
    // The "Hint" text, whatever the point; 0.
    int32_t tooltipAt(MP1_POINT point, vexa::IString* out) override;

    // For tests: the clock of the double-press timing.
    void setClock(Clock clock) { clock_ = clock; }
    const ShapeNodeList& nodeList() const { return list_; }
    int32_t activeNode() const { return activeNode_; }
    float plotHalfExtent() const { return k_; }
    float nodeSize() const { return nodeSize_; }
    int32_t interpolation() const { return interpolation_; }

    static constexpr int32_t kColourCount = 10;

private:
    // Appearance reactions.
    void onColours(int32_t voice);
    void onNodeSize(int32_t voice);
    void onShapeThickness(int32_t voice);
    void onNodesThickness(int32_t voice);
    void onInterpolationChoice(int32_t voice);
    void onItemList(int32_t voice);
    void onBaseLine(int32_t voice);
    void onBorder(int32_t voice);
    void onForegroundFlag(int32_t voice);
    void onLimitBottom(int32_t voice);
    void onLimitTop(int32_t voice);
    // Reads a new "Shape" text.
    void onShape(int32_t voice);
    // Editing reactions.
    void onActiveNode(int32_t voice);
    void onEditXIn(int32_t voice);
    void onEditXOut(int32_t voice);
    void onEditYIn(int32_t voice);
    void onEditYOut(int32_t voice);
    void onFlipHoriz(int32_t voice);
    void onFlipVert(int32_t voice);
    void onReset(int32_t voice);
    void onResetValue(int32_t voice);

    // Writes the node list into "Shape" (sent when it differs). The text always has rising x.
    void writeShape();
    // Writes node i's coordinates to both "Edit X" and both "Edit Y" pins.
    void showNodeCoordinates(int32_t i);
    // Sets x of the active node from an "Edit X" value; `written` is the pin that carried it and
    // `other` the pin that follows.
    void editX(MpGuiPin<float>& written, MpGuiPin<float>& other);
    void editY(MpGuiPin<float>& written, MpGuiPin<float>& other);
    void selectNode(int32_t index);
    void redraw();
    void dropBackground() { background_.reset(); }
    void dropForeground() { foreground_.reset(); }
    int32_t hitNode(MP1_POINT point) const;

    // Editor units <-> pixels, for the size of the last drawing (or placement).
    float width() const { return getRect().right - getRect().left; }
    float height() const { return getRect().bottom - getRect().top; }
    MP1_POINT centreOf(const ShapeNode& node) const;
    float baseY() const;

    void makeBackground(VexaDrawing_API::IMpDeviceContext& context, float w, float h);
    void makeForeground(VexaDrawing_API::IMpDeviceContext& context, float w, float h);

    // Pins, in id order.
    StringGuiPin shape_;
    MpGuiPin<int32_t> activeNodePin_;
    MpGuiPin<int32_t> nodeSizePin_;
    std::array<StringGuiPin, kColourCount> colourPins_;
    MpGuiPin<float> baseLinePin_;
    MpGuiPin<bool> editable_;
    MpGuiPin<bool> lockX_;
    MpGuiPin<bool> lockAddRemove_;
    MpGuiPin<bool> circularNodes_;
    MpGuiPin<bool> fillNodes_;
    MpGuiPin<int32_t> shapeThicknessPin_;
    MpGuiPin<int32_t> nodesThicknessPin_;
    MpGuiPin<int32_t> interpolationPin_;
    StringGuiPin itemListPin_;
    MpGuiPin<float> editXIn_;
    MpGuiPin<float> editYIn_;
    MpGuiPin<float> limitYMin_;
    MpGuiPin<float> limitYMax_;
    StringGuiPin resetValue_;
    MpGuiPin<bool> mouseDown_;
    StringGuiPin hint_;
    MpGuiPin<float> editXOut_;
    MpGuiPin<float> editYOut_;
    MpGuiPin<bool> flipHoriz_;
    MpGuiPin<bool> flipVert_;
    MpGuiPin<bool> reset_;
    MpGuiPin<float> borderPin_;
    MpGuiPin<bool> borderClip_;

    // Shape and display state.
    ShapeNodeList list_;
    ShapeNodes parsed_{};
    int32_t interpolation_ = 0;
    float shapeStrokeWidth_ = 2.0f;
    float nodeStrokeWidth_ = 1.0f;
    float nodeSize_ = 10.0f;
    float k_ = 0.465f; // the plot's half extent for the default "Border %" of 3.5
    float baseLine_ = 0.0f;
    float yLimitTop_ = 0.0f;
    float yLimitBottom_ = 100.0f;
    int32_t activeNode_ = -1;
    std::array<MP1_COLOR, kColourCount> colours_{};
    std::u16string resetText_;

    // Editing state.
    MP1_POINT lastPointer_{0, 0};
    int64_t lastPressTime_ = 0;
    bool busy_ = false;
    Clock clock_ = &steadyNanoseconds;

    // Drawing caches.
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpBitmap> background_;
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpBitmap> foreground_;
    float layerWidth_ = 0.0f;
    float layerHeight_ = 0.0f;

    ShapeWriter writer_;
};
