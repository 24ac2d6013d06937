#pragma once
// The 38-character registry form of a 16-byte id, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the
// same text on every platform, read from and written to the id's memory order (see Uid).

#include "vst/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace vst3
{

// The id written in `text`, or nothing when `text` is not exactly that form (38 characters,
// braces, hyphens in their places, hex digits of either case elsewhere).
std::optional<Uid> uidFromRegistryString(std::string_view text);

// The registry form of the 16 bytes at `uid`, upper-case hex.
std::string uidToRegistryString(const char8* uid);

} // namespace vst3
