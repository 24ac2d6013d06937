/*
 * Keeps a module's two shape-text pins equal and maps four groups (node index, mode, value) onto
 * node coordinates. A shape arriving on either pin is parsed in shape units, the group value pins
 * are refreshed from it, and the text is copied to the other pin. A group change applies every
 * group to the parsed nodes, then writes both pins only if ShapeTextOut::keepXRising accepts the
 * result. busy_ stops these pin writes from re-entering the handlers.
 */
#include "packs/shapers/shape_editor/step_modulator_gui.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/legacy_gui/gui_pin_writes.h"
#include "packs/shapers/shapes/shape_text_out.h"

#include <cmath>

namespace
{
[[maybe_unused]] const bool registered = RegisterGuiPlugin(u"KV_SSModGUI", &createGuiModule<KV_SSModGUI>);

constexpr int32_t kModeX = 0;
constexpr int32_t kModeY = 1;
constexpr float kGap = 0.01f; // the distance kept to a neighbour
} // namespace

KV_SSModGUI::KV_SSModGUI()
{
    registerPin(shapeIn_, &KV_SSModGUI::onShapeIn);
    for (Group& group : groups_)
    {
        registerPin(group.node, &KV_SSModGUI::onGroupChanged);
        registerPin(group.mode, &KV_SSModGUI::onGroupChanged);
        registerPin(group.value, &KV_SSModGUI::onGroupChanged);
    }
    registerPin(shapeOut_, &KV_SSModGUI::onShapeOut);
}

void KV_SSModGUI::onShapeIn(int32_t)
{
    takeShape(shapeIn_, shapeOut_);
}

void KV_SSModGUI::onShapeOut(int32_t)
{
    takeShape(shapeOut_, shapeIn_);
}

void KV_SSModGUI::takeShape(StringGuiPin& from, StringGuiPin& to)
{
    // Writing the other pin calls back into this method; busy_ turns that echo away.
    if (busy_)
        return;
    // An invalid text leaves no nodes, so group changes wait for a valid shape.
    count_ = parseShapeNodes(from.getValue(), -5.0f, 5.0f, -5.0f, 5.0f, nodes_);
    if (count_ == 0)
        return;
    refreshGroupValues();
    busy_ = true;
    setWhenChanged(to, from.getValue());
    busy_ = false;
}

void KV_SSModGUI::onGroupChanged(int32_t)
{
    if (busy_ || count_ == 0)
        return;
    busy_ = true;
    applyGroups();
    ShapeNode written[kMaxShapeNodes];
    // keepXRising is given a copy; nodes_ keeps what the groups set whether or not the copy is
    // accepted.
    std::copy(nodes_.begin(), nodes_.begin() + count_, written);
    // When keepXRising rejects the nodes, neither shape pin changes.
    if (ShapeTextOut::keepXRising(written, count_))
    {
        const std::u16string& text = writer_.write(written, count_);
        setWhenChanged(shapeOut_, text);
        setWhenChanged(shapeIn_, text);
    }
    busy_ = false;
}

void KV_SSModGUI::refreshGroupValues()
{
    // Restoring the earlier flag, not clearing it, lets this run inside or outside a busy section;
    // the value-pin writes made here never reach applyGroups.
    const bool wasBusy = std::exchange(busy_, true);
    for (Group& group : groups_)
    {
        const int32_t i = group.node.getValue();
        // Unused groups hold -1, so they and indexes past the count are skipped.
        if (i < 0 || i >= count_)
            continue;
        const int32_t mode = group.mode.getValue();
        if (mode == kModeX)
            setWhenChanged(group.value, nodes_[i].x);
        else if (mode == kModeY)
            setWhenChanged(group.value, nodes_[i].y);
    }
    busy_ = wasBusy;
}

void KV_SSModGUI::applyGroups()
{
    for (Group& group : groups_)
    {
        const int32_t i = group.node.getValue();
        const float value = group.value.getValue();
        // A value that is not a number never reaches a node.
        if (i < 0 || i >= count_ || !std::isfinite(value))
            continue;
        if (group.mode.getValue() == kModeY)
        {
            // y is stored as given, with no clamping to the shape range.
            nodes_[i].y = value;
        }
        else if (group.mode.getValue() == kModeX)
        {
            // Inner node 1 of x -5, 0, 5 gets low -4.99 and high 4.99, so a value of -4.995
            // becomes -4.99 and is written back. End nodes get low equal to high (-5 or 5), so
            // their x never moves.
            const float low = i == 0 ? -5.0f : (i == count_ - 1 ? 5.0f : nodes_[i - 1].x + kGap);
            const float high = i == 0 ? -5.0f : (i == count_ - 1 ? 5.0f : nodes_[i + 1].x - kGap);
            // Neighbours closer than twice the gap leave no room: the node keeps its x.
            if (low > high)
                setWhenChanged(group.value, nodes_[i].x);
            else if (value < low)
                setWhenChanged(group.value, nodes_[i].x = low);
            else if (value > high)
                setWhenChanged(group.value, nodes_[i].x = high);
            else
                nodes_[i].x = value;
        }
    }
}
