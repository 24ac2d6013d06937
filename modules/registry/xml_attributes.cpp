/*
 * Reads attributes off a TinyXML element as text views and exact-match flags, widening through the
 * shared UTF-8 decoder, and hands a text to the number parser only after checking that a decimal
 * integer starts it.
 */
#include "modules/registry/xml_attributes.h"

#include <tinyxml.h>

#include "engine/util/number_text.h"
#include "engine/util/utf8.h"

std::string_view xmlText(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text ? std::string_view(text) : std::string_view();
}

std::u16string xmlWideText(const TiXmlElement& element, const char* name)
{
    return decodeUtf8(xmlText(element, name));
}

bool xmlIsTrue(const TiXmlElement& element, const char* name)
{
    return xmlText(element, name) == "true";
}

bool xmlIsFalse(const TiXmlElement& element, const char* name)
{
    return xmlText(element, name) == "false";
}

std::optional<std::int32_t> leadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Texts such as "", "  +" or "x12" stop here, so parseInt only ever sees a text whose digits
    // follow optional blanks (space, tab to carriage return) and one sign; it is given the whole
    // text, blanks and sign included.
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    return parseInt(text);
}
