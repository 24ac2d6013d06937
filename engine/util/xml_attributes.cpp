#include "engine/util/xml_attributes.h"

#include "engine/util/number_text.h"
#include "engine/util/utf8.h"

#include <tinyxml.h>

std::string_view xmlText(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text ? std::string_view(text) : std::string_view();
}

std::u16string xmlWideText(const TiXmlElement& element, const char* name)
{
    return decodeUtf8(xmlText(element, name));
}

int32_t intAttribute(const TiXmlElement& element, const char* name, int32_t fallback)
{
    const char* text = element.Attribute(name);
    return text ? leadingInt(text).value_or(fallback) : fallback;
}

double numberAttributeText(const char* text)
{
    return parseDouble(text ? std::string_view(text) : std::string_view());
}

bool boolAttribute(const TiXmlElement& element, const char* name, bool fallback)
{
    const char* text = element.Attribute(name);
    if (text == nullptr)
        return fallback;
    const std::string_view view(text);
    if (view == "1" || view == "true" || view == "yes")
        return true;
    if (view == "0" || view == "false" || view == "no")
        return false;
    return fallback;
}

bool xmlIsTrue(const TiXmlElement& element, const char* name)
{
    return xmlText(element, name) == "true";
}

bool xmlIsFalse(const TiXmlElement& element, const char* name)
{
    return xmlText(element, name) == "false";
}
