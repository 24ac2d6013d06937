#pragma once
// Attribute reading for the documents the parameters read, independent of the process locale.
// [any thread]

#include <cstdint>

class TiXmlElement;

// A base-10 integer attribute: `fallback` when absent or when no number starts it (leading blanks
// and a sign allowed, trailing text ignored); values beyond int32 are clamped.
int32_t intAttribute(const TiXmlElement& element, const char* name, int32_t fallback);
// "1", "true" or "yes" are true, "0", "false" or "no" false; anything else, or absence, `fallback`.
bool boolAttribute(const TiXmlElement& element, const char* name, bool fallback);
// A decimal number attribute's text as a number (0 when nothing parses).
double numberAttributeText(const char* text);
