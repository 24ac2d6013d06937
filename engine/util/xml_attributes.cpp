/*
 * Reads XML attributes as UTF-8 text, wide text, integers, numbers and booleans. The readers are
 * written once as templates over the element type and instantiated at the end for TiXmlElement and
 * PackedXmlElement, so both tree forms read attributes alike. Each reader starts from
 * element.Attribute(name), where null means absent. Absence becomes empty text, no value or the
 * caller's fallback.
 */
#include "engine/util/xml_attributes.h"

#include "engine/util/number_text.h"
#include "engine/util/packed_xml.h"
#include "engine/util/utf8.h"

#include <tinyxml.h>

// The view points into the element's own attribute storage and lasts only as long as that storage.
template <class Element> std::string_view xmlText(const Element& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text ? std::string_view(text) : std::string_view();
}

template <class Element> std::u16string xmlWideText(const Element& element, const char* name)
{
    return decodeUtf8(xmlText(element, name));
}

template <class Element> std::optional<int32_t> optionalIntAttribute(const Element& element, const char* name)
{
    const char* text = element.Attribute(name);
    // Absent and unparsable attributes both give nothing, so intAttribute uses the fallback for
    // either.
    return text ? leadingInt(text) : std::nullopt;
}

template <class Element> int32_t intAttribute(const Element& element, const char* name, int32_t fallback)
{
    return optionalIntAttribute(element, name).value_or(fallback);
}

double numberAttributeText(const char* text)
{
    // A null text is read as an empty view instead of being passed to the parser.
    return parseDouble(text ? std::string_view(text) : std::string_view());
}

template <class Element> bool boolAttribute(const Element& element, const char* name, bool fallback)
{
    const char* text = element.Attribute(name);
    if (text == nullptr)
        return fallback;
    const std::string_view view(text);
    // The compare is exact and case-sensitive, so "TRUE" or " 1" falls through to the fallback.
    if (view == "1" || view == "true" || view == "yes")
        return true;
    if (view == "0" || view == "false" || view == "no")
        return false;
    return fallback;
}

template <class Element> bool xmlIsTrue(const Element& element, const char* name)
{
    // An absent attribute reads as empty, so xmlIsTrue and xmlIsFalse are both false, and a caller
    // can tell an unset flag from an explicit one.
    return xmlText(element, name) == "true";
}

template <class Element> bool xmlIsFalse(const Element& element, const char* name)
{
    return xmlText(element, name) == "false";
}

// The templates are defined only in this file, so only the element types listed below can be used
// by other files.
#define TS_XML_ATTRIBUTE_READERS(Element)                                                                    \
    template std::string_view xmlText(const Element&, const char*);                                          \
    template std::u16string xmlWideText(const Element&, const char*);                                        \
    template std::optional<int32_t> optionalIntAttribute(const Element&, const char*);                       \
    template int32_t intAttribute(const Element&, const char*, int32_t);                                     \
    template bool boolAttribute(const Element&, const char*, bool);                                          \
    template bool xmlIsTrue(const Element&, const char*);                                                    \
    template bool xmlIsFalse(const Element&, const char*);
TS_XML_ATTRIBUTE_READERS(TiXmlElement)
TS_XML_ATTRIBUTE_READERS(PackedXmlElement)
