/*
 * Builds a module's pin rows from its layout entry, hit-tests a point against the rows' dots and
 * labels, and sizes the box. readStructPinRows must run first because it gives each row the index
 * that hitPinRow reports. Row positions run 12 units per row down from the box top.
 */
#include "editor/structure/struct_pin_rows.h"

#include "editor/layout/layout_document.h"

#include "engine/util/float_to_int.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tessorin2
{

namespace
{

// Moves the row at `from` to `to` (from > to), the rows between shifting down by one.
void moveRow(std::vector<StructPinRow>& rows, size_t from, size_t to)
{
    // Does nothing when the module has too few rows. For example, moveRow(rows, 12, 6) puts row 12
    // at position 6 and shifts the old rows 6 to 11 down to 7 to 12.
    if (from < rows.size())
        std::rotate(rows.begin() + static_cast<std::ptrdiff_t>(to),
                    rows.begin() + static_cast<std::ptrdiff_t>(from),
                    rows.begin() + static_cast<std::ptrdiff_t>(from) + 1);
}

} // namespace

std::vector<StructPinRow> readStructPinRows(const Json::Value& entry, const std::string& moduleId)
{
    std::vector<StructPinRow> rows;
    // A running pin number: an explicit Id resets it, and every entry then advances it, even one
    // that yields no row.
    int32_t id = 0;
    for (const Json::Value& pin : layoutArray(entry, "Pins"))
    {
        if (!layoutMember(pin, "Id").isNull())
            id = layoutInt(pin, "Id");
        if (layoutHas(pin, "Direction") && layoutHas(pin, "Datatype"))
        {
            StructPinRow row;
            // Values wider than a byte are reduced modulo 256.
            row.direction = static_cast<uint8_t>(layoutInt(pin, "Direction"));
            row.datatype = static_cast<uint8_t>(layoutInt(pin, "Datatype"));
            row.name = layoutText(pin, "Name");
            row.guiPin = layoutHas(pin, "GuiPin");
            row.pinId = id;
            rows.push_back(std::move(row));
        }
        else if (!layoutMember(pin, "AutoCopy").isNull())
        {
            const int32_t source = layoutInt(pin, "AutoCopy");
            const auto it = std::find_if(rows.begin(), rows.end(),
                                         [source](const StructPinRow& row) { return row.pinId == source; });
            if (it != rows.end())
            {
                // The copy keeps the source row's direction, datatype, GUI flag and pin id, and
                // takes a new name only when one is given. A source not among the rows read so far
                // adds nothing.
                StructPinRow copy = *it;
                if (!layoutMember(pin, "Name").isNull())
                    copy.name = layoutText(pin, "Name");
                rows.push_back(std::move(copy));
            }
        }
        // A document may number a pin at the top of the range: the pins after it keep that number.
        if (id < std::numeric_limits<int32_t>::max())
            ++id;
    }
    if (moduleId == "TS Slider")
        moveRow(rows, 12, 6);
    else if (moduleId == "TS List Entry")
        moveRow(rows, 8, 6);
    // Rows are numbered after the reordering, so index is the displayed position.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].index = static_cast<int32_t>(i);
    return rows;
}

PinRowHit hitPinRow(const std::vector<StructPinRow>& rows, const MP1_RECT& box, MP1_POINT point)
{
    const float l = box.left + 6.0f;
    const float r = box.right - 6.0f;
    const float labelWidth = std::min(r - l, 40.0f);
    // Dots sit 6 in from the box's sides, with their centres 5.5 below each band's top.
    float centreY = box.top + 5.5f;
    float bandTop = box.top;
    float best = std::numeric_limits<float>::max();
    int32_t dot = -1;
    int32_t label = -1;
    for (const StructPinRow& row : rows)
    {
        const bool input = row.direction == 0;
        const float dotX = input ? l : r;
        const float dx = point.x - dotX;
        const float dy = point.y - centreY;
        const float d = dx * dx + dy * dy;
        // Distances are compared squared, so under 144 means within 12 units.
        if (d <= best && d < 144.0f)
        {
            dot = row.index;
            best = d;
        }
        const float labelLeft = input ? l : r - labelWidth;
        if (point.x >= labelLeft && point.x < labelLeft + labelWidth && point.y >= bandTop &&
            point.y < bandTop + kPinRowHeight)
            label = row.index;
        centreY += kPinRowHeight;
        bandTop += kPinRowHeight;
    }
    if (dot >= 0)
        return {dot, false};
    if (label >= 0)
        return {label, true};
    return {};
}

float structBoxWidth(float widestName, float guiWidth)
{
    // Clamped: a GUI part may ask for any width, infinities included; one that asks for NaN gets
    // the width of the names.
    const float width = std::max(widestName + 22.0f, guiWidth);
    // Negative widths clamp to 0, and int64 keeps the + 11 from overflowing. For example, a
    // 30-wide name gives 52, which rounds up to 60.
    const int64_t whole = std::max(truncToInt32(std::ceil(width)), 0);
    return static_cast<float>((whole + 11) / 12 * 12);
}

} // namespace Tessorin2
