// Reading a module's element of the patch document.
#include "engine/core/ug_base.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_creation.h"
#include "engine/core/module_flags.h"
#include "engine/core/plug.h"
#include "engine/util/datatypes.h"
#include "engine/util/packed_xml.h"
#include "engine/util/pin_description.h"
#include "engine/util/xml_attributes.h"
#include "registry/module_info.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Registers the module's handle when the element has an "Id", builds the plugs its description
// defines and its helper modules, then adds one plug per child of "Plugs". After the loop it
// allocates audio buffers, applies the held-back defaults and binds parameter plugs, so a module
// with no "Plugs" child still gets buffers and bindings.
void ug_base::SetupFromXml(ITsAudioMaster* master, const PackedXmlElement& element)
{
    audioMaster = master;
    if (const std::optional<int32_t> id = optionalIntAttribute(element, "Id"))
        master->RegisterHandle(this, *id);

    CreatePlugsFromDescription();
    CreateHelperModules();

    // Pin descriptions for "AutoCopy", asked for once: a module's own descriptions point at its members.
    PinDescriptionList ownPins;
    // DescribePins runs at most once per element, and only when an "AutoCopy" entry is met, so a
    // module whose element has no such entries never builds the list.
    bool ownPinsDescribed = false;
    // Defaults of auto-duplicated plugs wait until every plug exists and audio plugs have buffers.
    std::vector<std::pair<int32_t, std::string>> deferredDefaults;

    const PackedXmlElement* plugsElement = element.FirstChildElement("Plugs");
    for (const PackedXmlElement* plugElement = plugsElement ? plugsElement->FirstChildElement() : nullptr;
         plugElement; plugElement = plugElement->NextSiblingElement())
    {
        const char* defaultText = plugElement->Attribute("Default");
        const std::optional<int32_t> direction = optionalIntAttribute(*plugElement, "Direction");
        // An entry without "Direction" copies an existing pin description, chosen by "AutoCopy";
        // an entry with neither attribute adds no plug but may still queue its default.
        if (!direction)
        {
            if (const std::optional<int32_t> autoCopy = optionalIntAttribute(*plugElement, "AutoCopy"))
            {
                const InterfaceObject* pin = nullptr;
                if (DescribesOwnPins())
                {
                    if (!ownPinsDescribed)
                    {
                        DescribePins(ownPins);
                        ownPinsDescribed = true;
                    }
                    // The index must lie inside the described list: with three described pins,
                    // "AutoCopy" 3 or -1 leaves pin null and no plug is made.
                    if (*autoCopy >= 0 && static_cast<size_t>(*autoCopy) < ownPins.size())
                        pin = ownPins[static_cast<size_t>(*autoCopy)].get();
                }
                else if (auto it = moduleInfo->DspPins().find(*autoCopy); it != moduleInfo->DspPins().end())
                {
                    // DspPins is searched by key, so an "AutoCopy" value that is no pin id also
                    // leaves pin null.
                    pin = it->second.get();
                }
                if (pin)
                {
                    auto* plug = new UPlug(this, *pin);
                    // The plug takes its pin id from the entry's "Id", 0 when absent.
                    plug->pinId = intAttribute(*plugElement, "Id", 0);
                    AddPlug(plug);
                }
            }
            if (defaultText && container_)
                deferredDefaults.emplace_back(intAttribute(*plugElement, "Idx", 0), defaultText);
            continue;
        }

        // A plug the patch defines, such as a container's own plugs. It runs one way or the other.
        if (*direction != DIR_IN && *direction != DIR_OUT)
            continue;
        // "Datatype" defaults to 0 when absent.
        auto* plug = new UPlug(this, static_cast<int8_t>(*direction),
                               static_cast<int8_t>(intAttribute(*plugElement, "Datatype", 0)));
        plug->pinId = 0;
        AddPlug(plug);
        if (defaultText && container_)
            plug->ApplyDefaultText(defaultText);
        // A "TiedTo" handle that finds no module, or finds an object that is not a ug_base, leaves
        // tied null and the plug untied.
        if (flags & module_flags::kTiedPlugs)
        {
            auto* tiedModule =
                dynamic_cast<ug_base*>(master->FindByHandle(intAttribute(*plugElement, "TiedTo", -1)));
            UPlug* tied =
                tiedModule ? tiedModule->PlugAt(intAttribute(*plugElement, "TiedToPinIdx", -1)) : nullptr;
            // A tie joins the two sides of one connection: the plugs face opposite ways and carry
            // one datatype. Any other pair would make one plug use the other's buffer as its own.
            if (tied && tied->direction != plug->direction && tied->datatype == plug->datatype)
            {
                // Each plug of the pair points at the other, so either side reaches its partner.
                plug->proxy = tied;
                tied->proxy = plug;
            }
        }
    }

    AllocateAudioBuffers();
    // Defaults are applied in the order the entries came; an index with no plug is passed over.
    for (const auto& [index, text] : deferredDefaults)
    {
        if (UPlug* plug = PlugAt(index))
            plug->ApplyDefaultText(text);
    }
    BindParameterPlugs();
}

// Only a module whose plug 0 is a MIDI input gets a redirect: a "TS MIDICVRedirect" module is
// created in the same container, its plug 2 feeds this plug 0, and this module's first two plugs
// point their redirect at its plugs 0 and 1. It returns doing nothing when there is no container
// or the module cannot be created.
void ug_base::InsertMidiCvRedirect()
{
    UPlug* first = PlugAt(0);
    if (!first || first->direction != DIR_IN || first->datatype != DT_MIDI)
        return;
    IModuleContainer* container = Container();
    ug_base* redirect = container ? CreateModuleById(u"TS MIDICVRedirect") : nullptr;
    if (!redirect)
        return;
    container->AddModule(redirect);
    redirect->AttachHelperModule(container);
    // The new module shares this module's patchManagerContainer.
    redirect->patchManagerContainer = patchManagerContainer;
    UPlug* midiOut = redirect->PlugAt(2);
    if (midiOut)
        ug_base::ConnectPlugs(this, midiOut, first);
    // The count is bounded by both 2 and the plug count, so a module with one plug sets only plug
    // 0's redirect.
    for (int32_t index = 0; index < 2 && index < static_cast<int32_t>(plugs.size()); ++index)
        plugs[index]->redirect = redirect->PlugAt(index);
}
