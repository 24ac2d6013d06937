#pragma once
// Texts that the process reads again and again (the patch document every instance builds from, and
// whose buses each instance reads before that) parsed once: the parsed form of a text is kept and
// handed out, read-only and packed (PackedXml), to every reader of an equal text.
//
// The documents of the few texts asked for last stay parsed for the life of the process; a text
// pushed out by newer ones is parsed again when it is asked for again. A text is parsed as
// TinyXML's Parse reads it (encoding from its declaration), from a copy that ends in several zero
// bytes so that a lead byte at its very end stays inside the copy.
// [any thread; takes the cache's lock to look up and to keep a document, not while parsing]

#include <memory>
#include <string_view>

class PackedXml;

// The parsed document of `text`, shared with every other reader of an equal text; null when the
// text does not parse.
std::shared_ptr<const PackedXml> sharedXmlDocument(std::string_view text);
