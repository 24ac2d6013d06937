#pragma once
// A shape editor made through the pack's factory in a GuiTestHost, given the defaults the editor
// delivers to its unconnected pins, with a clock the test sets. [test thread]

#include "packs/shapers/factory/testing/shaper_test_support.h"
#include "packs/shapers/legacy_gui/testing/gui_test_host.h"
#include "packs/shapers/shape_editor/shape_editor.h"

#include "drawing/cairo/testing/drawing_test_setup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace shaper_testing
{

// Pin ids of the shape editor.
enum EditorPin : int32_t
{
    kShape = 0,
    kActiveNode = 1,
    kNodeSize = 2,
    kBgTop = 3,
    kGridArgb = 6,
    kDiagArgb = 7,
    kShapeArgb = 8,
    kFillTopArgb = 9,
    kFillBottomArgb = 10,
    kBaseLine = 13,
    kEditable = 14,
    kLockX = 15,
    kLockAddRemove = 16,
    kCircularNodes = 17,
    kFillNodes = 18,
    kShapeThickness = 19,
    kNodesThickness = 20,
    kInterpolation = 21,
    kItemList = 22,
    kEditXIn = 23,
    kEditYIn = 24,
    kLimYMin = 25,
    kLimYMax = 26,
    kResetValue = 27,
    kMouseDown = 28,
    kHint = 29,
    kEditXOut = 30,
    kEditYOut = 31,
    kFlipHoriz = 32,
    kFlipVert = 33,
    kReset = 34,
    kBorder = 35,
    kBorderClip = 36,
};

inline const std::u16string kDefaultShape =
    u"(-5,-5)(-4,-4)(-3,-3)(-2,-2)(-1,-1)(0,0)(1,1)(2,2)(3,3)(4,4)(5,5)";

inline std::set<int32_t> editorInputPins()
{
    std::set<int32_t> pins;
    for (int32_t id = 0; id <= 29; ++id)
        pins.insert(id);
    pins.insert({kBorder, kBorderClip});
    return pins;
}

inline int64_t fakeNow = 0;
inline int64_t fakeClock()
{
    return fakeNow;
}

class ShapeEditorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { drawing_testing::useTestFonts(); }

    ShapeEditorTest() : host(packFactoryUnknown(), u"KV_ShapeEditor4", editorInputPins())
    {
        editor = dynamic_cast<KV_ShapeEditor*>(host.module());
        fakeNow = 10'000'000'000;
        if (editor != nullptr)
            editor->setClock(&fakeClock);
        deliverDefaults();
        host.render(kWidth, kHeight);
        host.sent.clear();
        host.repaints = 0;
    }

    // The values the editor gives unconnected pins: the module description's defaults.
    void deliverDefaults()
    {
        host.setText(kShape, kDefaultShape);
        host.setInt(kActiveNode, -1);
        host.setInt(kNodeSize, 8);
        for (int32_t pin = 3; pin <= 12; ++pin)
            host.setText(pin, u"");
        host.setFloat(kBaseLine, 0.0f);
        host.setBool(kEditable, true);
        host.setBool(kLockX, false);
        host.setBool(kLockAddRemove, false);
        host.setBool(kCircularNodes, true);
        host.setBool(kFillNodes, true);
        host.setInt(kShapeThickness, 2);
        host.setInt(kNodesThickness, 1);
        host.setInt(kInterpolation, 0);
        host.setText(kItemList, u"Linear,Spline,Lagrange,None");
        host.setFloat(kLimYMin, -5.0f);
        host.setFloat(kLimYMax, 5.0f);
        host.setText(kResetValue, kDefaultShape);
        host.setFloat(kBorder, 3.5f);
        host.setBool(kBorderClip, false);
    }

    // The pixel position of a node given in shape units, for the last drawing's size.
    MP1_POINT at(float shapeX, float shapeY) const
    {
        const float k = editor->plotHalfExtent();
        const float x = (shapeX + 5.0f) * 10.0f;
        const float y = (5.0f - shapeY) * 10.0f;
        return {(x - 50.0f) * 0.02f * k * kWidth + kWidth / 2.0f,
                (y - 50.0f) * 0.02f * k * kHeight + kHeight / 2.0f};
    }

    // A first press, well apart in time from any earlier one.
    int32_t press(MP1_POINT p, int32_t flags = 0)
    {
        fakeNow += 1'000'000'000;
        return host.graphics()->pointerPressed(flags, p);
    }
    // A press `ms` milliseconds after the last one.
    int32_t pressAfter(int64_t ms, MP1_POINT p)
    {
        fakeNow += ms * 1'000'000;
        return host.graphics()->pointerPressed(0, p);
    }

    // The node list in shape units.
    std::vector<ShapeNode> shapeNodes() const
    {
        std::vector<ShapeNode> nodes;
        const ShapeNodeList& list = editor->nodeList();
        for (int32_t i = 0; i < list.count; ++i)
            nodes.push_back({list.nodes[i].x * 0.1f - 5.0f, 5.0f - list.nodes[i].y * 0.1f});
        return nodes;
    }

    static constexpr int32_t kWidth = 200;
    static constexpr int32_t kHeight = 200;
    GuiTestHost host;
    KV_ShapeEditor* editor = nullptr;
};

} // namespace shaper_testing
