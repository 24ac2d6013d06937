/*
 * Prints node lists into one buffer that is reserved once and reused by every write, returning a
 * reference to it. Each number goes through std::to_chars in general format with 6 significant
 * digits. Its ASCII characters are then widened to char16_t one at a time.
 */
#include "shape_writer.h"

#include <charconv>

namespace
{
// "(" + two numbers of at most 13 characters ("-1.17549e-38") + "," + ")".
constexpr size_t kLongestNode = 3 + 2 * 13;
} // namespace

ShapeWriter::ShapeWriter()
{
    text_.reserve(kMaxShapeNodes * kLongestNode);
}

const std::u16string& ShapeWriter::write(const ShapeNode* nodes, int32_t count)
{
    // clear() keeps the reserved capacity.
    text_.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        text_ += u'(';
        appendNumber(nodes[i].x);
        text_ += u',';
        appendNumber(nodes[i].y);
        text_ += u')';
    }
    return text_;
}

void ShapeWriter::appendNumber(float value)
{
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                      std::chars_format::general, 6);
    for (const char* c = digits; c != result.ptr; ++c)
        text_ += static_cast<char16_t>(*c);
}
