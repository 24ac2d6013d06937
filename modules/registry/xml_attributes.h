#pragma once
// Attribute reading for module descriptions: an absent attribute reads as an empty text, a boolean
// attribute is set only by the exact text "true", and numbers never depend on the process locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TiXmlElement;

// The attribute's UTF-8 text; "" when absent.
std::string_view xmlText(const TiXmlElement& element, const char* name);
// The attribute widened from UTF-8.
std::u16string xmlWideText(const TiXmlElement& element, const char* name);
// True only for the exact text "true".
bool xmlIsTrue(const TiXmlElement& element, const char* name);
// True only for the exact text "false".
bool xmlIsFalse(const TiXmlElement& element, const char* name);
// The leading decimal integer of the text (blanks and a sign allowed before the digits, anything
// after them ignored, clamped to 32 bits); nothing when the text holds no such number.
std::optional<std::int32_t> leadingInt(std::string_view text);
