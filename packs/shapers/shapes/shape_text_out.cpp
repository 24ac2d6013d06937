#include "packs/shapers/shapes/shape_text_out.h"

#include <cmath>
#include <string>

ShapeTextOut::ShapeTextOut()
{
    // The writer's own buffer already has the room; the pin's value takes the same capacity.
    const std::u16string& longest = writer_.write(nullptr, 0);
    const std::u16string room(longest.capacity(), u' ');
    pin_.assignRaw(static_cast<int32_t>(room.size() * 2), room.data());
    pin_.assignRaw(0, nullptr);
}

bool ShapeTextOut::keepXRising(ShapeNode* nodes, int32_t count)
{
    if (count < 2)
        return true;
    nodes[0].x = -5.0f;
    nodes[count - 1].x = 5.0f;
    for (int32_t i = 1; i + 1 < count; ++i)
        if (!(nodes[i].x > nodes[i - 1].x))
            nodes[i].x = std::nextafter(nodes[i - 1].x, 5.0f);
    // Nodes merged with the last x step down from it.
    for (int32_t i = count - 2; i > 0; --i)
        if (!(nodes[i].x < nodes[i + 1].x))
            nodes[i].x = std::nextafter(nodes[i + 1].x, -5.0f);
    for (int32_t i = 1; i < count; ++i)
        if (!(nodes[i].x > nodes[i - 1].x))
            return false;
    return true;
}

void ShapeTextOut::send(ShapeNode* nodes, int32_t count)
{
    if (!keepXRising(nodes, count))
        return;
    const std::u16string& text = writer_.write(nodes, count);
    if (text != pin_.getValue())
        pin_.setValue(text);
}
