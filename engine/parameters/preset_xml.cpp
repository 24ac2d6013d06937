// The DSP side of the preset XML: the values of the manager's parameters by parameter handle.
//
//   <?xml version="1.0" ?>
//   <Preset pluginId="%08x" name="..." category="...">
//    <Param id="handle" val="value text" MIDI="controller id" MIDI_SYSEX="..." />
//   </Preset>
//
// One blank of indent per level, "\n" line breaks. Values are those of patch 0 and voice 0, in each
// type's text form (numbers independent of the process locale). Readers also accept the root
// "Parameters".

#include "dsp_patch_manager.h"

#include "dsp_patch_parameter_base.h"
#include "engine/util/xml_attributes.h"
#include "engine/util/xml_parse.h"

#include "engine/util/host_controls.h"
#include "engine/util/text_helpers.h"
#include "engine/util/utf8.h"

#include <tinyxml.h>

#include <cstdio>

// The program-name and program-category parameters become the root's name and category attributes
// instead of Param elements. Every other parameter is written when persistent, or, with
// includeUnsaved, when it has no host control (-1) and at least one plug. In
// UnsavedParametersThatDrivePlugsOnRequest, handle 1 is written only on request, and handle 3
// (host control 25) never is.
void DspPatchManager::GetPresetXml(std::string& text, bool includeUnsaved)
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("Preset");
    document.LinkEndChild(root);

    char pluginId[16];
    // Eight lowercase hex digits, zero-padded, so 0x1234ABCD prints as "1234abcd"; 16 bytes hold
    // them and the terminator.
    std::snprintf(pluginId, sizeof pluginId, "%08x", static_cast<unsigned>(presetPluginId()));
    root->SetAttribute("pluginId", pluginId);

    std::string name;
    std::string category;
    for (const auto& parameter : parameters_)
    {
        // If several parameters carry this host control, the text of the last one in parameters_
        // wins.
        if (parameter->hostControl == HC_PROGRAM_NAME)
        {
            name = parameter->GetValueText(0, 0);
            continue;
        }
        if (parameter->hostControl == HC_PROGRAM_CATEGORY)
        {
            category = parameter->GetValueText(0, 0);
            continue;
        }
        const bool unsavedButWanted =
            includeUnsaved && parameter->hostControl == -1 && !parameter->Plugs().empty();
        if (!parameter->persistent && !unsavedButWanted)
            continue;

        auto* param = new TiXmlElement("Param");
        param->SetAttribute("id", parameter->handle);
        param->SetAttribute("val", parameter->GetValueText(0, 0));
        // MIDI_SYSEX appears only next to an assigned controller; the UTF-16 text is written as
        // UTF-8.
        if (parameter->controllerId != -1)
        {
            param->SetAttribute("MIDI", parameter->controllerId);
            if (!parameter->sysex.empty())
                param->SetAttribute("MIDI_SYSEX", encodeUtf8(parameter->sysex));
        }
        root->LinkEndChild(param);
    }
    // These attributes are set after the loop, so they follow pluginId, matching kEveryType. An
    // empty name or category is left out rather than written as "".
    if (!name.empty())
        root->SetAttribute("name", name);
    if (!category.empty())
        root->SetAttribute("category", category);

    TiXmlPrinter printer;
    // A one-blank indent and "\n" give the exact bytes the tests compare against.
    printer.SetIndent(" ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    text = printer.Str();
}

// The name and category go first, from the root's attributes; a missing attribute reads as empty
// and so clears them. The Param elements follow in document order.
void DspPatchManager::SetPresetXml(const std::string& text)
{
    TiXmlDocument document;
    if (!parseXmlText(document, text))
        return;
    const TiXmlElement* root = document.FirstChildElement("Preset");
    if (root == nullptr)
        root = document.FirstChildElement("Parameters");
    if (root == nullptr)
        return;

    // Only texts made for this kind of plug-in carry MIDI assignments worth taking.
    const bool midiToo = root->Attribute("pluginId") != nullptr;

    const std::string name = nullToEmpty(root->Attribute("name"));
    const std::string category = nullToEmpty(root->Attribute("category"));
    for (const auto& parameter : parameters_)
    {
        const std::string* value = parameter->hostControl == HC_PROGRAM_NAME       ? &name
                                   : parameter->hostControl == HC_PROGRAM_CATEGORY ? &category
                                                                                   : nullptr;
        // Apply runs only when SetValueFromText returns true. Reading the same text twice adds no
        // parameter changes the second time.
        if (value != nullptr && parameter->SetValueFromText(*value, 0, 0))
            parameter->Apply(false, 0, false);
    }

    for (const TiXmlElement* param = root->FirstChildElement("Param"); param != nullptr;
         param = param->NextSiblingElement("Param"))
    {
        // A Param without an id is skipped rather than looked up under intAttribute's default of
        // -1.
        if (param->Attribute("id") == nullptr)
            continue;
        dsp_patch_parameter_base* parameter = FindParameterByHandle(intAttribute(*param, "id", -1));
        if (parameter == nullptr)
            continue;

        if (midiToo && param->Attribute("MIDI") != nullptr)
        {
            const int32_t controllerId = intAttribute(*param, "MIDI", -1);
            // A MIDI value of -1 keeps the current assignment and its sysex. Otherwise the sysex
            // is replaced before the controller id is set; a missing MIDI_SYSEX leaves it empty in
            // MidiAssignmentsComeOnlyWithPluginId.
            if (controllerId != -1)
            {
                parameter->sysex = decodeUtf8(param->Attribute("MIDI_SYSEX"));
                parameter->SetControllerId(controllerId, false);
            }
        }

        // The MIDI assignment above is still taken here; only the value is skipped.
        // ignoreProgramChange counts only while emulateIgnoreProgramChange_ is set.
        if (parameter->polyphonic || (emulateIgnoreProgramChange_ && parameter->ignoreProgramChange))
            continue;
        const char* value = param->Attribute("val");
        // A Param without "val" leaves the value as it was.
        if (value != nullptr && parameter->SetValueFromText(value, 0, 0))
            parameter->Apply(false, 0, false);
    }
}
