#include "engine/util/xml_parse.h"

#include <tinyxml.h>

#include <string>
#include <vector>

namespace
{
// The longest UTF-8 sequence a lead byte can announce, and so the farthest step past the text.
constexpr std::size_t kPadding = 4;
constexpr TiXmlEncoding kUtf8 = TIXML_ENCODING_UTF8;

std::string paddedCopy(std::string_view text)
{
    std::string padded(text);
    padded.append(kPadding, '\0');
    return padded;
}

// The parser's own reading steps (whitespace, names, prefixes), so that the depth walk below reads
// the text exactly as the parse that follows it will.
struct Reading : TiXmlBase
{
    using TiXmlBase::IsAlpha;
    using TiXmlBase::ReadName;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

enum class Markup
{
    none,
    element,
    declaration,
    comment,
    cdata,
    unknown
};

// What TinyXML's node identification makes of the markup at `p`.
Markup identify(const char* p)
{
    p = Reading::SkipWhiteSpace(p, kUtf8);
    if (!p || *p != '<')
        return Markup::none;
    if (Reading::StringEqual(p, "<?xml", true, kUtf8))
        return Markup::declaration;
    if (Reading::StringEqual(p, "<!--", false, kUtf8))
        return Markup::comment;
    if (Reading::StringEqual(p, "<![CDATA[", false, kUtf8))
        return Markup::cdata;
    if (Reading::StringEqual(p, "<!", false, kUtf8))
        return Markup::unknown;
    if (Reading::IsAlpha(static_cast<unsigned char>(p[1]), kUtf8) || p[1] == '_')
        return Markup::element;
    return Markup::unknown;
}

// Reads a node that holds no elements with the node's own parser; null where the parse ends.
const char* readLeaf(Markup markup, const char* p)
{
    switch (markup)
    {
    case Markup::declaration:
        return TiXmlDeclaration().Parse(p, nullptr, kUtf8);
    case Markup::comment:
        return TiXmlComment().Parse(p, nullptr, kUtf8);
    case Markup::cdata:
    {
        TiXmlText text("");
        text.SetCDATA(true);
        return text.Parse(p, nullptr, kUtf8);
    }
    default:
        return TiXmlUnknown().Parse(p, nullptr, kUtf8);
    }
}

// The depth walk: the element parser's recursion unrolled, with the end tags of the open elements
// as its stack.
class DepthWalk
{
public:
    explicit DepthWalk(int32_t maxDepth) : maxDepth_(maxDepth) {}

    // False once an element opens deeper than the limit; true when the parse would end without.
    bool within(const char* p)
    {
        p = Reading::SkipWhiteSpace(p, kUtf8);
        while (p && *p)
        {
            if (open_.empty())
            {
                const Markup markup = identify(p);
                if (markup == Markup::none)
                    return true;
                p = markup == Markup::element ? startElement(p) : readLeaf(markup, p);
            }
            else
            {
                p = readContent(p);
            }
            if (tooDeep_)
                return false;
            p = Reading::SkipWhiteSpace(p, kUtf8);
        }
        return true;
    }

private:
    // An element's start tag and attributes: past an empty element's "/>", or into its content.
    const char* startElement(const char* p)
    {
        // The element's own parse is a level of the recursion, whether or not it holds children.
        tooDeep_ = static_cast<int32_t>(open_.size()) + 1 > maxDepth_;
        if (tooDeep_)
            return nullptr;
        p = Reading::SkipWhiteSpace(p, kUtf8);
        p = Reading::SkipWhiteSpace(p + 1, kUtf8);
        std::string name;
        p = Reading::ReadName(p, &name, kUtf8);
        while (p && *p)
        {
            p = Reading::SkipWhiteSpace(p, kUtf8);
            if (!p || !*p)
                return nullptr;
            if (*p == '/')
                return p[1] == '>' ? p + 2 : nullptr;
            if (*p == '>')
            {
                open_.push_back("</" + name);
                return p + 1;
            }
            p = TiXmlAttribute().Parse(p, nullptr, kUtf8);
        }
        return nullptr;
    }

    // One step inside the innermost open element: text, an end tag, or a child node.
    const char* readContent(const char* p)
    {
        if (*p != '<')
            return TiXmlText("").Parse(p, nullptr, kUtf8);
        if (Reading::StringEqual(p, "</", false, kUtf8))
        {
            const std::string& endTag = open_.back();
            if (!Reading::StringEqual(p, endTag.c_str(), false, kUtf8))
                return nullptr;
            p = Reading::SkipWhiteSpace(p + endTag.size(), kUtf8);
            if (!p || *p != '>')
                return nullptr;
            open_.pop_back();
            return p + 1;
        }
        const Markup markup = identify(p);
        if (markup == Markup::none)
            return nullptr;
        return markup == Markup::element ? startElement(p) : readLeaf(markup, p);
    }

    const int32_t maxDepth_;
    std::vector<std::string> open_;
    bool tooDeep_ = false;
};
} // namespace

bool xmlNestingWithin(std::string_view text, int32_t maxDepth)
{
    const std::string padded = paddedCopy(text);
    return DepthWalk(maxDepth).within(padded.c_str());
}

bool parseXmlText(TiXmlDocument& document, std::string_view text)
{
    const std::string padded = paddedCopy(text);
    if (!DepthWalk(kMaxXmlDepth).within(padded.c_str()))
        return false;
    document.Parse(padded.c_str(), nullptr, kUtf8);
    return !document.Error();
}
