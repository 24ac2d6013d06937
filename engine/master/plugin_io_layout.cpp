#include "engine/master/plugin_io_layout.h"

#include "engine/util/datatypes.h"
#include "engine/util/number_text.h"
#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"
#include "engine/util/xml_parse.h"
#include "registry/module_factory.h"

#include <tinyxml.h>
#include <tinyxml2.h>

#include <cstring>
#include <string>
#include <string_view>

namespace
{
// The document is read with TinyXML-2, several times faster than the TinyXML the build parses with
// (the processor reads the layout on every load, before any build); a text only TinyXML reads is
// read again with it, so the two never disagree on a document the build accepts. The walk below
// serves both: their element classes share the calls it makes.
bool queryInt(const TiXmlElement& element, const char* name, int& value)
{
    return element.QueryIntAttribute(name, &value) == TIXML_SUCCESS;
}

bool queryInt(const tinyxml2::XMLElement& element, const char* name, int& value)
{
    return element.QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS;
}

template <class Element> std::u16string wideText(const Element& element, const char* name)
{
    const char* text = element.Attribute(name);
    return decodeUtf8(text ? std::string_view(text) : std::string_view());
}

// The first container among the top container's modules, as the build meets it: a container is
// added to its parent before its own modules, inline or oversampled alike.
template <class Element> const Element* firstContainerElement(const Element& top)
{
    const Element* modules = top.FirstChildElement("Modules");
    for (const Element* module = modules ? modules->FirstChildElement("Module") : nullptr; module;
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

template <class Element> PluginIoLayout layoutOf(const Element* root)
{
    PluginIoLayout layout;
    if (!root || std::strcmp(root->Value(), "Document") != 0)
        return layout;
    const Element* dsp = root->FirstChildElement("DSP");
    const Element* top = dsp ? dsp->FirstChildElement() : nullptr;
    const Element* container = top ? firstContainerElement(*top) : nullptr;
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
    const Element* plugs = container->FirstChildElement("Plugs");
    for (const Element* plug = plugs ? plugs->FirstChildElement() : nullptr; plug;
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
    tinyxml2::XMLDocument fast;
    if (fast.Parse(patchText.data(), patchText.size()) == tinyxml2::XML_SUCCESS)
        return layoutOf(fast.RootElement());
    TiXmlDocument document;
    if (!parseXmlText(document, patchText))
        return {};
    return layoutOf(document.RootElement());
}
