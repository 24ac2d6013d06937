/*
 * Decides whether a preset file and its text belong to the plug-in. presetFileClaimRefusal and
 * isOwnPresetFile judge a container's claim, either a VST 2.4 fx id or a VST3 class id text.
 * presetTextRefusal parses a whole text and presetHeadRefusal only the root's start tag cut from a
 * text's first bytes. Both text checks end in rootRefusal, so a whole text and its head are
 * refused for the same root-element reasons. pluginIdOfPresetText gives the plug-in id a text's
 * root names.
 */
#include "plugin/preset_files/preset_owner.h"

#include "engine/util/text_helpers.h"
#include "engine/util/xml_parse.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace preset_files
{
namespace
{
// Class id texts are compared without regard to ASCII case, so "A1B2..." and "a1b2..." are the
// same class.
bool sameDigits(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

// Always 8 lower-case hex digits of the id's bits: 0x1234 gives "00001234", and -1 gives
// "ffffffff".
std::string hexText(int32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(id));
    return text;
}

// The whole string must be hex digits that fit in 32 bits. "12x4" stops at 'x' and is refused, as
// is a "0x" prefix. "FFFFFFFF" is taken as -1.
std::optional<int32_t> hexId(std::string_view hex)
{
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), id, 16);
    if (error != std::errc() || end != hex.data() + hex.size() || hex.empty())
    {
        return std::nullopt;
    }
    return static_cast<int32_t>(id);
}

