#pragma once
// The geometry and colours of the editor's cable views, free of any drawing object so that the
// views and their tests share one rule: the smooth curve through a line's points, where a line's
// arrow sits, the arrow head, the sag of a patch cable, the datatype colours, and the hover rule of
// a patch cable. [UI thread]

#include "sdk/drawing_api.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Tessorin2
{

// Kinds of cable view.
inline constexpr int32_t kPatchCableKind = 0;
inline constexpr int32_t kStructureLineKind = 1;

// The bezier points of the smooth curve through `points` (at least two; fewer give a copy):
// 3N - 2 points, point 3i being points[i]. A curve running left to right leaves its first point
// and enters its last point horizontally.
std::vector<MP1_POINT> CurveControlPoints(const std::vector<MP1_POINT>& points);

// The point at `t` of one cubic bezier segment.
MP1_POINT CubicPoint(const MP1_POINT* segment, float t);

struct CableArrow
{
    MP1_POINT point;
    MP1_POINT direction; // unit vector towards the to end; (0, 0) when the line has no length there
};

// The arrow of a curve given by its bezier points (3s + 1 of them for s segments, s >= 1): at the
// junction that starts segment s/2 for an even s, else half way along segment s/2.
CableArrow CurveArrow(const std::vector<MP1_POINT>& bezier);
// The arrow of a straight line through `points` (from, nodes, to; at least two): the middle of
// the segment k..k+1 with k = ((n + 1) / 2) / 2.
CableArrow StraightArrow(const std::vector<MP1_POINT>& points);

inline constexpr float kArrowLength = 8.0f;
inline constexpr float kArrowWidth = 4.0f;
// The three points of an arrow head whose tip is `tip`, with `back` the unit vector pointing back
// along the line (the negated arrow direction): one base corner, the tip, the other base corner.
void ArrowHeadPoints(MP1_POINT tip, MP1_POINT back, MP1_POINT out[3]);

// A patch cable at rest is one cubic bezier from `from` to `to` that sags 20 units below its ends:
// out = from, (from.x, from.y + 20), (to.x, to.y + 20), to.
void PatchCableSag(MP1_POINT from, MP1_POINT to, MP1_POINT out[4]);

// The colour of a datatype code as 8-bit sRGB; codes outside the table take the last entry
// (white), so no code reads past it.
struct SrgbColour
{
    uint8_t r, g, b;
};
SrgbColour DatatypeColour(int32_t datatype);

// A structure line's colour: orange while an end is dragged; red for highlight bit 0, green for
// bit 1 (both opaque); otherwise the datatype colour, its linear components scaled by 0.8 for MIDI
// (code 2) and 0.5 for every other code, at opacity 0.9. Linear values.
MP1_COLOR LineColour(int32_t datatype, int32_t highlightFlags, bool endDragged);

// The hover rule of a patch cable. `strokeContains(width, point)` answers whether the cable's
// stroke of that width contains the point.
inline constexpr float kPatchCableBaseOpacity = 0.7f;
struct PatchCableHover
{
    bool hit;
    float opacity;
};
PatchCableHover PatchCableHoverAt(const MP1_RECT& bounds, MP1_POINT from, MP1_POINT to, MP1_POINT point,
                                  const std::function<bool(float, MP1_POINT)>& strokeContains);

// A dragged end is dropped on release once the two ends differ by at least 6 units in x or in y;
// nearer, the release keeps the cable on the pointer.
bool DropsOnRelease(MP1_POINT from, MP1_POINT to);

// A right press on a patch cable is taken only within 10 units of one of its ends.
bool NearCableEnd(MP1_POINT from, MP1_POINT to, MP1_POINT point);

} // namespace Tessorin2
