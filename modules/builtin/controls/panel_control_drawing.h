#pragma once
// Drawing shared by the built-in panel controls: their colours on the editor's grey panel, and
// text drawn centred in a rectangle, clipped to it. [UI thread]

#include "sdk/drawing_holders.h"

#include <cstdint>
#include <string_view>

namespace panel_controls
{

// sRGB levels of the controls' parts.
struct Srgb
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
};
inline constexpr Srgb kTextColour{25, 25, 25};
inline constexpr Srgb kTrackColour{95, 95, 95};
inline constexpr Srgb kFillColour{52, 120, 196};
inline constexpr Srgb kHandleColour{240, 240, 240};
inline constexpr Srgb kOutlineColour{60, 60, 60};
inline constexpr Srgb kFieldColour{250, 250, 250};
inline constexpr Srgb kFrameColour{150, 150, 150};

inline constexpr float kTextSize = 11.0f;
inline constexpr const char* kFontFamily = "Arial";

VexaDrawing_API::ApiHandle<VexaDrawing_API::IMpSolidColorBrush> brush(VexaDrawing_API::ContextHandle& g,
                                                                      Srgb colour);

// `text` (UTF-8) in `rect`, centred both ways (or from the left edge), clipped; nothing when the
// format cannot be made.
void drawText(VexaDrawing_API::ContextHandle& g, std::string_view text, const MP1_RECT& rect, Srgb colour,
              bool centred = true, int32_t weight = 400);

} // namespace panel_controls