// The rule's part that the root element alone decides.
std::optional<std::string> rootRefusal(const TiXmlElement& root, const PresetOwnerIds& owner)
{
    // Only roots named "Preset" or "Parameters" are presets. The name is cut to 64 characters in
    // the refusal, so it stays one short line.
    const std::string_view name = root.ValueStr();
    if (name != "Preset" && name != "Parameters")
    {
        return "holds no preset (its root element is <" + std::string(name.substr(0, 64)) + ">)";
    }
    const char* digits = root.Attribute("pluginId");
    // A root with no plug-in id is taken, as older presets name none.
    if (!digits)
    {
        return std::nullopt;
    }
    const std::optional<int32_t> id = hexId(digits);
    if (!id)
    {
        return std::string("holds a preset whose plug-in id is no number");
    }
    // An owner without a plug-in id takes any well-formed id.
    if (owner.pluginId && *id != *owner.pluginId)
    {
        return "is a preset of another plug-in (plug-in id " + hexText(*id) + ", this plug-in's " +
               hexText(*owner.pluginId) + ")";
    }
    return std::nullopt;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The root element's start tag at the front of `head` (after a byte-order mark, the declaration,
// comments and document type), as a whole element; nothing when it does not end within `head`.
std::optional<std::string> rootStartTag(std::string_view head)
{
    // A UTF-8 byte-order mark is skipped first. The loop then skips whitespace, declarations,
    // comments and "<!" items until something else starts.
    std::size_t at = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (;;)
    {
        while (at < head.size() && isSpace(head[at]))
        {
            ++at;
        }
        const std::string_view rest = head.substr(at);
        const char* close = rest.starts_with("<?")     ? "?>"
                            : rest.starts_with("<!--") ? "-->"
                            : rest.starts_with("<!")   ? ">"
                                                       : nullptr;
        if (!close)
        {
            break;
        }
        const std::size_t end = rest.find(close, 2);
        // A declaration or comment that runs past the head leaves no start tag to find.
        if (end == std::string_view::npos)
        {
            return std::nullopt;
        }
        at += end + std::strlen(close);
    }
    if (at >= head.size() || head[at] != '<')
    {
        return std::nullopt;
    }
    char quote = 0;
    // '>' ends the tag only outside quotes, so an attribute value holding '>' does not cut it
    // short.
    for (std::size_t i = at + 1; i < head.size(); ++i)
    {
        const char c = head[i];
        if (quote)
        {
            quote = c == quote ? 0 : quote;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            std::string tag(head.substr(at, i + 1 - at));
            // A self-closing tag is already a whole element.
            if (tag.ends_with("/>"))
            {
                return tag;
            }
            // The name runs from after '<' to the first space or '/'. For example, `<Preset
            // pluginId="00001234" category="Bass">` gets "</Preset>" appended, so it parses as an
            // empty element with the same attributes.
            std::size_t nameEnd = 1;
            while (nameEnd < tag.size() - 1 && !isSpace(tag[nameEnd]) && tag[nameEnd] != '/')
            {
                ++nameEnd;
            }
            return tag + "</" + tag.substr(1, nameEnd - 1) + ">";
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<std::string> presetFileClaimRefusal(const PresetOwnerIds& owner, PresetFileClaim claim)
{
    if (isOwnPresetFile(owner, claim))
    {
        return std::nullopt;
    }
    // A class id claim is shown as printable ASCII, cut to 32 characters.
    if (const std::string_view* classId = std::get_if<std::string_view>(&claim))
    {
        return "is a preset of another plug-in (class " + printableAscii(classId->substr(0, 32)) + ")";
    }
    const auto upper = [](int32_t id)
    {
        std::string text = hexText(id);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        return text;
    };
    // Ids are shown in upper-case hex. The plug-in id is named only when the owner has one, for
    // example "its id 0000004D, this plug-in's 54735631 or 00001234".
    return "was made for another plug-in (its id " + upper(std::get<int32_t>(claim)) + ", this plug-in's " +
           upper(owner.vst2UniqueId) + (owner.pluginId ? " or " + upper(*owner.pluginId) : "") + ")";
}

std::optional<std::string> presetTextRefusal(std::string_view text, const PresetOwnerIds& owner)
{
    TiXmlDocument document;
    // A text that does not parse, or parses to no root element, is refused alike.
    const TiXmlElement* root = parseXmlText(document, text) ? document.RootElement() : nullptr;
    if (!root)
    {
        return std::string("holds a preset that is no valid XML");
    }
    // A second root element is refused even though the parse yields the first.
    if (root->NextSiblingElement())
    {
        return std::string("holds a preset of more than one root element");
    }
    return rootRefusal(*root, owner);
}

std::optional<std::string> presetHeadRefusal(std::string_view head, const PresetOwnerIds& owner,
                                             std::string* category)
{
    // Only the start tag, closed into a whole element, is parsed. The text past it is never looked
    // at, so the root's children and its end are not checked here.
    const std::optional<std::string> tag = rootStartTag(head);
    TiXmlDocument document;
    const TiXmlElement* root = tag && parseXmlText(document, *tag) ? document.RootElement() : nullptr;
    if (!root)
    {
        return std::string("holds a preset that is no valid XML");
    }
    // The category is written before the root is checked, so it is set even when the root is then
    // refused.
    if (category)
    {
        const char* text = root->Attribute("category");
        *category = text ? text : "";
    }
    return rootRefusal(*root, owner);
}

bool isOwnPresetFile(const PresetOwnerIds& owner, PresetFileClaim claim)
{
    if (const int32_t* fxId = std::get_if<int32_t>(&claim))
    {
        return *fxId == owner.vst2UniqueId || (owner.pluginId && *fxId == *owner.pluginId);
    }
    // A VST3 claim can be the owner's only when the owner has a processor class.
    if (!owner.processorClassId)
    {
        return false;
    }
    uint8_t classId[16];
    std::memcpy(classId, owner.processorClassId->data(), sizeof classId);
    // The owner's 16 bytes are turned into the VST3 class id text and compared with the file's
    // text without regard to case.
    return sameDigits(std::get<std::string_view>(claim), vstPresetClassIdText(classId));
}

std::optional<int32_t> pluginIdOfPresetText(std::string_view text)
{
    TiXmlDocument document;
    // The root's name is not checked here: any parsed root that carries a hex "pluginId" gives its
    // id.
    const TiXmlElement* root = parseXmlText(document, text) ? document.RootElement() : nullptr;
    const char* digits = root ? root->Attribute("pluginId") : nullptr;
    if (!digits)
    {
        return std::nullopt;
    }
    return hexId(digits);
}
} // namespace preset_files
