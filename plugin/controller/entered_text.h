#pragma once
// Text a host or a user typed into a parameter's field, read the same way on every road (VST3
// getParamValueByString, VST 2.4 effString2Parameter): a choice among named items takes an item's
// name, as shown or in other letter case, or its position as a whole number; anything else is no
// value, and the parameter keeps what it had. [UI thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The position of the item `text` names (blanks around it aside) among `names`, where an item
// without a name cannot be chosen (a separator): the item whose name it is, else the first whose
// name it is without regard to ASCII letter case, else a whole number (engine/util/value_text.h's
// rule: no unit, items show none) that is the position of an item that can be chosen. Nothing for
// any other text.
std::optional<int32_t> enteredItem(std::u16string_view text,
                                   const std::vector<std::optional<std::u16string>>& names);
