#pragma once
// Attribute reading for the runtime's XML documents (patches, parameter and preset documents,
// module descriptions), independent of the process locale, alike from a TinyXML tree and from a
// PackedXml. [any thread]
//
// Numbers: an integer attribute reads its leading decimal integer (leadingInt, number_text.h).
// Booleans follow one of two rules, by document: parameter and preset documents take "1", "true"
// or "yes" (boolAttribute); module descriptions set a flag only by the exact text "true" or
// "false" (xmlIsTrue, xmlIsFalse).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// `Element` is TiXmlElement or PackedXmlElement.

// The attribute's UTF-8 text; "" when absent.
template <class Element> std::string_view xmlText(const Element& element, const char* name);
// The attribute widened from UTF-8.
template <class Element> std::u16string xmlWideText(const Element& element, const char* name);

// The attribute's leading decimal integer (leading blanks and a sign allowed, trailing text
// ignored, values beyond int32 clamped); none when it is absent or holds no such number.
template <class Element>
std::optional<int32_t> optionalIntAttribute(const Element& element, const char* name);
// The same, `fallback` when it is absent or holds no such number.
template <class Element> int32_t intAttribute(const Element& element, const char* name, int32_t fallback);
// A decimal number attribute's text as a number (0 when nothing parses).
double numberAttributeText(const char* text);

// Parameter and preset documents: "1", "true" or "yes" are true, "0", "false" or "no" false;
// anything else, or absence, `fallback`.
template <class Element> bool boolAttribute(const Element& element, const char* name, bool fallback);
// Module descriptions: true only for the exact text "true".
template <class Element> bool xmlIsTrue(const Element& element, const char* name);
// Module descriptions: true only for the exact text "false".
template <class Element> bool xmlIsFalse(const Element& element, const char* name);
