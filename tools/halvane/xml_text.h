#pragma once
// A small XML element tree and its deterministic text form, for the generated documents: one
// element per line, one space of indent per level, attributes in the order they were added, and
// numbers in their shortest exact decimal form, so the same tree always gives the same bytes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvane
{

// The shortest decimal text that reads back as `value` ("10", "0.01", "-2.5").
std::string numberText(double value);

struct XmlElement
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;
    std::string text; // written only when the element has no children

    explicit XmlElement(std::string elementName) : name(std::move(elementName)) {}

    XmlElement& attribute(std::string_view key, std::string_view value);
    XmlElement& attribute(std::string_view key, const char* value)
    {
        return attribute(key, std::string_view(value));
    }
    XmlElement& attribute(std::string_view key, int value);
    XmlElement& number(std::string_view key, double value);

    // Appends a child and answers it. The reference lasts until the next child of this element.
    XmlElement& child(std::string name);
};

// The document text: the XML declaration, `comment` (when not empty) and the tree.
std::string xmlDocumentText(const XmlElement& root, std::string_view comment);

} // namespace halvane
