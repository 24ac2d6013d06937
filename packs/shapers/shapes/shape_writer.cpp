/*
 * Builds a shape text node by node into one reserved u16string as "(x,y)" pairs. Each y is printed
 * with six significant digits. Each x is printed the same way, unless rounding would merge two x
 * values that rise; in that case every x takes std::to_chars' shortest round-trip form.
 */
#include "packs/shapers/shapes/shape_writer.h"

#include <charconv>

namespace
{
// "(" + two numbers of at most 14 characters ("-1.1754944e-38" in the exact form) + "," + ")".
constexpr size_t kLongestNode = 3 + 2 * 14;
} // namespace

ShapeWriter::ShapeWriter()
{
    text_.reserve(kMaxShapeNodes * kLongestNode);
}

const std::u16string& ShapeWriter::write(const ShapeNode* nodes, int32_t count)
{
    text_.clear();
    // The check covers the whole list before any text is written, because the exact form applies
    // to every x or to none.
    const bool exactX = roundingMergesX(nodes, count);
    for (int32_t i = 0; i < count; ++i)
    {
        text_ += u'(';
        appendNumber(nodes[i].x, exactX);
        text_ += u',';
        appendNumber(nodes[i].y);
        text_ += u')';
    }
    return text_;
}

bool ShapeWriter::roundingMergesX(const ShapeNode* nodes, int32_t count)
{
    double previous = 0.0;
    for (int32_t i = 0; i < count; ++i)
    {
        char digits[32];
        const auto printed = std::to_chars(digits, digits + sizeof digits, static_cast<double>(nodes[i].x),
                                           std::chars_format::general, 6);
        double rounded = 0.0;
        // The six-digit text is read back as a double, which is what a parser of the text would
        // see.
        std::from_chars(digits, printed.ptr, rounded);
        // Only a merge of values that really rose counts: 0.1234561 and 0.1234564 both print as
        // 0.123456. X values that already fail to rise are printed unchanged.
        if (i > 0 && rounded <= previous && nodes[i].x > nodes[i - 1].x)
            return true;
        previous = rounded;
    }
    return false;
}

void ShapeWriter::appendNumber(float value, bool exact)
{
    char digits[32];
    // The shortest form that reads back as the same float.
    const auto result = exact ? std::to_chars(digits, digits + sizeof digits, value)
                              : std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                              std::chars_format::general, 6);
    for (const char* c = digits; c != result.ptr; ++c)
        text_ += static_cast<char16_t>(*c);
}
