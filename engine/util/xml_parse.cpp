#include "engine/util/xml_parse.h"

#include <tinyxml.h>

#include <string>

namespace
{
// The longest UTF-8 sequence a lead byte can announce, and so the farthest step past the text.
constexpr std::size_t kPadding = 4;
} // namespace

bool parseXmlText(TiXmlDocument& document, std::string_view text)
{
    std::string padded(text);
    padded.append(kPadding, '\0');
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !document.Error();
}
