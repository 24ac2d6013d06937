// The shape editor's editing: pointer presses, drags and releases, the hit test and tooltip, and the
// pins that select, move, flip or reset nodes. Every edit ends with writeShape; the text comes back
// through "Shape", which re-reads the node list and redraws.

#include "packs/shapers/shape_editor/shape_editor.h"

#include "packs/shapers/shapes/shape_limits.h"

#include "engine/util/utf8.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// A press within this time of the last first press (on any node, or on empty space) is a double press.
constexpr int64_t kDoublePressNanoseconds = 300'999'999;
constexpr int32_t kCtrlFlag = 0x20000;
// The float next below 0.1: how close a dragged node may come to a neighbour, in editor units.
constexpr float kDragGap = 0.099999994f;
// How close "Edit X" may bring a node to a neighbour, in shape units.
constexpr float kEditGap = 0.01f;
} // namespace

// ---- Pointer ----

int32_t KV_ShapeEditor::hitNode(MP1_POINT p) const
{
    const float half = nodeSize_ / 2.0f;
    for (int32_t i = list_.count - 1; i >= 0; --i)
    {
        const MP1_POINT c = centreOf(list_.nodes[i]);
        if (c.x - half - 0.5f <= p.x && p.x < c.x + half + 1.0f && c.y - half - 0.5f <= p.y &&
            p.y < c.y + half + 1.0f)
            return i;
    }
    return -1;
}

void KV_ShapeEditor::selectNode(int32_t index)
{
    activeNode_ = index;
    setWhenChanged(activeNodePin_, index);
}

int32_t KV_ShapeEditor::pointerPressed(int32_t, MP1_POINT p)
{
    setWhenChanged(mouseDown_, true);
    if (getGraphicsHost() != nullptr)
        getGraphicsHost()->setCapture();
    if (!editable_.getValue())
        return 0;

    const int32_t hit = hitNode(p);
    if (hit >= 0)
    {
        const int64_t now = clock_();
        if (now - lastPressTime_ > kDoublePressNanoseconds)
        {
            lastPressTime_ = now;
            selectNode(hit);
            lastPointer_ = p;
            dropForeground();
            redraw();
            showNodeCoordinates(hit);
            return 1;
        }
        // A double press: the end nodes (and every node while adding and removing is locked) go to
        // the base line; an inner node is removed.
        if (hit == 0 || hit == list_.count - 1 || lockAddRemove_.getValue())
        {
            list_.nodes[hit].y = (5.0f - baseLine_) * 10.0f;
        }
        else
        {
            list_.removeNode(hit);
            --list_.count;
            selectNode(-1);
        }
        writeShape();
        return 0;
    }

    if (activeNode_ >= 0)
    {
        selectNode(-1);
        dropForeground();
        redraw();
    }
    if (lockAddRemove_.getValue())
        return 0;
    const int64_t now = clock_();
    if (now - lastPressTime_ > kDoublePressNanoseconds)
    {
        lastPressTime_ = now;
        return 0;
    }

    // A double press on empty space adds a node there.
    const float w = width();
    const float h = height();
    const float x = (p.x - w / 2.0f) / (0.02f * k_ * w) + 50.0f;
    float y = (p.y - h / 2.0f) / (0.02f * k_ * h) + 50.0f;
    y = std::min(std::max(y, yLimitTop_), yLimitBottom_);
    const int32_t j = list_.findSegment(x);
    // A node at the very x of the node before would not rise above it.
    if (j < 0 || list_.count >= kMaxShapeNodes || !(x > list_.nodes[j].x) || !std::isfinite(y))
        return 0;
    list_.insertNode(j + 1, x, y);
    ++list_.count;
    writeShape();
    selectNode(j + 1);
    showNodeCoordinates(j + 1);
    lastPointer_ = p;
    return 0;
}

int32_t KV_ShapeEditor::pointerMoved(int32_t flags, MP1_POINT p)
{
    int32_t held = 0;
    if (getGraphicsHost() == nullptr || getGraphicsHost()->getCapture(&held) != vexa::MP_OK || held == 0)
        return 0;
    const int32_t i = activeNode_;
    if (i < 0 || i >= list_.count || !editable_.getValue())
        return 0;

    const float f = (flags & kCtrlFlag) != 0 ? 10.0f : 100.0f;
    ShapeNode& node = list_.nodes[i];
    float low = 0.0f;
    float high = 0.0f;
    if (i == list_.count - 1)
    {
        low = 100.0f;
        high = 100.0f;
    }
    else if (i > 0)
    {
        low = list_.nodes[i - 1].x + kDragGap;
        high = list_.nodes[i + 1].x - kDragGap;
    }
    float x = lockX_.getValue() ? node.x : node.x + (f / width()) * (p.x - lastPointer_.x);
    x = std::min(std::max(low, x), high);
    // Neighbours closer than twice the gap leave no room: the node keeps its x, which lies between
    // them, so the shape keeps rising x values.
    if (low > high || !std::isfinite(x))
        x = node.x;
    float y = node.y + (f / height()) * (p.y - lastPointer_.y);
    y = std::isfinite(y) ? std::min(std::max(yLimitTop_, y), yLimitBottom_) : node.y;

    node = {x, y};
    lastPointer_ = p;
    writeShape();
    return 1;
}

int32_t KV_ShapeEditor::pointerReleased(int32_t, MP1_POINT)
{
    int32_t held = 0;
    if (getGraphicsHost() != nullptr && getGraphicsHost()->getCapture(&held) == vexa::MP_OK && held != 0)
        getGraphicsHost()->releaseCapture();
    setWhenChanged(mouseDown_, false);
    return 0;
}

