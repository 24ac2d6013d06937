#pragma once
// Enum lists: the choices of an enum pin or enum-like parameter, held in one wide text.
//
// List form: comma-separated items "name" or "name=value". A value that does not parse is 0 (blanks
// before it allowed); an item without "=" takes the previous value plus one, the first one 0. The
// item's text is the part before "=" without white space at either end. Two commas in a row make an
// item with empty text; a comma at the very end starts no further item.
// Range form: the text begins with "range", one separator character, then "min,max" ("range 0,127");
// without a comma max equals min. Items are the integers min..max, their texts the numbers.
//
// Marker items (texts of at least four characters whose first four are equal): "----" separator
// line (kind 1), "||||" column break (2), ">>>>" submenu start (3), "<<<<" submenu end (4). They
// have an index and a value like other items but lookups skip them.
//
// An iterator belongs to one thread at a time; any number of iterators may walk the same text. It
// reads the caller's text, which must outlive it, and shows the current item's text in place (a
// range item's number in room of its own), so that a walk allocates nothing: the DSP side of an enum
// parameter turns a host's automation into a value on the audio thread this way.

#include "engine/util/float_to_int.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

class EnumListIterator
{
public:
    explicit EnumListIterator(std::u16string_view listText);
    // A copy's text would show the other iterator's number.
    EnumListIterator(const EnumListIterator&) = delete;
    EnumListIterator& operator=(const EnumListIterator&) = delete;

    // Restarts and moves to the first item (index 0), or to the end for a list without items.
    void First();
    // Moves to the next item; at the end the index becomes -1.
    void Next();
    bool IsDone() const { return index_ < 0; }

    // Restart and step to the first non-marker item with that index / value; false at the end (the
    // iterator then stands at the end, its value one past the last item's).
    bool FindIndex(int32_t index);
    bool FindValue(int32_t value);

    // Range form |max - min| + 1; list form 0 for an empty text, else 1 + the number of commas after
    // the first character (so a trailing comma counts one more than the items walked).
    int32_t Count() const;

    // Current item. Index -1 before the first item and after the last.
    int32_t CurrentIndex() const { return index_; }
    int32_t CurrentValue() const { return static_cast<int32_t>(value_); }
    // Valid until the iterator moves or goes.
    std::u16string_view CurrentText() const { return text_; }
    // 0 for an ordinary item, 1 to 4 for the marker kinds above.
    int32_t MarkerKind() const;

    bool IsRange() const { return isRange_; }

private:
    void readRange();
    void restart();
    void setRangeItem(int64_t index);
    void setRangeEnd();
    void showNumber(int64_t value);

    std::u16string_view list_;
    int32_t index_ = -1;
    int64_t value_ = 0; // wide enough to step past the largest 32-bit value
    std::u16string_view text_;
    char16_t number_[24] = {}; // a range item's text
    bool isRange_ = false;
    int32_t rangeMinOrPosition_ = 0; // range minimum, or in the list form where the next item starts
    int32_t rangeMax_ = 0;           // limited so that a range walks at most 2^31 - 1 items
};

// Position 0..1 of `value` in the list: index / (count - 1) when the list counts at least two items
// and holds the value, else 0.
float normalizedFromEnumValue(std::u16string_view listText, int32_t value);

// `value` when an item of the list has it, else the value of the item nearest to it (the lower of
// two as near); markers are no items. A range form holds a value to its ends; a list without items
// keeps any value. What a value from outside (a preset, a state) becomes. [any thread, no allocation]
int32_t enumValueHeldToItems(std::u16string_view listText, int32_t value);

// Value at position `normalized` of the list: the item at index round((count - 1) x normalized),
// limited to 0..count - 1; 0 for an empty list. When no item has that index (markers, a trailing
// comma) the answer is one past the last item's value.
int32_t enumValueFromNormalized(std::u16string_view listText, float normalized);
// Its two steps, for a caller that keeps the count and the item it found last: the item count of a
// list (EnumListIterator::Count), the index a position chooses among `count` items, and the value
// of the item at `index` (one past the last item's value when none has it). [any thread]
int32_t enumItemCount(std::u16string_view listText);
int32_t enumIndexFromNormalized(int32_t count, float normalized);
int32_t enumValueAtIndex(std::u16string_view listText, int32_t index);

// The index of the item that a signal at `x` (float units: 0 to 1 covers the list, 0 to 10 V)
// chooses among `count` items: item i is centred on i / (count - 1); limited to 0..count - 1, NaN
// choosing 0. What "Voltage To List" sends. [any thread]
inline int32_t enumIndexFromVolts(float x, int32_t count)
{
    return std::clamp(floorToInt32((static_cast<float>(count) - 1.0f) * x + 0.5f), 0, std::max(count - 1, 0));
}

// The value of the item that a "Slider" whose saved value text (volts) is `sliderValue` chose through
// a "Voltage To List" of `listText`: a list parameter that took the place of such a pair reads a value
// saved under the slider's handle as this. The slider's signal is its value x 0.1 in float units; a
// text that is no number reads as 0 V; an empty list gives 0. [any thread]
int32_t enumValueFromSliderText(std::u16string_view listText, std::string_view sliderValue);
