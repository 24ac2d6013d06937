/*
 * Walks enum lists given as UTF-16 text and maps between item indexes, item values and normalized
 * positions. A list is either comma-separated items with optional "=value" parts, or "range
 * min,max". EnumListIterator holds the text and a cursor. For a range, rangeMinOrPosition_ is the
 * minimum and each item is its number, rendered into number_. For a list, rangeMinOrPosition_ is
 * the offset of the next item to read, and an item without "=value" takes the previous value plus
 * one. Items whose text begins with four equal '-', '|', '>' or '<' characters are markers, which
 * index and value lookups skip.
 */
#include "engine/util/enum_list.h"

#include "engine/util/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace
{
// The cap on a range's item count, so that counts and indexes fit in int32_t.
constexpr int64_t kMaxItems = std::numeric_limits<int32_t>::max();

bool isWhiteSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

std::u16string_view trimmed(std::u16string_view text)
{
    while (!text.empty() && isWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

EnumListIterator::EnumListIterator(std::u16string_view listText) : list_(listText)
{
    isRange_ = list_.starts_with(u"range");
    if (isRange_)
        readRange();
    restart(); // Next() before First() gives the first item too
}

void EnumListIterator::readRange()
{
    // Skips "range" and the character after it, so "range 0,4" gives bounds "0,4"; a shorter text
    // gives empty bounds.
    const std::u16string_view bounds = list_.substr(std::min<std::size_t>(6, list_.size()));
    const int32_t minimum = wideToInt(bounds);
    const std::size_t comma = bounds.find(u',');
    const int32_t maximum =
        comma == std::u16string_view::npos ? minimum : wideToInt(bounds.substr(comma + 1));
    rangeMinOrPosition_ = minimum;
    // The maximum is capped so the range holds at most kMaxItems items; the sum is done in 64 bits
    // so it cannot overflow.
    rangeMax_ = static_cast<int32_t>(std::min<int64_t>(maximum, minimum + kMaxItems - 1));
}

void EnumListIterator::restart()
{
    index_ = -1;
    if (isRange_)
    {
        // Starts one below the minimum so the first Next lands on it.
        value_ = static_cast<int64_t>(rangeMinOrPosition_) - 1;
    }
    else
    {
        // The value starts at -1, so an unnumbered first item gets value 0.
        rangeMinOrPosition_ = 0;
        value_ = -1;
    }
}

void EnumListIterator::First()
{
    restart();
    Next();
}

void EnumListIterator::Next()
{
    // The index and value advance together; an explicit "=value" below overrides the stepped
    // value.
    ++index_;
    ++value_;
    if (isRange_)
    {
        showNumber(value_);
        // Stepping past the maximum marks the walk done, with index -1.
        if (value_ > rangeMax_)
            index_ = -1;
        return;
    }
    const auto position = static_cast<std::size_t>(rangeMinOrPosition_);
    if (position >= list_.size())
    {
        index_ = -1;
        return;
    }
    std::size_t end = list_.find(u',', position);
    if (end == std::u16string::npos)
        end = list_.size();
    std::u16string_view item = list_.substr(position, end - position);
    const std::size_t equals = item.find(u'=');
    // "a,b=5,c" gives values 0, 5 and 6, and the text before '=' becomes the item's name.
    if (equals != std::u16string_view::npos)
    {
        value_ = wideToInt(item.substr(equals + 1));
        item = item.substr(0, equals);
    }
    text_ = trimmed(item);
    // The next read starts after the comma, or at the end of the text, where the next Next call
    // marks the walk done.
    rangeMinOrPosition_ = static_cast<int32_t>(std::min<std::size_t>(end + 1, list_.size()));
}

void EnumListIterator::showNumber(int64_t value)
{
    // text_ points into number_, which lives as long as the iterator; if to_chars fails the text
    // is empty.
    char digits[sizeof(number_) / sizeof(number_[0])];
    const auto [end, error] = std::to_chars(digits, digits + sizeof(digits), value);
    const auto length = error == std::errc{} ? static_cast<std::size_t>(end - digits) : 0;
    std::copy(digits, digits + length, number_);
    text_ = std::u16string_view(number_, length);
}

void EnumListIterator::setRangeItem(int64_t index)
{
    index_ = static_cast<int32_t>(index);
    // The value is computed in 64 bits, because minimum plus index can leave the int32_t range.
    value_ = rangeMinOrPosition_ + index;
    showNumber(value_);
}

// Where stepping from the first item stops: one past the maximum, or at the minimum when the range
// is empty (minimum above maximum).
void EnumListIterator::setRangeEnd()
{
    index_ = -1;
    value_ = std::max<int64_t>(rangeMinOrPosition_, static_cast<int64_t>(rangeMax_) + 1);
    showNumber(value_);
}

bool EnumListIterator::FindIndex(int32_t index)
{
    if (isRange_)
    {
        // Range items are numbers, never markers, so the item is found without stepping.
        const int64_t items = std::max<int64_t>(0, int64_t{rangeMax_} - rangeMinOrPosition_ + 1);
        // A range of 0,4 has 5 items, so indexes 0 to 4 are found directly.
        if (index >= 0 && index < items)
        {
            setRangeItem(index);
            return true;
        }
        setRangeEnd();
        return false;
    }
    // The index counts markers as items, but a marker at that index is not a match.
    for (First(); !IsDone(); Next())
        if (index_ == index && MarkerKind() == 0)
            return true;
    return false;
}

bool EnumListIterator::FindValue(int32_t value)
{
    if (isRange_)
    {
        if (value >= rangeMinOrPosition_ && value <= rangeMax_)
        {
            setRangeItem(int64_t{value} - rangeMinOrPosition_);
            return true;
        }
        setRangeEnd();
        return false;
    }
    for (First(); !IsDone(); Next())
        if (value_ == value && MarkerKind() == 0)
            return true;
    return false;
}

int32_t EnumListIterator::Count() const
{
    if (isRange_)
    {
        const int64_t span = int64_t{rangeMax_} - rangeMinOrPosition_;
        // Gives |max - min| + 1, capped at kMaxItems; "range 0,4" gives 5.
        return static_cast<int32_t>(std::min(kMaxItems, (span < 0 ? -span : span) + 1));
    }
    if (list_.empty())
        return 0;
    // The count is one more than the number of commas after the first character, so "a,b,c" gives
    // 3.
    return 1 + static_cast<int32_t>(std::count(list_.begin() + 1, list_.end(), u','));
}

int32_t EnumListIterator::MarkerKind() const
{
    // Only the first four characters decide; any longer text that starts with them is still a
    // marker.
    if (text_.size() < 4 || text_[1] != text_[0] || text_[2] != text_[0] || text_[3] != text_[0])
        return 0;
    switch (text_[0])
    {
    case u'-':
        return 1;
    case u'|':
        return 2;
    case u'>':
        return 3;
    case u'<':
        return 4;
    default:
        return 0;
    }
}

// The result is the item's index over n - 1, so the third of three items gives 1.0. Fewer than two
// items, or a value that is not in the list, gives 0.
float normalizedFromEnumValue(std::u16string_view listText, int32_t value)
{
    EnumListIterator it(listText);
    const int32_t n = it.Count();
    if (n < 2 || !it.FindValue(value))
        return 0.0f;
    return static_cast<float>(it.CurrentIndex()) / static_cast<float>(n - 1);
}

// A range clamps the value to its bounds. A list gives the nearest non-marker value, with ties
// going to the smaller value, so values 0 and 10 with input 5 give 0. A list with no plain items
// returns the input unchanged.
int32_t enumValueHeldToItems(std::u16string_view listText, int32_t value)
{
    EnumListIterator it(listText);
    if (it.IsRange())
    {
        if (it.FindValue(value))
            return value;
        it.First();
        if (it.IsDone())
            return value;
        const int32_t first = it.CurrentValue();
        if (value < first)
            return first;
        // The last item is reached by its index, Count() - 1.
        return it.FindIndex(it.Count() - 1) ? it.CurrentValue() : value;
    }
    bool found = false;
    int32_t nearest = value;
    int64_t nearestDistance = 0;
    for (it.First(); !it.IsDone(); it.Next())
    {
        if (it.MarkerKind() != 0)
            continue;
        const int32_t item = it.CurrentValue();
        const int64_t distance = std::abs(int64_t{item} - value);
        if (!found || distance < nearestDistance || (distance == nearestDistance && item < nearest))
        {
            found = true;
            nearest = item;
            nearestDistance = distance;
        }
    }
    return nearest;
}

int32_t enumItemCount(std::u16string_view listText)
{
    return EnumListIterator(listText).Count();
}

int32_t enumIndexFromNormalized(int32_t count, float normalized)
{
    // Limited to 0..count - 1 before converting (a NaN position counts as 0).
    const float position = std::floor(static_cast<float>(count - 1) * normalized + 0.5f);
    const float last = static_cast<float>(count - 1);
    // With count 5 and normalized 0.6, floor(4 × 0.6 + 0.5) is 2, so the result is index 2.
    return position >= last ? count - 1 : (position > 0.0f ? static_cast<int32_t>(position) : 0);
}

int32_t enumValueAtIndex(std::u16string_view listText, int32_t index)
{
    EnumListIterator it(listText);
    // A missing index is not reported; the result is whatever value the iterator holds once the
    // search ends.
    it.FindIndex(index);
    return it.CurrentValue();
}

int32_t enumValueFromNormalized(std::u16string_view listText, float normalized)
{
    const int32_t n = enumItemCount(listText);
    // An empty list gives 0 without creating a second iterator.
    if (n == 0)
        return 0;
    return enumValueAtIndex(listText, enumIndexFromNormalized(n, normalized));
}

int32_t enumValueFromSliderText(std::u16string_view listText, std::string_view sliderValue)
{
    // The items as "Voltage To List" walks them, markers and all.
    EnumListIterator it(listText);
    int32_t count = 0;
    for (it.First(); !it.IsDone(); it.Next())
        ++count;
    if (count == 0)
        return 0;
    // The slider text is scaled by 0.1 before the index lookup, and the count includes markers.
    const int32_t index = enumIndexFromVolts(parseFloat(sliderValue) * 0.1f, count);
    it.First();
    // Steps index times from the first item, so markers take up positions here, unlike in
    // FindIndex.
    for (int32_t i = 0; i < index; ++i)
        it.Next();
    return it.CurrentValue();
}
