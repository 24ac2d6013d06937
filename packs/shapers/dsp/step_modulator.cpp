/*
 * Lets four pin groups each set the x or the y of one node of a parsed shape. onPinsChanged stores
 * each group's index, mode and limited value, and asks for a rewrite only when something can
 * change a node. writeShapeText applies the groups in order to nodes_ itself, so later groups see
 * the results of earlier ones, and a set value stays until a new shape is parsed.
 */
#include "packs/shapers/dsp/step_modulator.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/node_position.h"
#include "packs/shapers/shapes/shape_limits.h"

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_SSMod", &createDspModule<KV_SSMod>);

constexpr float kGap = 0.01f; // the distance kept to a neighbour the value reaches
constexpr int32_t kModeX = 0;
// Each group's value before its value pin arrives. With the default storedMode of 1, a group that
// only receives an index sets that node's y to this value.
constexpr float kStartValues[KV_SSMod::kGroups] = {-5.0f, -3.0f, -1.0f, 1.0f};
} // namespace

KV_SSMod::KV_SSMod()
{
    registerPin(shapeIn_);
    for (int32_t g = 0; g < kGroups; ++g)
    {
        Group& group = groups_[g];
        registerPin(group.node);
        registerPin(group.mode);
        registerPin(group.value);
        group.storedValue = kStartValues[g];
    }
    registerPin(shapeOut_.pin());
}

void KV_SSMod::onPinsChanged()
{
    bool changed = shapeIn_.isUpdated();
    if (shapeIn_.isUpdated())
        count_ = parseShapeNodes(shapeIn_.getValue(), -5.0f, 5.0f, -5.0f, 5.0f, nodes_);

    for (Group& group : groups_)
    {
        if (group.node.isUpdated())
        {
            // An index at or past count_ is still stored but asks for no rewrite, because no node
            // of this shape would change.
            if (group.node.getValue() < count_ && group.node.getValue() != group.index)
                changed = true;
            group.index = group.node.getValue();
        }
        if (group.mode.isUpdated() && group.mode.getValue() != group.storedMode)
        {
            group.storedMode = group.mode.getValue();
            // A mode or value change while the index is -1 is only stored.
            changed = changed || group.index >= 0;
        }
        if (group.value.isUpdated() && isUsableValue(group.value.getValue()))
        {
            const float v = limitTo(group.value.getValue(), -5.0f, 5.0f);
            if (v != group.storedValue)
            {
                group.storedValue = v;
                changed = changed || group.index >= 0;
            }
        }
    }
    if (changed)
        writeShapeText();
}

void KV_SSMod::writeShapeText()
{
    for (const Group& group : groups_)
    {
        const int32_t i = group.index;
        // A group naming no node of the current shape is skipped.
        if (i < 0 || i >= count_)
            continue;
        if (group.storedMode != kModeX)
        {
            nodes_[i].y = group.storedValue;
        }
        else if (i > 0 && i < count_ - 1)
        {
            float v = group.storedValue;
            // Only a value at or past a neighbour is pulled 0.01 inside it, so -4.995 stays as
            // given while -5 becomes -4.99.
            if (nodes_[i - 1].x >= v)
                v = nodes_[i - 1].x + kGap;
            else if (v >= nodes_[i + 1].x)
                v = nodes_[i + 1].x - kGap;
            nodes_[i].x = keepBetweenNeighbours(nodes_.data(), i, v);
        }
    }
    shapeOut_.send(nodes_.data(), count_);
}
