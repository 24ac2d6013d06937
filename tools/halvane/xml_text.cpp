/*
 * Turns an XmlElement tree into text by recursion. xmlDocumentText writes the declaration and the
 * optional comment, then appendElement writes each element at its depth. Attribute values and leaf
 * text go through appendEscaped on the way. The attribute and child builders fill the tree in
 * place and return references, so calls can be chained.
 */
#include "tools/halvane/xml_text.h"

#include <charconv>

namespace halvane
{
namespace
{
// Replaces the four characters that could close a quoted value or open markup with entities; every
// other byte, UTF-8 sequences included, is copied unchanged.
void appendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

void appendElement(std::string& out, const XmlElement& e, int depth)
{
    out.append(static_cast<size_t>(depth), ' ');
    out += '<';
    out += e.name;
    for (const auto& [key, value] : e.attributes)
    {
        out += ' ';
        out += key;
        out += "=\"";
        appendEscaped(out, value);
        out += '"';
    }
    // An element with neither children nor text closes itself: name "a" with attribute x="1" at
    // depth 1 gives ` <a x="1"/>` on its own line.
    if (e.children.empty() && e.text.empty())
    {
        out += "/>\n";
        return;
    }
    out += '>';
    // Leaf text stays on the opening tag's line, as `<a>5</a>`; with children, the closing tag
    // gets the same indent as the opening one.
    if (e.children.empty())
    {
        appendEscaped(out, e.text);
    }
    else
    {
        out += '\n';
        for (const XmlElement& child : e.children)
            appendElement(out, child, depth + 1);
        out.append(static_cast<size_t>(depth), ' ');
    }
    out += "</";
    out += e.name;
    out += ">\n";
}
} // namespace

std::string numberText(double value)
{
    char buffer[64];
    // The shortest form of any double fits well within 64 bytes; to_chars writes no terminator, so
    // the text ends at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

XmlElement& XmlElement::attribute(std::string_view key, std::string_view value)
{
    attributes.emplace_back(std::string(key), std::string(value));
    return *this;
}

XmlElement& XmlElement::attribute(std::string_view key, int value)
{
    return attribute(key, std::to_string(value));
}

XmlElement& XmlElement::number(std::string_view key, double value)
{
    return attribute(key, numberText(value));
}

XmlElement& XmlElement::child(std::string childName)
{
    return children.emplace_back(std::move(childName));
}

std::string xmlDocumentText(const XmlElement& root, std::string_view comment)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (!comment.empty())
    {
        out += "<!-- ";
        out += comment;
        out += " -->\n";
    }
    appendElement(out, root, 0);
    return out;
}

} // namespace halvane
