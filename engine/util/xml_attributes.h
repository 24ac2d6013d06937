#pragma once
// Attribute reading for the runtime's XML documents (patches, parameter and preset documents,
// module descriptions), independent of the process locale. [any thread]
//
// Numbers: an integer attribute reads its leading decimal integer (leadingInt, number_text.h).
// Booleans follow one of two rules, by document: parameter and preset documents take "1", "true"
// or "yes" (boolAttribute); module descriptions set a flag only by the exact text "true" or
// "false" (xmlIsTrue, xmlIsFalse).

#include <cstdint>
#include <string>
#include <string_view>

class TiXmlElement;

// The attribute's UTF-8 text; "" when absent.
std::string_view xmlText(const TiXmlElement& element, const char* name);
// The attribute widened from UTF-8.
std::u16string xmlWideText(const TiXmlElement& element, const char* name);

// The attribute's leading decimal integer (leading blanks and a sign allowed, trailing text
// ignored, values beyond int32 clamped); `fallback` when it is absent or holds no such number.
int32_t intAttribute(const TiXmlElement& element, const char* name, int32_t fallback);
// A decimal number attribute's text as a number (0 when nothing parses).
double numberAttributeText(const char* text);

// Parameter and preset documents: "1", "true" or "yes" are true, "0", "false" or "no" false;
// anything else, or absence, `fallback`.
bool boolAttribute(const TiXmlElement& element, const char* name, bool fallback);
// Module descriptions: true only for the exact text "true".
bool xmlIsTrue(const TiXmlElement& element, const char* name);
// Module descriptions: true only for the exact text "false".
bool xmlIsFalse(const TiXmlElement& element, const char* name);
