#include "engine/master/plugin_io_layout.h"

#include "engine/util/datatypes.h"
#include "engine/util/packed_xml.h"
#include "engine/util/pin_description.h"
#include "engine/util/shared_xml_document.h"
#include "engine/util/xml_attributes.h"
#include "registry/module_factory.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace
{
// The first container among the top container's modules, as the build meets it: a container is
// added to its parent before its own modules, inline or oversampled alike.
const PackedXmlElement* firstContainerElement(const PackedXmlElement& top)
{
    const PackedXmlElement* modules = top.FirstChildElement("Modules");
    for (const PackedXmlElement* module = modules ? modules->FirstChildElement("Module") : nullptr; module;
         module = module->NextSiblingElement("Module"))
    {
        if (xmlWideText(*module, "Type") == u"Container")
            return module;
    }
    return nullptr;
}

void count(PluginIoLayout& layout, int32_t direction, int32_t datatype)
{
    if (datatype == DT_VOLTS)
        ++(direction == DIR_OUT ? layout.outputs : layout.inputs);
    else if (datatype == DT_MIDI && direction == DIR_IN)
        layout.midiInput = true;
}

PluginIoLayout layoutOf(const PackedXmlElement* root)
{
    PluginIoLayout layout;
    if (!root || std::strcmp(root->Value(), "Document") != 0)
        return layout;
    const PackedXmlElement* dsp = root->FirstChildElement("DSP");
    const PackedXmlElement* top = dsp ? dsp->FirstChildElement() : nullptr;
    const PackedXmlElement* container = top ? firstContainerElement(*top) : nullptr;
    if (!container)
        return layout;

    moduleFactory().LoadModuleDatabase();
    const Module_Info* info = moduleFactory().FindModuleInfo(u"Container");
    if (!info)
        return layout;
    // The container's plugs in the order the build makes them: those of its description, then
    // those the document lists (its own, and copies of description pins).
    for (const auto& [pinId, pin] : info->DspPins())
    {
        if (pin->GetsAutomaticPlug())
            count(layout, pin->Direction(), pin->Datatype());
    }
    const PackedXmlElement* plugs = container->FirstChildElement("Plugs");
    for (const PackedXmlElement* plug = plugs ? plugs->FirstChildElement() : nullptr; plug;
         plug = plug->NextSiblingElement())
    {
        if (const std::optional<int32_t> direction = optionalIntAttribute(*plug, "Direction"))
        {
            if (*direction == DIR_IN || *direction == DIR_OUT)
                count(layout, *direction, static_cast<int8_t>(intAttribute(*plug, "Datatype", 0)));
            continue;
        }
        const std::optional<int32_t> autoCopy = optionalIntAttribute(*plug, "AutoCopy");
        if (!autoCopy)
            continue;
        if (auto it = info->DspPins().find(*autoCopy); it != info->DspPins().end())
            count(layout, it->second->Direction(), it->second->Datatype());
    }
    return layout;
}
} // namespace

PluginIoLayout ReadPluginIoLayout(std::string_view patchText)
{
    // The document the build reads: parsed once per process, here for the first instance's buses.
    const std::shared_ptr<const PackedXml> document = sharedXmlDocument(patchText);
    return document ? layoutOf(document->RootElement()) : PluginIoLayout{};
}
