#pragma once
// The outline of a structure-mode module box: a rounded box whose left edge bulges into a bump at
// every input row and whose right edge bulges at every output row, with the GUI part's band (the
// "GFX" row) at the bottom. Also the two names texts drawn inside the box. [UI thread]

#include "editor/structure/struct_pin_rows.h"
#include "sdk/drawing_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tessorin2
{

// A band of the outline: a pin row (12 high) or the GFX band.
struct OutlineRow
{
    int32_t direction = 0; // 0 input, kGfxRow for the GFX band, any other value an output
    float height = kPinRowHeight;
};
inline constexpr int32_t kGfxRow = -1;

// The bands for `rows` and a GUI part `guiHeight` high (its margins included; 0 without one).
// A box without rows is never flat: with no GUI part its GFX band is 12 high.
std::vector<OutlineRow> outlineRows(const std::vector<StructPinRow>& rows, float guiHeight);

// Describes the outline of a box `width` wide into `sink` as one closed, filled figure, in box
// coordinates (origin at the box's top-left). The sink is not closed here. `bands` must not be
// empty.
void describeStructOutline(VexaDrawing_API::IMpGeometrySink& sink, const std::vector<OutlineRow>& bands,
                           float width);

// The names drawn in the box: one line per row, the name on its side's text and an empty line on
// the other's.
struct StructNames
{
    std::string inputs;
    std::string outputs;
};
StructNames structNames(const std::vector<StructPinRow>& rows);

} // namespace Tessorin2
