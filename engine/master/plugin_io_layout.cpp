#include "engine/master/plugin_io_layout.h"

#include "engine/util/datatypes.h"
#include "engine/util/number_text.h"
#include "engine/util/pin_description.h"
#include "engine/util/shared_xml_document.h"
#include "engine/util/utf8.h"
#include "registry/module_factory.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
#include <string_view>

namespace
{
bool queryInt(const TiXmlElement& element, const char* name, int& value)
{
    return element.QueryIntAttribute(name, &value) == TIXML_SUCCESS;
}

std::u16string wideText(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return decodeUtf8(text ? std::string_view(text) : std::string_view());
}

// The first container among the top container's modules, as the build meets it: a container is
// added to its parent before its own modules, inline or oversampled alike.
const TiXmlElement* firstContainerElement(const TiXmlElement& top)
{
    const TiXmlElement* modules = top.FirstChildElement("Modules");
    for (const TiXmlElement* module = modules ? modules->FirstChildElement("Module") : nullptr; module;
         module = module->NextSiblingElement("Module"))
    {
        if (wideText(*module, "Type") == u"Container")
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

PluginIoLayout layoutOf(const TiXmlElement* root)
{
    PluginIoLayout layout;
    if (!root || std::strcmp(root->Value(), "Document") != 0)
        return layout;
    const TiXmlElement* dsp = root->FirstChildElement("DSP");
    const TiXmlElement* top = dsp ? dsp->FirstChildElement() : nullptr;
    const TiXmlElement* container = top ? firstContainerElement(*top) : nullptr;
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
    const TiXmlElement* plugs = container->FirstChildElement("Plugs");
    for (const TiXmlElement* plug = plugs ? plugs->FirstChildElement() : nullptr; plug;
         plug = plug->NextSiblingElement())
    {
        int direction = 0;
        if (queryInt(*plug, "Direction", direction))
        {
            const char* datatype = plug->Attribute("Datatype");
            if (direction == DIR_IN || direction == DIR_OUT)
                count(layout, direction,
                      static_cast<int8_t>(datatype ? leadingInt(datatype).value_or(0) : 0));
            continue;
        }
        int autoCopy = 0;
        if (!queryInt(*plug, "AutoCopy", autoCopy))
            continue;
        if (auto it = info->DspPins().find(autoCopy); it != info->DspPins().end())
            count(layout, it->second->Direction(), it->second->Datatype());
    }
    return layout;
}
} // namespace

PluginIoLayout ReadPluginIoLayout(std::string_view patchText)
{
    // The document the build reads: parsed once per process, here for the first instance's buses.
    const std::shared_ptr<const TiXmlDocument> document = sharedXmlDocument(patchText);
    return document ? layoutOf(document->RootElement()) : PluginIoLayout{};
}
