/*
 * Builds the graphical shape editor and keeps its drawing state in step with its pins. The
 * constructor binds each pin to its reaction; appearance reactions clamp the incoming value,
 * return early when nothing changed, and drop the cached layers that show it before asking the
 * host to redraw. Shape text from "Shape" is parsed into editor units, where writeShape's
 * conversion maps x 0..100 to -5..5 and y 100..0 to -5..5. centreOf and baseY turn editor units
 * into pixels through the plot half extent k_, which "Border %" sets.
 */
#include "packs/shapers/shape_editor/shape_editor.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/legacy_gui/argb_colour.h"
#include "packs/shapers/shapes/shape_limits.h"
#include "packs/shapers/shapes/shape_text_out.h"

#include <algorithm>
#include <chrono>

namespace
{
// Both ids build the same class; registration runs during static initialisation and the flags are
// not read.
[[maybe_unused]] const bool registered4 =
    RegisterGuiPlugin(u"KV_ShapeEditor4", &createGuiModule<KV_ShapeEditor>);
[[maybe_unused]] const bool registered4c =
    RegisterGuiPlugin(u"KV_ShapeEditor4c", &createGuiModule<KV_ShapeEditor>);

// Eleven nodes on the diagonal y = x, kept as the reset text.
constexpr char16_t kDefaultShape[] = u"(-5,-5)(-4,-4)(-3,-3)(-2,-2)(-1,-1)(0,0)(1,1)(2,2)(3,3)(4,4)(5,5)";
// Names in the order of the interpolation index 0..3 that onInterpolationChoice clamps to.
constexpr char16_t kItemList[] = u"Linear,Spline,Lagrange,None";

// Colours of the ten colour pins when their text is empty (ARGB), in pin order.
constexpr uint32_t kDefaultColours[KV_ShapeEditor::kColourCount] = {
    0xFF303030, // BG Top
    0xFF000000, // BG Bottom
    0xFF505050, // Cross
    0xFF383838, // Grid
    0x00000000, // Diag
    0xFF00A0C0, // Shape
    0xC00080A0, // Fill Gradient Top
    0x200080A0, // Fill Gradient Bottom
    0xFF00A0C0, // Nodes
    0xFFFFFFFF, // Active Node
};
} // namespace

// Monotonic, so the double-press interval cannot jump when the wall clock is set.
int64_t KV_ShapeEditor::steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

KV_ShapeEditor::KV_ShapeEditor() : resetText_(kDefaultShape)
{
    registerPin(shape_, &KV_ShapeEditor::onShape);
    registerPin(activeNodePin_, &KV_ShapeEditor::onActiveNode);
    registerPin(nodeSizePin_, &KV_ShapeEditor::onNodeSize);
    // All ten colour pins share onColours, which rereads every one of them.
    for (StringGuiPin& pin : colourPins_)
        registerPin(pin, &KV_ShapeEditor::onColours);
    registerPin(baseLinePin_, &KV_ShapeEditor::onBaseLine);
    registerPin(editable_);
    registerPin(lockX_); // read by the pointer operations
    registerPin(lockAddRemove_);
    registerPin(circularNodes_, &KV_ShapeEditor::onForegroundFlag);
    registerPin(fillNodes_, &KV_ShapeEditor::onForegroundFlag);
    registerPin(shapeThicknessPin_, &KV_ShapeEditor::onShapeThickness);
    registerPin(nodesThicknessPin_, &KV_ShapeEditor::onNodesThickness);
    registerPin(interpolationPin_, &KV_ShapeEditor::onInterpolationChoice);
    registerPin(itemListPin_, &KV_ShapeEditor::onItemList);
    registerPin(editXIn_, &KV_ShapeEditor::onEditXIn);
    registerPin(editYIn_, &KV_ShapeEditor::onEditYIn);
    registerPin(limitYMin_, &KV_ShapeEditor::onLimitBottom);
    registerPin(limitYMax_, &KV_ShapeEditor::onLimitTop);
    registerPin(resetValue_, &KV_ShapeEditor::onResetValue);
    registerPin(mouseDown_);
    registerPin(hint_);
    registerPin(editXOut_, &KV_ShapeEditor::onEditXOut);
    registerPin(editYOut_, &KV_ShapeEditor::onEditYOut);
    registerPin(flipHoriz_, &KV_ShapeEditor::onFlipHoriz);
    registerPin(flipVert_, &KV_ShapeEditor::onFlipVert);
    registerPin(reset_, &KV_ShapeEditor::onReset);
    registerPin(borderPin_, &KV_ShapeEditor::onBorder);
    registerPin(borderClip_, &KV_ShapeEditor::onForegroundFlag);

    // These defaults hold until a colour pin sends a value.
    for (int32_t i = 0; i < kColourCount; ++i)
        colours_[i] = colourFromArgb(kDefaultColours[i]);
}

KV_ShapeEditor::~KV_ShapeEditor() = default;

void KV_ShapeEditor::redraw()
{
    // Before a graphics host exists there is nothing to mark dirty.
    if (getGraphicsHost() != nullptr)
        getGraphicsHost()->markDirty(nullptr);
}

// ---- Appearance ----

void KV_ShapeEditor::onColours(int32_t)
{
    for (int32_t i = 0; i < kColourCount; ++i)
        colours_[i] = colourFromArgbText(colourPins_[i].getValue(), kDefaultColours[i]);
    // Colours appear in both layers, so both are dropped.
    dropBackground();
    dropForeground();
    redraw();
}

