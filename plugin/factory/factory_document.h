#pragma once
// The factory document "factory.ts.xml": the plug-in's identity (vendor, name, version, class ids)
// and a few options, read once per process by the plug-in factory.

#include "vst/types.h"

#include <cstdint>
#include <string>
#include <string_view>

struct FactorySettings
{
    std::string vendorName; // UTF-8, like every text here
    std::string vendorUrl;
    std::string vendorEmail; // with "mailto:" in front once the document has been read
    std::string pluginName;
    std::string version;
    std::string subCategories;
    std::string outputNames; // enum-list text, one item per output bus
    vst3::Uid processorId{}; // all zero when missing or malformed
    vst3::Uid controllerId{};
    int32_t latencyMode = 0;
    bool outputsAsStereoPairs = false;
    bool emulateIgnorePC = false;
    int32_t pluginId = -1; // -1 until a document has been read, then 0 unless given
};

// Reads the document text. Only the first "Vendor" element and the first "Plugin" element of the
// first "Plugins" element under the document's first element count; a missing attribute keeps its
// default, a text that does not parse keeps every default (plug-in id -1).
FactorySettings readFactoryDocument(std::string_view text);

// "true", "yes", "1" and "false", "no", "0" without regard to case; anything else (or null) gives
// `fallback`.
bool readBoolSetting(const char* text, bool fallback);

// A decimal int32 after optional leading blanks and sign (trailing text ignored); `fallback` when
// there is no number or it does not fit.
int32_t readIntSetting(const char* text, int32_t fallback);
