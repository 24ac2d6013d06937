#pragma once
// The background of a view in structure mode: a mid grey with, when drawn at more than half size,
// a grid of lighter lines every 12 units (every fifth line twice as wide) that the module boxes
// line up with. [UI thread]

#include "sdk/drawing_api.h"

namespace Tessorin2
{

// Clears the context and draws the grid over `bounds` (the view's), within the current clip.
void DrawStructureBackground(VexaDrawing_API::IMpDeviceContext* context, const MP1_RECT& bounds);

} // namespace Tessorin2
