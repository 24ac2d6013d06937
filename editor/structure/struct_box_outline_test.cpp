// The structure box's outline (recorded segment by segment), its fill gradient, its names texts
// and the pin dots' colours.

#include "editor/structure/struct_box_outline.h"
#include "editor/structure/struct_box_style.h"

#include "sdk/colour_tables.h"
#include "sdk/testing/fake_drawing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Tessorin2;

namespace
{

// Writes each segment as text: "M x,y" (figure begin), "L x,y", "C x,y" (end point of a bezier),
// "A r cw|ccw x,y", "Z" (closed end).
class RecordingSink final : public fake_drawing::GeometrySink
{
public:
    void beginFigure(MP1_POINT p, int32_t begin) override
    {
        add("M", p);
        filled = begin == MP1_FIGURE_BEGIN_FILLED;
    }
    void addLine(MP1_POINT p) override { add("L", p); }
    void addBezier(const MP1_BEZIER_SEGMENT* b) override
    {
        add("C", b->point3);
        controls.push_back(b->point1);
        controls.push_back(b->point2);
    }
    void addArc(const MP1_ARC_SEGMENT* a) override
    {
        std::ostringstream kind;
        kind << "A" << a->size.width << (a->sweepDirection == MP1_SWEEP_DIRECTION_CLOCKWISE ? " cw" : " ccw");
        EXPECT_EQ(a->arcSize, MP1_ARC_SIZE_SMALL);
        EXPECT_EQ(a->rotationAngle, 0.0f);
        add(kind.str(), a->point);
    }
    void endFigure(int32_t end) override { segments.push_back(end == MP1_FIGURE_END_CLOSED ? "Z" : "open"); }

    std::vector<std::string> segments;
    std::vector<MP1_POINT> controls;
    bool filled = false;

private:
    void add(const std::string& what, MP1_POINT p)
    {
        std::ostringstream text;
        text << what << " " << p.x << "," << p.y;
        segments.push_back(text.str());
    }
};

StructPinRow row(uint8_t direction, bool guiPin = false)
{
    StructPinRow r;
    r.direction = direction;
    r.guiPin = guiPin;
    return r;
}

RecordingSink outlineOf(const std::vector<StructPinRow>& rows, float width, float guiHeight = 0.0f)
{
    RecordingSink sink;
    describeStructOutline(sink, outlineRows(rows, guiHeight), width);
    return sink;
}

// The box's edges lie at x = 6.5 and width - 6.5; a bump reaches out to 6.5 - sqrt(11).
const std::string kBumpX = "3.18338";

} // namespace

TEST(StructBoxOutline, AModuleWithoutPinsOrGuiPartIsAPlainTwelveHighRectangle)
{
    const RecordingSink sink = outlineOf({}, 48.0f);
    EXPECT_TRUE(sink.filled);
    EXPECT_EQ(sink.segments, (std::vector<std::string>{"M 6.5,0", "L 6.5,12", "L 41.5,12", "L 41.5,0", "Z"}));
    // A GUI part's band alone takes its own height.
    EXPECT_EQ(outlineOf({}, 48.0f, 30.0f).segments[1], "L 6.5,30");
}

TEST(StructBoxOutline, InputsBulgeOnTheLeftWithRoundedCornersOnTheRightAndOutputsMirrorThat)
{
    const RecordingSink inputs = outlineOf({row(0), row(0)}, 60.0f);
    EXPECT_EQ(inputs.segments,
              (std::vector<std::string>{"M 6.5,0",
                                        "A6 ccw " + kBumpX + ",11",  // row 0's bump
                                        "A1.2 cw " + kBumpX + ",13", // the fillet between two bumps
                                        "A6 ccw 6.5,24",             // row 1's bump ends the left edge
                                        "L 47.5,24",                 // the bottom edge, up to the corner
                                        "C 53.5,18",                 // bottom-right corner
                                        "L 53.5,6", "C 47.5,0",      // top-right corner
                                        "Z"}));
    // Corners are quarter circles of radius 6 as one bezier each, in single precision.
    ASSERT_EQ(inputs.controls.size(), 4u);
    EXPECT_EQ(inputs.controls[0].x, 53.5f - 2.6892962f);
    EXPECT_EQ(inputs.controls[1].y, 12.0f + 9.3107038f);
    EXPECT_EQ(inputs.controls[3].x, 53.5f - 2.6892962f);

    const RecordingSink outputs = outlineOf({row(1), row(1)}, 60.0f);
    EXPECT_EQ(outputs.segments,
              (std::vector<std::string>{"M 12.5,0", "C 6.5,6",   // top-left corner
                                        "L 6.5,18", "C 12.5,24", // bottom-left corner
                                        "L 53.5,24",             // the bottom edge, square into the bump
                                        "A6 ccw 56.8166,13",     // row 1's bump
                                        "A1.2 cw 56.8166,11",    // the fillet
                                        "A6 ccw 53.5,0",         // row 0's bump ends the right edge
                                        "Z"}));
    EXPECT_EQ(outputs.controls[0].x, 9.1892967f);
    EXPECT_EQ(outputs.controls[1].y, 2.6892962f);
}

