#include "xml_attributes.h"

#include "engine/util/number_text.h"

#include <tinyxml.h>

#include <string_view>

int32_t intAttribute(const TiXmlElement& element, const char* name, int32_t fallback)
{
    const char* text = element.Attribute(name);
    if (text == nullptr)
        return fallback;
    // Only texts that start with a number are numbers; parseInt answers 0 for the rest.
    std::string_view view(text);
    size_t i = 0;
    while (i < view.size() && std::string_view(" \t\n\r\v\f").find(view[i]) != std::string_view::npos)
        ++i;
    if (i < view.size() && (view[i] == '-' || view[i] == '+'))
        ++i;
    if (i >= view.size() || view[i] < '0' || view[i] > '9')
        return fallback;
    return parseInt(view);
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

double numberAttributeText(const char* text)
{
    return parseDouble(text ? std::string_view(text) : std::string_view());
}
