#pragma once
// The pin rows of a structure-mode module box: read from a layout entry's "Pins", their hit test
// and the box width they need. Row i occupies the band from top + 12 i to top + 12 (i + 1); inputs
// sit on the left edge, every other direction on the right. [UI thread]

#include "sdk/drawing_api.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tessorin2
{

inline constexpr float kPinRowHeight = 12.0f;

struct StructPinRow
{
    int32_t index = 0;     // position after reordering: the pin number of lines and pin queries
    uint8_t direction = 0; // 0 input, 1 output
    uint8_t datatype = 0;
    std::string name;
    bool guiPin = false;
    int32_t pinId = 0;
};

// The rows of a layout entry: entries with "Direction" and "Datatype", copies by "AutoCopy", then
// the reordering of "TS Slider" (row 12 to 6) and "TS List Entry" (row 8 to 6), then numbering.
std::vector<StructPinRow> readStructPinRows(const Json::Value& entry, const std::string& moduleId);

// What a point in the box hits: a pin dot (within 12 of it, the nearest; ties go to the later
// row) before a label (the row's band, up to 40 wide inward from the dot).
struct PinRowHit
{
    int32_t pin = -1; // -1: nothing
    bool onLabel = false;
};
PinRowHit hitPinRow(const std::vector<StructPinRow>& rows, const MP1_RECT& box, MP1_POINT point);

// The box width for the widest pin name and the GUI part's width (0 without one): the larger,
// rounded up to a whole number and then to a multiple of 12.
float structBoxWidth(float widestName, float guiWidth);

} // namespace Tessorin2