TEST(StructBoxOutline, AnOutputRowBetweenInputsBreaksTheBumpChainWithAStraightStretch)
{
    const RecordingSink sink = outlineOf({row(0), row(1), row(0)}, 60.0f);
    const std::vector<std::string> left(sink.segments.begin(), sink.segments.begin() + 6);
    EXPECT_EQ(left, (std::vector<std::string>{"M 6.5,0", "A6 ccw " + kBumpX + ",11",
                                              "L 6.5,13.2", // off row 0's bump onto the straight edge
                                              "L 6.5,22.8", "L " + kBumpX + ",25", // and into row 2's bump
                                              "A6 ccw 6.5,36"}));
    // The right side has the single output bump, joined to the straight edges above and below.
    const std::vector<std::string> right(sink.segments.begin() + 6, sink.segments.end());
    EXPECT_EQ(right,
              (std::vector<std::string>{"L 47.5,36", "C 53.5,30", "L 53.5,25.2", "L 56.8166,23",
                                        "A6 ccw 56.8166,13", "L 53.5,10.8", "L 53.5,6", "C 47.5,0", "Z"}));
}

TEST(StructBoxOutline, AGuiPartAddsABandBelowThePinRows)
{
    const RecordingSink sink = outlineOf({row(0)}, 60.0f, 34.0f);
    EXPECT_EQ(sink.segments,
              (std::vector<std::string>{"M 6.5,0", "A6 ccw " + kBumpX + ",11", "L 6.5,13.2", "L 6.5,46",
                                        "L 53.5,46", "L 53.5,6", "C 47.5,0", "Z"}));
    EXPECT_EQ(outlineRows({row(0)}, 0.0f).size(), 1u) << "no band without a GUI part";
}

TEST(StructBoxOutline, NamesGoOnTheirSideOneLinePerRow)
{
    std::vector<StructPinRow> rows{row(0), row(1), row(0)};
    rows[0].name = "In";
    rows[1].name = "Out";
    rows[2].name = "Gain";
    const StructNames names = structNames(rows);
    EXPECT_EQ(names.inputs, "In\n\nGain");
    EXPECT_EQ(names.outputs, "\nOut\n");
    EXPECT_TRUE(structNames({}).inputs.empty());
}

TEST(StructBoxStyle, TheFillShadesEachRowAndStepsWhereGuiPinsBegin)
{
    const auto colour = [](uint8_t v) { return VexaDrawing_API::srgbToLinearTable[v]; };
    // Rows: other, GUI, GUI in a box 48 high (a 12-high GUI band below).
    const auto stops = StructFillStops({row(0), row(0, true), row(1, true)}, 48.0f);
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0].position, 0.0f);
    EXPECT_FLOAT_EQ(stops[0].color.r, colour(239));
    // The step at row 1 (u = 12 / 48): the grey shade at u, then the blue shade at u.
    EXPECT_EQ(stops[1].position, 0.25f);
    EXPECT_FLOAT_EQ(stops[1].color.b, colour(239) + (colour(204) - colour(239)) * 0.25f);
    EXPECT_EQ(stops[2].position, 0.25f);
    EXPECT_FLOAT_EQ(stops[2].color.b, colour(242) + (colour(204) - colour(242)) * 0.25f);
    EXPECT_EQ(stops[3].position, 1.0f);
    EXPECT_FLOAT_EQ(stops[3].color.r, colour(177));

    const auto plain = StructFillStops({}, 12.0f);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_FLOAT_EQ(plain[1].color.g, colour(204));
    EXPECT_EQ(StructFillStops({row(0)}, 0.0f).size(), 2u) << "a flat box divides by nothing";
}

TEST(StructBoxStyle, DatatypeColoursComeFromTheTableAndUnknownCodesAreGrey)
{
    const auto linear = [](uint8_t v) { return VexaDrawing_API::srgbToLinearTable[v]; };
    EXPECT_EQ(StructDatatypeColour(5).b, 1.0f); // volts: blue
    EXPECT_EQ(StructDatatypeColour(5).r, 0.0f);
    EXPECT_FLOAT_EQ(StructDatatypeColour(8).g, linear(128)); // int: orange
    EXPECT_EQ(StructDatatypeColour(7).r, 0.0f);
    EXPECT_EQ(StructDatatypeColour(11).g, 1.0f);
    for (const int32_t code : {12, 127, -1, -128})
    {
        const MP1_COLOR c = StructDatatypeColour(code);
        EXPECT_FLOAT_EQ(c.r, linear(128)) << code;
        EXPECT_FLOAT_EQ(c.b, linear(128)) << code;
    }
}
