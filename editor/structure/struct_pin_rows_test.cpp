#include "editor/structure/struct_pin_rows.h"

#include "editor/layout/layout_document.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Tessorin2;

namespace
{

std::vector<StructPinRow> rowsOf(const std::string& pins, const std::string& moduleId = "Test")
{
    const auto entry = parseLayoutDocument(R"({"Pins":)" + pins + "}");
    return readStructPinRows(*entry, moduleId);
}

std::string numberedPins(int32_t count)
{
    std::string pins = "[";
    for (int32_t i = 0; i < count; ++i)
        pins += std::string(i == 0 ? "" : ",") + R"({"Direction":0,"Datatype":6,"Name":"p)" +
                std::to_string(i) + R"("})";
    return pins + "]";
}

} // namespace

TEST(StructPinRows, EntriesGiveRowsWithRunningIdsAndAutoCopies)
{
    const auto rows = rowsOf(R"([
        {"Direction":0,"Datatype":5,"Name":"In"},
        {"Id":4,"Direction":1,"Datatype":10,"Name":"Out","GuiPin":true},
        {"Name":"no direction"},
        {"AutoCopy":4,"Name":"Out copy"},
        {"AutoCopy":0},
        {"AutoCopy":99,"Name":"matches nothing"},
        {"Direction":0,"Datatype":1,"GuiPin":[]}])");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].name, "In");
    EXPECT_EQ(rows[0].pinId, 0);
    EXPECT_EQ(rows[0].datatype, 5);
    EXPECT_FALSE(rows[0].guiPin);
    EXPECT_EQ(rows[1].pinId, 4);
    EXPECT_EQ(rows[1].direction, 1);
    EXPECT_TRUE(rows[1].guiPin);
    // A copy keeps the copied row's id and flags; a "Name" replaces its name.
    EXPECT_EQ(rows[2].name, "Out copy");
    EXPECT_EQ(rows[2].pinId, 4);
    EXPECT_TRUE(rows[2].guiPin);
    EXPECT_EQ(rows[3].name, "In");
    // Entries that add no row still advance the running id: 4, then 5 to 9.
    EXPECT_EQ(rows[4].pinId, 9);
    EXPECT_FALSE(rows[4].guiPin); // an empty array is no GUI pin
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].index, static_cast<int32_t>(i));
    EXPECT_TRUE(rowsOf("null").empty());
    EXPECT_TRUE(rowsOf(R"("not a list")").empty());
}

TEST(StructPinRows, TwoBuiltInModulesMoveARowUpToTheSeventhPlace)
{
    const auto slider = rowsOf(numberedPins(14), "TS Slider");
    ASSERT_EQ(slider.size(), 14u);
    EXPECT_EQ(slider[6].name, "p12");
    EXPECT_EQ(slider[6].index, 6);
    EXPECT_EQ(slider[7].name, "p6"); // the rows between shift down by one
    EXPECT_EQ(slider[12].name, "p11");
    EXPECT_EQ(slider[13].name, "p13");

    const auto list = rowsOf(numberedPins(9), "TS List Entry");
    EXPECT_EQ(list[6].name, "p8");
    EXPECT_EQ(list[8].name, "p7");

    // Too few rows: nothing moves.
    const auto shortSlider = rowsOf(numberedPins(12), "TS Slider");
    EXPECT_EQ(shortSlider[6].name, "p6");
    EXPECT_EQ(rowsOf(numberedPins(14), "Other")[6].name, "p6");
}

TEST(StructPinRows, APinDotIsPreferredToALabel)
{
    // Row 0 an input, row 1 an output, row 2 an input; a box 100 wide at (10, 20).
    const auto rows =
        rowsOf(R"([{"Direction":0,"Datatype":6,"Name":"a"},{"Direction":1,"Datatype":6,"Name":"b"},
                                 {"Direction":0,"Datatype":6,"Name":"c"}])");
    const MP1_RECT box{10.0f, 20.0f, 110.0f, 56.0f};
    const struct
    {
        MP1_POINT point;
        int32_t pin;
        bool onLabel;
    } cases[] = {
        {{16.0f, 25.5f}, 0, false},  // row 0's dot
        {{104.0f, 37.5f}, 1, false}, // row 1's dot on the right
        {{16.0f, 38.5f}, 2, false},  // within 12 of row 2's dot, though on row 1's band
        {{30.0f, 26.0f}, 0, true},   // row 0's label, beyond every dot
        {{90.0f, 38.0f}, 1, true},   // row 1's label reaches 40 inward from the right dot
        {{60.0f, 38.0f}, -1, false}, // the middle of the box: nothing
        {{30.0f, 60.0f}, -1, false}, // below the rows
    };
    for (const auto& c : cases)
    {
        const PinRowHit hit = hitPinRow(rows, box, c.point);
        EXPECT_EQ(hit.pin, c.pin) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(hit.onLabel, c.onLabel) << c.point.x << ", " << c.point.y;
    }
    EXPECT_EQ(hitPinRow({}, box, {16.0f, 25.5f}).pin, -1);

    // On row 0's label and within 12 of row 1's dot: the dot answers.
    const auto inputs =
        rowsOf(R"([{"Direction":0,"Datatype":6,"Name":"a"},{"Direction":0,"Datatype":6,"Name":"b"}])");
    const PinRowHit hit = hitPinRow(inputs, box, {20.0f, 31.9f});
    EXPECT_EQ(hit.pin, 1);
    EXPECT_FALSE(hit.onLabel);
}

TEST(StructPinRows, TheBoxWidthIsAMultipleOfTwelve)
{
    EXPECT_EQ(structBoxWidth(50.0f, 0.0f), 72.0f);    // (72 + 11) div 12 x 12
    EXPECT_EQ(structBoxWidth(50.5f, 0.0f), 84.0f);    // 72.5 rounds up to 73 first
    EXPECT_EQ(structBoxWidth(10.0f, 100.0f), 108.0f); // the GUI part is wider
    EXPECT_EQ(structBoxWidth(0.0f, 0.0f), 24.0f);     // the text margins alone
    // Widths no int32_t holds are clamped, never converted unchecked.
    EXPECT_EQ(structBoxWidth(10.0f, std::numeric_limits<float>::infinity()), 2147483652.0f);
    EXPECT_EQ(structBoxWidth(10.0f, 1e30f), 2147483652.0f);
    EXPECT_EQ(structBoxWidth(10.0f, std::numeric_limits<float>::quiet_NaN()), 36.0f);
    EXPECT_EQ(structBoxWidth(-1e30f, -1e30f), 0.0f);
}

TEST(StructPinRows, PinsAfterOneNumberedAtTheTopOfTheRangeKeepItsNumber)
{
    const auto rows = rowsOf(R"([
        {"Id":2147483647,"Direction":0,"Datatype":5,"Name":"last"},
        {"Direction":0,"Datatype":5,"Name":"after"}])");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pinId, 2147483647);
    EXPECT_EQ(rows[1].pinId, 2147483647);
}
