#pragma once
// The frame's rectangle rules: how a dirty rectangle in DIPs becomes pixels, how a new dirty
// rectangle joins the waiting list, and how a paint's update region is clipped and merged.

#include "hosting/window_types.h"

#include "sdk/drawing_api.h"

#include <vector>

namespace VexaGuiHosting
{

// The pixel rectangle of a dirty rectangle whose corners are already mapped to pixels:
// (x1, y1, x2 + 1, y2 + 1), each coordinate truncated toward zero before the + 1 (so a rectangle
// touching a pixel covers it). Non-finite or out-of-range corners are clamped to the int32 range.
PixelRect dirtyPixelRect(MP1_POINT topLeft, MP1_POINT bottomRight);

// Adds `rect` to `list`: the first entry whose union U with it is no larger than the two areas
// together becomes U; otherwise `rect` is appended.
void addDirtyRect(std::vector<PixelRect>& list, const PixelRect& rect);

// A paint's rectangles: each clipped to `client`, empty ones dropped; then, for each entry in
// order, every later entry whose union with it is no larger than the two areas together is merged
// into it and removed.
std::vector<PixelRect> paintRectangles(const std::vector<PixelRect>& region, const PixelRect& client);

} // namespace VexaGuiHosting
