// The shape editor's pins, shape reading and drawing, through the pack's factory in a GuiTestHost
// that draws off-screen.

#include "packs/shapers/legacy_gui/argb_colour.h"
#include "packs/shapers/shape_editor/testing/shape_editor_fixture.h"

#include "sdk/colour_tables.h"

#include <cmath>

using namespace shaper_testing;

namespace
{
// The calls of one operation on one target.
std::vector<DrawCall> callsOn(const DrawLog& log, const std::string& op, int32_t target)
{
    std::vector<DrawCall> found;
    for (const DrawCall& call : log.named(op))
        if (call.target == target)
            found.push_back(call);
    return found;
}

// The index in the log of the first call of an operation on a target, or -1.
int32_t firstIndex(const DrawLog& log, const std::string& op, int32_t target)
{
    for (size_t i = 0; i < log.calls.size(); ++i)
        if (log.calls[i].op == op && log.calls[i].target == target)
            return static_cast<int32_t>(i);
    return -1;
}
int32_t lastIndex(const DrawLog& log, const std::string& op, int32_t target)
{
    int32_t found = -1;
    for (size_t i = 0; i < log.calls.size(); ++i)
        if (log.calls[i].op == op && log.calls[i].target == target)
            found = static_cast<int32_t>(i);
    return found;
}
} // namespace

TEST_F(ShapeEditorTest, BothIdsMakeTheSameEditor)
{
    ASSERT_NE(editor, nullptr);
    GuiTestHost other(packFactoryUnknown(), u"KV_ShapeEditor4c", editorInputPins());
    ASSERT_EQ(other.createResult(), vexa::MP_OK);
    EXPECT_NE(dynamic_cast<KV_ShapeEditor*>(other.module()), nullptr);
}

TEST_F(ShapeEditorTest, DrawsTheDefaultShapeAsADiagonalInsideTheBorder)
{
    host.setText(kBgTop, u""); // drops both layers
    ASSERT_EQ(host.render(kWidth, kHeight), vexa::MP_OK);
    EXPECT_EQ(editor->nodeList().count, 11);
    // Background target 1, foreground target 2; both drawn onto the given context.
    EXPECT_EQ(host.log.count("createCompatibleRenderTarget"), 2);
    EXPECT_EQ(callsOn(host.log, "drawBitmap", 0).size(), 2u);
    const auto markers = callsOn(host.log, "fillEllipse", 2);
    ASSERT_EQ(markers.size(), 11u);
    // "Border %" 3.5: the plot runs from 3.5 % to 96.5 % of each side.
    EXPECT_NEAR(markers.front().args[0], 0.035f * kWidth, 1e-3f);
    EXPECT_NEAR(markers.front().args[1], 0.965f * kHeight, 1e-3f);
    EXPECT_NEAR(markers.back().args[0], 0.965f * kWidth, 1e-3f);
    EXPECT_NEAR(markers.back().args[1], 0.035f * kHeight, 1e-3f);
    EXPECT_FLOAT_EQ(markers.front().args[2], 4.0f); // "Node Size" 8: radius 4
    EXPECT_EQ(callsOn(host.log, "drawGeometry", 2).size(), 1u);
    EXPECT_EQ(callsOn(host.log, "fillGeometry", 2).size(), 1u);

    // The curve passes through the middle of the plot between nodes, in the shape colour
    // FF00A0C0, drawn over the background.
    const MP1_POINT middle = at(0.5f, 0.5f);
    const uint32_t pixel = host.pixel(static_cast<int32_t>(middle.x), static_cast<int32_t>(middle.y));
    EXPECT_EQ(pixel >> 24, 0xFFu);
    // The context stores linear values: the blue and green of the sRGB colour converted.
    EXPECT_NEAR(pixel & 0xFF, VexaDrawing_API::srgbToLinearTable[0xC0] * 255.0f, 1.0f) << std::hex << pixel;
    EXPECT_NEAR((pixel >> 8) & 0xFF, VexaDrawing_API::srgbToLinearTable[0xA0] * 255.0f, 1.0f);
    EXPECT_EQ((pixel >> 16) & 0xFF, 0u); // red
    // Far from the curve, in the top left corner, only the background: its top is FF303030.
    const uint32_t corner = host.pixel(1, 1);
    EXPECT_EQ(corner & 0xFF, (corner >> 16) & 0xFF);
}

TEST_F(ShapeEditorTest, BorderSetsThePlotsHalfExtent)
{
    const struct
    {
        float border;
        float k;
    } cases[] = {{3.5f, 0.465f}, {30.0f, 0.25f}, {25.0f, 0.25f}, {-1.0f, 0.5f}, {0.0f, 0.5f}, {NAN, 0.5f}};
    for (const auto& c : cases)
    {
        host.setFloat(kBorder, c.border);
        EXPECT_FLOAT_EQ(editor->plotHalfExtent(), c.k) << c.border;
    }
}

TEST_F(ShapeEditorTest, ClampsNodeSizeThicknessesAndInterpolation)
{
    host.setInt(kNodeSize, 2);
    EXPECT_EQ(editor->nodeSize(), 4.0f);
    host.setInt(kNodeSize, 50);
    EXPECT_EQ(editor->nodeSize(), 20.0f);
    host.setInt(kInterpolation, -1);
    EXPECT_EQ(editor->interpolation(), 0);
    host.setInt(kInterpolation, 9);
    EXPECT_EQ(editor->interpolation(), 3);

    // An unchanged value neither drops a layer nor redraws.
    host.repaints = 0;
    host.setInt(kInterpolation, 12);
    EXPECT_EQ(host.repaints, 0);
    host.setInt(kNodesThickness, 7);
    host.render(kWidth, kHeight);
    const auto outlines = host.log.named("fillEllipse");
    EXPECT_EQ(outlines.size(), 11u);
}

