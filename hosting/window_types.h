#pragma once
// Plain records shared by the drawing frame and its window backends: pixel rectangles, pointer
// events and modifier keys. Pixels are the window's own (device) pixels, origin top-left.

#include <cstdint>

namespace VexaGuiHosting
{

struct PixelPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// Right and bottom are exclusive.
struct PixelRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // Computed in 64 bits and clamped: an open rectangle (from the lowest to the highest
    // coordinate) is as wide as an int32_t can say.
    int32_t width() const { return span(left, right); }
    int32_t height() const { return span(top, bottom); }
    bool empty() const { return width() <= 0 || height() <= 0; }
    // 64-bit, so rectangles of any size compare without overflow.
    int64_t area() const { return int64_t{width()} * int64_t{height()}; }
    bool operator==(const PixelRect&) const = default;

private:
    static int32_t span(int32_t from, int32_t to)
    {
        const int64_t length = int64_t{to} - from;
        return length > INT32_MAX ? INT32_MAX : length < INT32_MIN ? INT32_MIN : static_cast<int32_t>(length);
    }
};

// The smallest rectangle holding both.
inline PixelRect unite(const PixelRect& a, const PixelRect& b)
{
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
            a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Modifier-key bits (getModifierKeyState and PointerEvent::modifiers).
inline constexpr int32_t kModifierShift = 0x1;
inline constexpr int32_t kModifierControl = 0x2;
inline constexpr int32_t kModifierAlt = 0x4;

enum class PointerAction
{
    Move,
    Press,
    Release
};

enum class PointerButton
{
    NoButton, // moves
    Left,
    Right,
    Middle
};

struct PointerEvent
{
    PointerAction action = PointerAction::Move;
    PointerButton button = PointerButton::NoButton;
    PixelPoint position;   // in the window's client pixels
    int32_t modifiers = 0; // kModifier* bits held when the event happened
};

} // namespace VexaGuiHosting
