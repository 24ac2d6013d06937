#include "packs/shapers/shapes/shape_string.h"

#include "engine/util/c_numbers.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
bool isCSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Reads a field as strtof reads its UTF-8 form in the "C" locale; a field without a number reads as 0.
float readNumber(std::u16string_view field)
{
    size_t begin = 0;
    while (begin < field.size() && isCSpace(field[begin]))
        ++begin;
    field.remove_prefix(begin);
    // No number continues past a character outside ASCII (or a zero), so the UTF-8 form can end there.
    size_t length = 0;
    while (length < field.size() && field[length] != 0 && field[length] < 0x80)
        ++length;

    char shortField[128];
    std::string longField; // only for absurdly long digit runs
    char* bytes = shortField;
    if (length >= sizeof shortField)
    {
        longField.resize(length);
        bytes = longField.data();
    }
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(field[i]);
    bytes[length] = 0;
    return c_numbers::toFloat(bytes);
}

// Checks a node read from the text and stores it mapped into the caller's ranges; false when the
// text cannot be a shape.
struct NodeStore
{
    float xmin, sx, ymin, sy;
    ShapeNodes& nodes;
    int32_t count = 0;
    float previousX = -6.0f;

    bool add(float x, float y)
    {
        if (!std::isfinite(x) || !std::isfinite(y))
            return false;
        if (count == 0 && x != -5.0f)
            return false;
        if (x < -5.0f || x > 5.0f || x <= previousX)
            return false;
        const float term = y < -5.0f ? 0.0f : (y > 5.0f ? 10.0f : y + 5.0f);
        nodes[count].x = (x + 5.0f) * sx + xmin;
        nodes[count].y = term * sy + ymin;
        ++count;
        previousX = x;
        return true;
    }
    int32_t result() const { return count >= 2 && previousX == 5.0f ? count : 0; }
};
} // namespace

int32_t parseShapeNodes(std::u16string_view text, float xmin, float xmax, float ymin, float ymax,
                        ShapeNodes& nodes)
{
    if (text.empty())
        return 0;

    NodeStore store{xmin, (xmax - xmin) * 0.1f, ymin, (ymax - ymin) * 0.1f, nodes};
    constexpr auto npos = std::u16string_view::npos;
    std::u16string_view rest = text;
    for (;;)
    {
        const size_t open = rest.find(u'(');
        const size_t comma = rest.find(u',');
        const size_t close = rest.find(u')');
#ifdef TS_OLDER_SHAPER_PACK
        // The older reading takes a node from whatever the text holds: text before "(" is skipped,
        // a missing "(" or "," starts the field at the text's start, and each field runs to its
        // closing character or to the end.
        if (close == 0 || close == npos)
            return 0;
        const size_t xStart = open == npos ? 0 : open + 1;
        const size_t yStart = comma == npos ? 0 : comma + 1;
        const size_t xEnd = std::min(rest.find(u',', xStart), rest.size());
        const size_t yEnd = std::min(rest.find(u')', yStart), rest.size());
        if (!store.add(readNumber(rest.substr(xStart, xEnd - xStart)),
                       readNumber(rest.substr(yStart, yEnd - yStart))))
            return 0;
        rest.remove_prefix(close + 1);
        if (rest.empty() && store.count == 1)
            return 0;
#else
        // Reading ends at the first text that is not "(" x "," y [")"] with both fields non-empty.
        if (open != 0 || comma == npos || comma < 2 || (close != npos && close < comma + 2))
            break;
        // A node without its ")" can never end a valid shape.
        if (close == npos)
            return 0;
        if (!store.add(readNumber(rest.substr(1, comma - 1)),
                       readNumber(rest.substr(comma + 1, close - comma - 1))))
            return 0;
        rest.remove_prefix(close + 1);
#endif
        if (rest.empty() || store.count == kMaxShapeNodes)
            break;
    }
    return store.result();
}

void convertToTableIndices(ShapeNodes& nodes, int32_t count)
{
    constexpr float last = static_cast<float>(kShapeTableSize - 1);
    int32_t previous = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        const float position = std::floor(nodes[i].x * last);
        int32_t index = position >= 0.0f ? static_cast<int32_t>(position <= last ? position : last) : 0;
        if (index == previous)
            ++index;
        if (index > kShapeTableSize - 1)
            index = kShapeTableSize - 1;
        nodes[i].x = static_cast<float>(index);
        previous = index;
    }
}

int32_t parseTableShape(std::u16string_view text, ShapeNodes& nodes)
{
    const int32_t count = parseShapeNodes(text, 0.0f, 1.0f, -1.0f, 1.0f, nodes);
    convertToTableIndices(nodes, count);
    return count;
}
