// Description lists: description texts of built-in types and the module database.

#include <string>

#include <tinyxml.h>

#include "engine/util/xml_attributes.h"
#include "engine/util/xml_parse.h"
#include "registry/module_factory.h"
#include "registry/registry_diagnostics.h"

void ModuleFactory::RegisterDescriptionXml(const char* descriptionXml)
{
    TiXmlDocument document;
    if (!parseXmlText(document, descriptionXml ? descriptionXml : ""))
        return;
    if (const TiXmlElement* list = document.FirstChildElement("PluginList"))
        RegisterPluginList(*list);
}

void ModuleFactory::RegisterPluginList(const TiXmlElement& pluginList)
{
    for (const TiXmlElement* plugin = pluginList.FirstChildElement("Plugin"); plugin;
         plugin = plugin->NextSiblingElement("Plugin"))
    {
        const std::u16string id = xmlWideText(*plugin, "id");
        if (Module_Info* filed = FindModuleInfo(id))
        {
            // A built-in SDK type is completed by the entry. Any other type keeps its own
            // description: the entry is skipped and the walk goes on, so the types listed after it
            // are still known.
            if (dynamic_cast<Module_Info3_internal*>(filed))
                filed->ReadDescription(*plugin);
            else
                registryDiagnostic([&] { return u"Module list entry skipped, id already in use: " + id; });
            continue;
        }

        const std::u16string packFile = xmlWideText(*plugin, "imbeddedFilename");
        std::unique_ptr<Module_Info> description;
        if (packFile.empty())
            description = std::make_unique<Module_Info3_internal>(id);
        else
            description = std::make_unique<Module_Info3>(id, packFile);
        description->ReadDescription(*plugin);
        const std::u16string readId = description->Id();
        descriptions_.try_emplace(readId, std::move(description));
    }
}

void ModuleFactory::LoadModuleDatabase()
{
    const std::lock_guard lock(mutex_);
    if (databaseLoaded_)
        return;
    databaseLoaded_ = true;

    const auto bytes = findResource_("database.ts.xml");
    if (!bytes)
        return;
    TiXmlDocument document;
    if (!parseXmlText(document, *bytes))
        return;
    const TiXmlElement* root = document.FirstChildElement("Document");
    const TiXmlElement* list = root ? root->FirstChildElement("PluginList") : nullptr;
    if (list)
        RegisterPluginList(*list);
}
