/*
 * Parses the factory document into FactorySettings with tinyxml2 and supplies the text readers it
 * uses for options. readFactoryDocument finds fixed elements, turns each attribute into a string,
 * class id or number through the helpers below, and returns one filled settings value; no state is
 * kept between calls.
 */
#include "plugin/factory/factory_document.h"

#include "vst/uid_text.h"

#include <tinyxml2.h>

#include <charconv>
#include <string>

namespace
{
// Lowers only ASCII A to Z, whatever the locale; other bytes, UTF-8 ones included, pass through,
// so "YeS" becomes "yes".
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Gives an empty string for a null element as well as for a missing attribute, so callers may pass
// an element they have not checked.
std::string textAttribute(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : "";
}

// A class id that is missing or fails to parse as registry text yields the all-zero Uid instead of
// an error.
vst3::Uid classIdAttribute(const tinyxml2::XMLElement* element, const char* name)
{
    const auto uid = vst3::uidFromRegistryString(textAttribute(element, name));
    return uid ? *uid : vst3::Uid{};
}
} // namespace

bool readBoolSetting(const char* text, bool fallback)
{
    if (!text)
    {
        return fallback;
    }
    // Matching is exact after lowering, with no trimming, so " true" falls back.
    const std::string lower = lowerAscii(text);
    if (lower == "true" || lower == "yes" || lower == "1")
    {
        return true;
    }
    if (lower == "false" || lower == "no" || lower == "0")
    {
        return false;
    }
    return fallback;
}

int32_t readIntSetting(const char* text, int32_t fallback)
{
    if (!text)
    {
        return fallback;
    }
    std::string_view s(text);
    // from_chars rejects leading blanks, so spaces, tabs, CR and LF are stripped first.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    {
        s.remove_prefix(1);
    }
    // from_chars takes a leading minus but not a plus, so the plus is removed here: "+7" reads as
    // 7.
    if (!s.empty() && s.front() == '+')
    {
        s.remove_prefix(1);
    }
    int32_t value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // Parsing stops at the first non-digit, so "-12abc" gives -12; no digits, or a value past the
    // int32 range, gives the fallback.
    return r.ec == std::errc() ? value : fallback;
}

FactorySettings readFactoryDocument(std::string_view text)
{
    FactorySettings settings;
    tinyxml2::XMLDocument doc;
    // On a failed parse the defaults stay untouched, pluginId included at -1, which is how callers
    // tell that no document was read.
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    {
        return settings;
    }
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (!root)
    {
        return settings;
    }

    const tinyxml2::XMLElement* vendor = root->FirstChildElement("Vendor");
    settings.vendorName = textAttribute(vendor, "Name");
    settings.vendorUrl = textAttribute(vendor, "Url");
    settings.vendorEmail = "mailto:" + textAttribute(vendor, "Email");

    const tinyxml2::XMLElement* plugins = root->FirstChildElement("Plugins");
    const tinyxml2::XMLElement* plugin = plugins ? plugins->FirstChildElement("Plugin") : nullptr;
    settings.pluginName = textAttribute(plugin, "Name");
    settings.version = textAttribute(plugin, "Version");
    settings.processorId = classIdAttribute(plugin, "ProcessorId");
    settings.controllerId = classIdAttribute(plugin, "ControllerId");
    // Set before the Plugin check, so any document that parses reports 0 even without a Plugin
    // element.
    settings.pluginId = 0;
    if (plugin)
    {
        settings.pluginId = readIntSetting(plugin->Attribute("PluginID"), 0);
        settings.subCategories = textAttribute(plugin, "subCategories");
        settings.latencyMode = readIntSetting(plugin->Attribute("latencyCompensation"), 0);
        settings.outputsAsStereoPairs = readBoolSetting(plugin->Attribute("outputsAsStereoPairs"), false);
        settings.emulateIgnorePC = readBoolSetting(plugin->Attribute("emulateIgnorePC"), false);
        settings.outputNames = textAttribute(plugin, "outputNames");
    }
    return settings;
}