TEST_F(ShapeEditorTest, IgnoresShapesThatAreNotShapes)
{
    for (const std::u16string text :
         {u"(-5,0)(1,0)(0,0)(5,0)", u"(-4,0)(5,0)", u"(-5,0)(4,0)", u"", u"rubbish"})
    {
        host.repaints = 0;
        host.setText(kShape, text);
        EXPECT_EQ(editor->nodeList().count, 11);
        EXPECT_EQ(host.repaints, 0);
    }
    host.setText(kShape, u"(-5,1)(5,2)");
    EXPECT_EQ(editor->nodeList().count, 2);
    EXPECT_EQ(host.repaints, 1);
}

TEST_F(ShapeEditorTest, WithoutInterpolationDrawsStemsAndNoCurve)
{
    host.setInt(kInterpolation, 3);
    host.setBool(kBorderClip, true);
    host.render(kWidth, kHeight);
    EXPECT_EQ(host.log.count("drawGeometry"), 0);
    EXPECT_EQ(host.log.count("fillGeometry"), 0);
    const int32_t foreground = host.log.targetsMade; // the only layer made again
    const auto stems = callsOn(host.log, "drawLine", foreground);
    ASSERT_EQ(stems.size(), 11u);
    for (const DrawCall& stem : stems)
    {
        EXPECT_FLOAT_EQ(stem.args[1], kHeight / 2.0f); // from the base line
        EXPECT_EQ(stem.args[0], stem.args[2]);         // vertical
        EXPECT_EQ(stem.args[4], 2.0f);                 // shape stroke width
    }
    // The border clip is popped before stems and markers are drawn.
    const int32_t pop = lastIndex(host.log, "popAxisAlignedClip", foreground);
    EXPECT_GT(pop, firstIndex(host.log, "pushAxisAlignedClip", foreground));
    EXPECT_LT(pop, firstIndex(host.log, "drawLine", foreground));
    EXPECT_LT(pop, firstIndex(host.log, "fillEllipse", foreground));
}

TEST_F(ShapeEditorTest, ReadsColourTextsAsWcstoulWould)
{
    const struct
    {
        std::u16string text;
        uint32_t value;
    } cases[] = {
        {u"FF00A0C0", 0xFF00A0C0},
        {u"0xFF00A0C0", 0xFF00A0C0},
        {u"  ff00a0c0", 0xFF00A0C0},
        {u"#FF00A0C0", 0},
        {u"zz", 0},
        {u"1FFFFFFFF", 0xFFFFFFFF},
        {u"12g4", 0x12},
        {u"0x", 0},
        {u"-1", 0xFFFFFFFF},
        {u"+0X10", 0x10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readHexArgb(c.text), c.value) << std::string(c.text.begin(), c.text.end());

    const MP1_COLOR red = colourFromArgbText(u"80FF0000", 0);
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);
    EXPECT_NEAR(red.a, 128.0f / 255.0f, 1e-6f);
    const MP1_COLOR fallback = colourFromArgbText(u"", 0xFF303030);
    EXPECT_EQ(fallback.r, VexaDrawing_API::srgbToLinearTable[0x30]);
}

TEST_F(ShapeEditorTest, TransparentPartsAreNotDrawn)
{
    // "#..." reads as 0: transparent black, so no grid is drawn; a diagonal appears once coloured.
    host.setText(kGridArgb, u"#FF383838");
    host.render(kWidth, kHeight);
    EXPECT_EQ(callsOn(host.log, "drawLine", 1).size(), 2u); // the cross only
    host.setText(kDiagArgb, u"FFFFFFFF");
    host.render(kWidth, kHeight);
    EXPECT_EQ(callsOn(host.log, "drawLine", 1).size(), 3u);
    host.setText(kFillTopArgb, u"0");
    host.setText(kFillBottomArgb, u"0");
    host.render(kWidth, kHeight);
    EXPECT_EQ(host.log.count("fillGeometry"), 0);
    EXPECT_EQ(host.log.count("drawGeometry"), 1);
}

TEST_F(ShapeEditorTest, ItemListIsSetBackAtOnce)
{
    host.setText(kItemList, u"A,B");
    EXPECT_EQ(host.lastText(kItemList), u"Linear,Spline,Lagrange,None");
}

TEST_F(ShapeEditorTest, LayersAreMadeAgainOnlyWhenWhatTheyShowChanges)
{
    host.render(kWidth, kHeight);
    EXPECT_EQ(host.log.count("createCompatibleRenderTarget"), 0); // both kept
    host.setInt(kNodeSize, 12);
    host.render(kWidth, kHeight);
    EXPECT_EQ(host.log.count("createCompatibleRenderTarget"), 1); // the foreground only
    host.setFloat(kBaseLine, 1.0f);
    host.render(kWidth, kHeight);
    EXPECT_EQ(host.log.count("createCompatibleRenderTarget"), 2);
    // Resizing makes both again at the new size.
    host.render(120, 90);
    const auto made = host.log.named("createCompatibleRenderTarget");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].args, (std::vector<float>{120, 90}));
    EXPECT_EQ(made[1].args, (std::vector<float>{120, 90}));
}