void KV_ShapeEditor::onNodeSize(int32_t)
{
    // Clamped to 4..20 pixels, e.g. 25 becomes 20; an unchanged size keeps the cached layer.
    const auto size = static_cast<float>(std::clamp(nodeSizePin_.getValue(), 4, 20));
    if (size == nodeSize_)
        return;
    nodeSize_ = size;
    dropForeground();
    redraw();
}

void KV_ShapeEditor::onShapeThickness(int32_t)
{
    const auto width = static_cast<float>(std::clamp(shapeThicknessPin_.getValue(), 1, 4));
    if (width == shapeStrokeWidth_)
        return;
    shapeStrokeWidth_ = width;
    dropForeground();
    redraw();
}

void KV_ShapeEditor::onNodesThickness(int32_t)
{
    const auto width = static_cast<float>(std::clamp(nodesThicknessPin_.getValue(), 1, 4));
    if (width == nodeStrokeWidth_)
        return;
    nodeStrokeWidth_ = width;
    dropForeground();
    redraw();
}

void KV_ShapeEditor::onInterpolationChoice(int32_t)
{
    // Out-of-range choices are clamped to the four listed methods, 0..3.
    const int32_t mode = std::clamp(interpolationPin_.getValue(), 0, 3);
    if (mode == interpolation_)
        return;
    interpolation_ = mode;
    dropForeground();
    redraw();
}

void KV_ShapeEditor::onItemList(int32_t)
{
    // The item list pin always carries kItemList; any other value written to it is replaced.
    setWhenChanged(itemListPin_, std::u16string(kItemList));
}

void KV_ShapeEditor::onBaseLine(int32_t)
{
    // Clamped to -5..5; it moves the cross line in the background and the fill base in the
    // foreground.
    baseLine_ = limitTo(baseLinePin_.getValue(), -5.0f, 5.0f);
    dropBackground();
    dropForeground();
    redraw();
}

void KV_ShapeEditor::onBorder(int32_t)
{
    // The percentage becomes a fraction: 3.5 gives 0.035 and k_ = 0.465; 30 gives 0.3 and k_ =
    // 0.25; negative values and NaN give 0.5.
    const float d = borderPin_.getValue() * 0.01f;
    // A border that is not a number counts as none.
    k_ = !(d >= 0.0f) ? 0.5f : (d > 0.25f ? 0.25f : 0.5f - d);
    dropBackground();
    dropForeground();
    redraw();
}

void KV_ShapeEditor::onForegroundFlag(int32_t)
{
    dropForeground();
    redraw();
}

void KV_ShapeEditor::onLimitBottom(int32_t)
{
    // Shape y becomes editor y as 50 - 10v, e.g. -4 gives 90; the bottom limit is kept at or below
    // the top limit in value so the range never inverts.
    const float t = limitTo(50.0f - 10.0f * limitYMin_.getValue(), 0.0f, 100.0f);
    yLimitBottom_ = std::max(t, yLimitTop_);
}

void KV_ShapeEditor::onLimitTop(int32_t)
{
    const float t = limitTo(50.0f - 10.0f * limitYMax_.getValue(), 0.0f, 100.0f);
    // Mirror of onLimitBottom: 4 gives 10, and the top is kept at or above the bottom limit.
    yLimitTop_ = std::min(t, yLimitBottom_);
}

// ---- The shape ----

void KV_ShapeEditor::onShape(int32_t)
{
    const std::u16string& text = shape_.getValue();
    // Empty text, or text that parses to no nodes, leaves the current shape in place.
    if (text.empty())
        return;
    const int32_t count = parseShapeNodes(text, 0.0f, 100.0f, 100.0f, 0.0f, parsed_);
    if (count == 0)
        return;
    list_.nodes = parsed_;
    list_.count = count;
    // A shorter shape can leave the active index past its end, so the selection is cleared.
    if (activeNode_ >= count)
        activeNode_ = -1;
    // Refreshes the "Edit X" and "Edit Y" pins for the node that is still selected.
    if (activeNode_ >= 0)
        showNodeCoordinates(activeNode_);
    dropForeground();
    redraw();
}

void KV_ShapeEditor::writeShape()
{
    ShapeNode nodes[kMaxShapeNodes];
    // Editor units back to shape units: x 30 gives -2, y 30 gives 2.
    for (int32_t i = 0; i < list_.count; ++i)
        nodes[i] = {list_.nodes[i].x * 0.1f - 5.0f, 5.0f - list_.nodes[i].y * 0.1f};
    // Single-precision conversion can merge x values that are close in editor units; the text
    // must still be a shape every reader accepts.
    if (!ShapeTextOut::keepXRising(nodes, list_.count))
        return;
    // Unchanged text is not sent; when text is sent, the host's echo comes back through onShape.
    setWhenChanged(shape_, writer_.write(nodes, list_.count));
}

MP1_POINT KV_ShapeEditor::centreOf(const ShapeNode& node) const
{
    const float w = width();
    const float h = height();
    // Pixels per editor unit; e.g. w = 200 and k_ = 0.465 give sx = 1.86, so x = 100 lands at 50 ×
    // 1.86 + 100 = 193.
    const float sx = 0.02f * k_ * w;
    const float sy = 0.02f * k_ * h;
    return {(node.x - 50.0f) * sx + w / 2.0f, (node.y - 50.0f) * sy + h / 2.0f};
}

float KV_ShapeEditor::baseY() const
{
    // Baseline 0 sits at mid-height; baseline 5 with k_ = 0.5 gives 0, the top pixel, where a node
    // with shape y 5 is also drawn.
    return height() / 2.0f * (1.0f - 0.4f * baseLine_ * k_);
}