int32_t KV_ShapeEditor::testHit(MP1_POINT point)
{
    if (!editable_.getValue())
        return vexa::MP_FAIL;
    // Without the lock a double press anywhere can add a node.
    if (!lockAddRemove_.getValue())
        return vexa::MP_OK;
    return hitNode(point) >= 0 ? vexa::MP_OK : vexa::MP_FAIL;
}

int32_t KV_ShapeEditor::tooltipAt(MP1_POINT, vexa::IString* out)
{
    if (out != nullptr)
    {
        const std::string text = encodeUtf8(hint_.getValue());
        out->assignBytes(text.data(), static_cast<int32_t>(text.size()));
    }
    return vexa::MP_OK;
}

// ---- Pins that edit ----

void KV_ShapeEditor::showNodeCoordinates(int32_t i)
{
    const bool wasBusy = std::exchange(busy_, true);
    const float x = list_.nodes[i].x * 0.1f - 5.0f;
    setWhenChanged(editXOut_, x);
    setWhenChanged(editXIn_, x);
    const float y = 5.0f - 0.1f * list_.nodes[i].y;
    setWhenChanged(editYOut_, y);
    setWhenChanged(editYIn_, y);
    busy_ = wasBusy;
}

void KV_ShapeEditor::onActiveNode(int32_t)
{
    const int32_t value = activeNodePin_.getValue();
    if (value == activeNode_ || value >= list_.count)
        return;
    if (value >= 0)
    {
        activeNode_ = value;
        showNodeCoordinates(value);
    }
    else
    {
        activeNode_ = -1;
    }
    dropForeground();
    redraw();
}

void KV_ShapeEditor::editX(MpGuiPin<float>& written, MpGuiPin<float>& other)
{
    const int32_t i = activeNode_;
    if (i == 0 || i == list_.count - 1)
    {
        const float end = i == 0 ? -5.0f : 5.0f;
        setWhenChanged(written, end);
        setWhenChanged(other, end);
        return;
    }
    float a = written.getValue();
    const float lo = list_.nodes[i - 1].x * 0.1f - 5.0f + kEditGap;
    const float hi = list_.nodes[i + 1].x * 0.1f - 5.0f - kEditGap;
    if (!std::isfinite(a) || lo > hi)
    {
        // No number, or neighbours too close to keep the gap: the node stays where it is.
        a = list_.nodes[i].x * 0.1f - 5.0f;
        setWhenChanged(written, a);
    }
    else if (a < lo)
    {
        a = lo;
        setWhenChanged(written, a);
    }
    else if (a > hi)
    {
        a = hi;
        setWhenChanged(written, a);
    }
    setWhenChanged(other, a);
    list_.nodes[i].x = (a + 5.0f) * 10.0f;
    writeShape();
    dropForeground();
    redraw();
}

void KV_ShapeEditor::onEditXIn(int32_t)
{
    if (activeNode_ < 0 || activeNode_ >= list_.count || busy_)
        return;
    busy_ = true;
    editX(editXIn_, editXOut_);
    busy_ = false;
}

void KV_ShapeEditor::onEditXOut(int32_t)
{
    if (activeNode_ < 0 || activeNode_ >= list_.count)
        return;
    editX(editXOut_, editXIn_);
}

void KV_ShapeEditor::editY(MpGuiPin<float>& written, MpGuiPin<float>& other)
{
    const int32_t i = activeNode_;
    float v = written.getValue();
    if (!std::isfinite(v))
    {
        v = 5.0f - 0.1f * list_.nodes[i].y;
        setWhenChanged(written, v);
    }
    else if (v < -5.0f || v > 5.0f)
    {
        v = limitTo(v, -5.0f, 5.0f);
        setWhenChanged(written, v);
    }
    setWhenChanged(other, v);
    dropForeground();
    list_.nodes[i].y = 10.0f * (5.0f - v);
    writeShape();
    redraw();
}

void KV_ShapeEditor::onEditYIn(int32_t)
{
    if (activeNode_ < 0 || activeNode_ >= list_.count || busy_)
        return;
    busy_ = true;
    editY(editYIn_, editYOut_);
    busy_ = false;
}

void KV_ShapeEditor::onEditYOut(int32_t)
{
    if (activeNode_ < 0 || activeNode_ >= list_.count)
        return;
    editY(editYOut_, editYIn_);
}

void KV_ShapeEditor::onFlipHoriz(int32_t)
{
    if (!flipHoriz_.getValue())
        return;
    const int32_t count = list_.count;
    for (int32_t i = 0; i < (count + 1) / 2; ++i)
    {
        const int32_t j = count - 1 - i;
        std::swap(list_.nodes[i], list_.nodes[j]);
        list_.nodes[i].x = 100.0f - list_.nodes[i].x;
        if (j != i)
            list_.nodes[j].x = 100.0f - list_.nodes[j].x;
    }
    // The active node follows its node before the text comes back and shows it.
    if (activeNode_ >= 0)
        activeNode_ = count - 1 - activeNode_;
    dropForeground();
    redraw();
    writeShape();
    if (activeNode_ >= 0)
        showNodeCoordinates(activeNode_);
}

void KV_ShapeEditor::onFlipVert(int32_t)
{
    if (!flipVert_.getValue())
        return;
    for (int32_t i = 0; i < list_.count; ++i)
        list_.nodes[i].y = 100.0f - list_.nodes[i].y;
    dropForeground();
    redraw();
    writeShape();
    if (activeNode_ >= 0)
        showNodeCoordinates(activeNode_);
}

void KV_ShapeEditor::onReset(int32_t)
{
    if (reset_.getValue())
        setWhenChanged(shape_, resetText_);
}

void KV_ShapeEditor::onResetValue(int32_t)
{
    if (!resetValue_.getValue().empty())
        resetText_ = resetValue_.getValue();
}
