#pragma once
// Parsing outside XML texts (presets, banks, host state) with TinyXML. [any thread]

#include <string_view>

class TiXmlDocument;

// Parses UTF-8 `text` into `document`; false when it does not parse. The text is parsed from a copy
// that ends in several zero bytes: TinyXML steps over a UTF-8 sequence by the length its first byte
// announces, so a lead byte at the very end of a text would otherwise carry it past a single
// terminator and read beyond the buffer. Parsing stops at a zero byte inside the text.
bool parseXmlText(TiXmlDocument& document, std::string_view text);
