/*
 * Converts between lists of named presets and one bank document. bankXml uses tinyxml2 to copy
 * each preset's root "Preset" element under a "Presets" root. readBank parses with TinyXML and
 * prints each element as a document of its own.
 */
#include "plugin/preset_files/bank_file.h"

#include "engine/util/xml_parse.h"
#include "plugin/preset_files/preset_file_bytes.h"

#include <tinyxml.h>
#include <tinyxml2.h>

namespace preset_files
{
std::string bankXml(const std::vector<BankPreset>& presets)
{
    tinyxml2::XMLDocument bank;
    bank.InsertEndChild(bank.NewDeclaration());
    tinyxml2::XMLElement* root = bank.NewElement("Presets");
    bank.InsertEndChild(root);
    for (const BankPreset& preset : presets)
    {
        tinyxml2::XMLDocument document;
        // Each preset is parsed separately, so a broken text drops only that preset.
        if (document.Parse(preset.text.data(), preset.text.size()) != tinyxml2::XML_SUCCESS)
        {
            continue;
        }
        const tinyxml2::XMLElement* element = document.FirstChildElement("Preset");
        if (!element)
        {
            continue;
        }
        // The clone is made in the bank document so that it can be inserted there. The name
        // attribute then replaces any name the preset already had, so "<Preset name="old"/>" saved
        // as "B" reads back as "B".
        tinyxml2::XMLNode* copy = element->DeepClone(&bank);
        copy->ToElement()->SetAttribute("name", preset.name.c_str());
        root->InsertEndChild(copy);
    }
    tinyxml2::XMLPrinter printer;
    bank.Print(&printer);
    // The printer's size includes the terminating null, so one byte less is copied.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

std::optional<std::vector<BankPreset>> readBank(std::string_view xml)
{
    TiXmlDocument document;
    if (!parseXmlText(document, xml))
    {
        return std::nullopt;
    }
    std::vector<BankPreset> presets;
    const TiXmlElement* root = document.FirstChildElement("Presets");
    // Without a "Presets" root the loop never runs, so the result is an empty list, not nothing.
    for (const TiXmlElement* element = root ? root->FirstChildElement("Preset") : nullptr; element;
         element = element->NextSiblingElement())
    {
        const char* name = element->Attribute("name");
        if (!name)
        {
            name = element->Attribute("Name");
        }
        TiXmlDocument single;
        single.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
        // The element is copied into a new document with a version 1.0 declaration, so each preset
        // text stands on its own.
        single.InsertEndChild(*element);
        TiXmlPrinter printer;
        printer.SetIndent(" ");
        single.Accept(&printer);
        presets.push_back({name ? name : "", printer.Str()});
    }
    return presets;
}

bool writeBank(const std::string& path, const std::vector<BankPreset>& presets)
{
    return writePresetFileBytes(path, bankXml(presets));
}

std::optional<std::vector<BankPreset>> readBankFile(const std::string& path)
{
    const std::optional<std::string> bytes = readPresetFileBytes(path);
    return bytes ? readBank(*bytes) : std::nullopt;
}
} // namespace preset_files
