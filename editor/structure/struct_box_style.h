#pragma once
// How a structure-mode module box is painted: the pin dots' datatype colours, the fill (a gradient
// that follows the rows, flat when zoomed out or muted), and the text formats shared by every box
// drawn through one drawing factory. [UI thread]

#include "editor/structure/struct_pin_rows.h"
#include "sdk/drawing_api.h"
#include "sdk/drawing_holders.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tessorin2
{

// A pin dot's colour for a datatype code, linear light. The table has 12 entries (codes 0 to 11);
// every other code, negative ones included, is drawn grey rather than read past the table.
MP1_COLOR StructDatatypeColour(int32_t datatype);

// Zoom levels (the transform's horizontal scale) at which a box is drawn more simply.
inline constexpr float kFlatFillBelowZoom = 0.3f;    // below: a flat light grey fill
inline constexpr float kRectangleOnlyAtZoom = 0.25f; // at or below: the layout rectangle only
inline constexpr float kDetailAboveZoom = 0.5f;      // above: pin dots and texts

// The stops of the box's vertical fill gradient over `boxHeight`: each row shades from its kind's
// top colour to its bottom colour (GUI pins bluish, other pins grey), with a hard step where the
// kind changes from one row to the next.
std::vector<MP1_GRADIENT_STOP> StructFillStops(const std::vector<StructPinRow>& rows, float boxHeight);

// The text formats of every box drawn through one factory: pin names left and right aligned
// (Verdana 10, 12 between lines) and the title centred (Arial 12).
struct StructTextFormats
{
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat> namesLeft;
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat> namesRight;
    VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat> title;
};

inline constexpr int32_t kStructFontSize = 10;

// The formats of `factory`, made on first use and shared while any holder keeps them: a factory
// is known only by its address, which a later factory may reuse, so formats do not outlive the
// views that hold them. Null without a factory. [UI thread, process-wide without lock]
std::shared_ptr<StructTextFormats> SharedStructTextFormats(VexaDrawing_API::IMpFactory* factory);

// A title format made afresh (Arial 12), for measuring before anything is drawn.
VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpTextFormat>
MakeStructTitleFormat(VexaDrawing_API::IMpFactory* factory);

// The measured width of `text` in `format`; 0 without a format.
float MeasureTextWidth(VexaDrawing_API::IMpTextFormat* format, const std::string& text);

} // namespace Tessorin2
