#pragma once
// Parsing outside XML texts (presets, banks, host state, patch and parameter documents, module
// descriptions) with TinyXML. [any thread]

#include <cstdint>
#include <string_view>

class TiXmlDocument;

// The deepest element nesting an outside text may have. TinyXML parses nested elements by
// recursion, so a text nested far deeper than any real document (ours nest about a dozen deep)
// would overflow the caller's stack; such a text is refused before it is parsed.
inline constexpr int32_t kMaxXmlDepth = 256;

// Parses UTF-8 `text` into `document`; false when it does not parse or nests elements deeper than
// kMaxXmlDepth (the document is then left empty). The text is parsed from a copy that ends in
// several zero bytes: TinyXML steps over a UTF-8 sequence by the length its first byte announces,
// so a lead byte at the very end of a text would otherwise carry it past a single terminator and
// read beyond the buffer. Parsing stops at a zero byte inside the text.
bool parseXmlText(TiXmlDocument& document, std::string_view text);

// True when TinyXML, parsing UTF-8 `text`, would open no element deeper than `maxDepth`. Follows
// the parser's own reading of the text step by step, without recursion or building a tree.
bool xmlNestingWithin(std::string_view text, int32_t maxDepth);
