#include "shape_text_out.h"

#include <string>

ShapeTextOut::ShapeTextOut()
{
    // The writer's own buffer already has the room; the pin's value takes the same capacity.
    const std::u16string& longest = writer_.write(nullptr, 0);
    const std::u16string room(longest.capacity(), u' ');
    pin_.assignRaw(static_cast<int32_t>(room.size() * 2), room.data());
    pin_.assignRaw(0, nullptr);
}

void ShapeTextOut::send(const ShapeNode* nodes, int32_t count)
{
    const std::u16string& text = writer_.write(nodes, count);
    if (text != pin_.getValue())
        pin_.setValue(text);
}
