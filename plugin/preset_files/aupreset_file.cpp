/*
 * Writes and reads property-list presets with tinyxml2. auPresetXml builds a plist with a name
 * pair and a TSPRESET pair. presetTextFromAuPreset finds the string that follows the TSPRESET key.
 * The two file functions wrap these around the shared helpers for preset file bytes.
 */
#include "plugin/preset_files/aupreset_file.h"

#include "plugin/preset_files/preset_file_bytes.h"

#include <tinyxml2.h>

#include <cstring>
#include <optional>

namespace preset_files
{
namespace
{
void appendPair(tinyxml2::XMLElement& dict, const char* key, std::string_view value)
{
    // SetText escapes markup, so preset XML such as "<Preset/>" is stored as "&lt;Preset/&gt;" and
    // comes back whole when parsed.
    dict.InsertNewChildElement("key")->SetText(key);
    dict.InsertNewChildElement("string")->SetText(std::string(value).c_str());
}
} // namespace

std::string auPresetXml(std::string_view programName, std::string_view text)
{
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* plist = document.NewElement("plist");
    document.InsertEndChild(plist);
    plist->SetAttribute("version", "1.0");
    tinyxml2::XMLElement* dict = plist->InsertNewChildElement("dict");
    appendPair(*dict, "name", programName);
    appendPair(*dict, "TSPRESET", text);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating null, and that byte is left out of the returned string.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

std::string presetTextFromAuPreset(std::string_view xml)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
    {
        return {};
    }
    const tinyxml2::XMLElement* plist = document.FirstChildElement("plist");
    // Only the first top-level "plist" and its first "dict" are examined. A file whose root is
    // "dict" gives empty text.
    const tinyxml2::XMLElement* dict = plist ? plist->FirstChildElement("dict") : nullptr;
    if (!dict)
    {
        return {};
    }
    bool presetKey = false;
    for (const tinyxml2::XMLElement* element = dict->FirstChildElement(); element;
         element = element->NextSiblingElement())
    {
        const char* text = element->GetText();
        if (std::strcmp(element->Name(), "key") == 0)
        {
            // Every key sets or clears the flag. Another key between TSPRESET and the string
            // cancels the pair, while other elements in between do not.
            presetKey = text && std::strcmp(text, "TSPRESET") == 0;
        }
        else if (presetKey && std::strcmp(element->Name(), "string") == 0)
        {
            // The text is held to the one limit of every preset text, however the file escapes it.
            return text && std::strlen(text) <= kMaxPresetTextBytes ? text : "";
        }
    }
    return {};
}

bool writeAuPreset(const std::string& path, std::string_view programName, std::string_view text)
{
    return writePresetFileBytes(path, auPresetXml(programName, text));
}

std::string readAuPreset(const std::string& path)
{
    const std::optional<std::string> bytes = readPresetFileBytes(path);
    return bytes ? presetTextFromAuPreset(*bytes) : std::string();
}
} // namespace preset_files
