/*
 * Finds which named item typed text chooses: blanks around the text are dropped, then it tries an
 * exact name, then a name matched without regard to case, then a whole-number position of an item
 * that has a name.
 */
#include "plugin/controller/entered_text.h"

#include "engine/util/text_helpers.h"
#include "engine/util/utf8.h"
#include "engine/util/value_text.h"

#include <cmath>

std::optional<int32_t> enteredItem(std::u16string_view text,
                                   const std::vector<std::optional<std::u16string>>& names)
{
    const std::u16string_view entered = withoutBlanksAround(text);
    // All exact matches are tried before any case-blind one, so with "Gate" and "gate" both
    // listed, typing "gate" picks the second.
    for (const bool exact : {true, false})
    {
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            if (names[i] && (exact ? *names[i] == entered : sameTextIgnoringCase(*names[i], entered)))
                return static_cast<int32_t>(i);
        }
    }
    const std::optional<double> number = numberOfValueText(encodeUtf8(entered));
    // Fractions, negatives and positions at or past the end are refused, such as 1.5, or 4 when
    // there are four names.
    if (!number || *number != std::floor(*number) || *number < 0.0 ||
        *number >= static_cast<double>(names.size()))
        return std::nullopt;
    const auto position = static_cast<std::size_t>(*number);
    // A position that lands on an item with no name, a separator, is refused.
    if (!names[position])
        return std::nullopt;
    return static_cast<int32_t>(position);
}
