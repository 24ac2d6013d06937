// The description reader: one "Plugin" element of a description text or of the module database
// into a `Module_Info`.

#include <limits>

#include <tinyxml.h>

#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/number_text.h"
#include "engine/util/utf8.h"
#include "engine/util/xml_attributes.h"
#include "engine/util/xml_parse.h"
#include "registry/module_info.h"
#include "registry/registry_diagnostics.h"

namespace
{
// Given as the id of an entry whose "id" attribute is empty, so the type never has an empty id.
constexpr char16_t kBlankId[] = u"<!!!BLANK-ID!!!>";

// Section kinds: which part of the type a section describes.
constexpr int32_t kKindDsp = 0;
constexpr int32_t kKindGui = 1;
// Pins of every kind except `kKindDsp` get `PF_GUI` in `ReadPin`.
constexpr int32_t kKindController = 4;

// A boolean attribute and the flag bit it sets.
struct FlagAttribute
{
    const char* name;
    int32_t flag;
};

// "Pin" attributes and their pin flags, in the order they are read.
constexpr FlagAttribute kPinFlagAttributes[] = {
    {"private", PF_PRIVATE},
    {"autoRename", PF_AUTO_RENAME},
    {"isFilename", PF_FILENAME},
    {"linearInput", PF_LINEAR_INPUT},
    {"ignorePatchChange", PF_IGNORE_PATCH_CHANGE},
    {"autoDuplicate", PF_AUTO_DUPLICATE},
    {"isMinimised", PF_MINIMISED},
    {"isPolyphonic", PF_POLYPHONIC},
    {"autoConfigureParameter", PF_AUTO_CONFIGURE_PARAMETER},
    {"noAutomation", PF_NO_AUTOMATION},
    {"redrawOnChange", PF_REDRAW_ON_CHANGE},
    {"isContainerIoPlug", PF_CONTAINER_IO},
    {"isAdderInputPin", PF_ADDER_INPUT},
};

constexpr FlagAttribute kParameterFlagAttributes[] = {
    {"private", PDF_PRIVATE},
    {"ignorePatchChange", PDF_IGNORE_PATCH_CHANGE},
    {"isFilename", PDF_FILENAME},
    {"isPolyphonic", PDF_POLYPHONIC},
    {"isPolyphonicGate", PDF_POLYPHONIC_GATE},
};

// The SDK's instance-flag attributes of "Plugin" (module flag bits of the engine module).
constexpr FlagAttribute kInstanceFlagAttributes[] = {
    {"polyphonicSource", 0x24}, // polyphonic source and polyphonic
    {"polyphonicAggregator", 0x40}, {"polyphonic", 0x4},
    {"cloned", 0x4100000}, // cloned per voice
    {"voiceMonitorIgnore", 0x2},    {"simdOverwritesBufferEnd", 0x800},
};

struct GraphicsApiName
{
    std::string_view name;
    int32_t code;
    bool noGuiDrawn;
};
// Names are matched exactly. The code goes into `graphicsApi_`, and `noGuiDrawn` also sets
// `MTF_NO_GUI_DRAWN`.
constexpr GraphicsApiName kGraphicsApis[] = {
    {"none", 0, true},         {"HWND", 1, false},   {"composited", 2, false},
    {"WPF-internal", 4, true}, {"VSTGUI", 5, false}, {"VexaGui", 6, false},
};

std::u16string unknownDatatypeText(const std::u16string& fileName, int32_t id, std::string_view name)
{
    return u"err. module XML file (" + fileName + u"): parameter id " + intToWide(id) +
           u" unknown datatype '" + decodeUtf8(name) +
           u"'. Valid [float, int ,string, blob, midi ,bool ,enum ,double]";
}
} // namespace

// Can run more than once on one object, as when a database entry completes a built-in type. The
// audio and GUI sections are read only once per object through their `...SectionRead_` flags.
// Parameters, controller pins and patch points are read on every call, so patch points are
// appended again.
void Module_Info::ReadDescription(const TiXmlElement& plugin)
{
    id_ = xmlWideText(plugin, "id");
    if (id_.empty())
        id_ = kBlankId;
    name_ = xmlWideText(plugin, "name");
    if (name_.empty())
        name_ = id_;
    category_ = xmlWideText(plugin, "category");
    helpUrl_ = xmlWideText(plugin, "helpUrl");

    // These two flags are only added here, so a later call cannot clear what an earlier one set.
    if (xmlIsTrue(plugin, "polyphonicSource"))
        typeFlags_ |= MTF_POLYPHONIC | MTF_POLYPHONIC_SOURCE;
    if (xmlIsTrue(plugin, "AlwaysExport"))
        typeFlags_ |= MTF_ALWAYS_EXPORT;

    // Parameters are read before any pin section, so `checkPin` can find a parameter that the same
    // entry defines.
    if (const TiXmlElement* parameters = plugin.FirstChildElement("Parameters"))
        ReadParameters(*parameters);

    if (const TiXmlElement* audio = plugin.FirstChildElement("Audio"); audio && !audioSectionRead_)
    {
        // Only a parseable leading integer changes the latency; otherwise the previous value
        // stays.
        if (const auto latency = leadingInt(xmlText(*audio, "latency")))
            latency_ = *latency;
        audioSectionRead_ = true;
        ReadPins(*audio, dspPins_, kKindDsp);
    }
    if (const TiXmlElement* gui = plugin.FirstChildElement("GUI"); gui && !guiSectionRead_)
    {
        guiSectionRead_ = true;
        // Set first, then cleared only by an explicit DisplayOnPanel="false".
        typeFlags_ |= MTF_DISPLAY_ON_PANEL;
        ReadPins(*gui, guiPins_, kKindGui);
        if (xmlIsFalse(*gui, "DisplayOnPanel"))
            typeFlags_ &= ~MTF_DISPLAY_ON_PANEL;
        if (xmlIsFalse(*gui, "DisplayOnStructure"))
            typeFlags_ &= ~MTF_DISPLAY_ON_STRUCTURE;
    }
    if (const TiXmlElement* controller = plugin.FirstChildElement("Controller"))
        ReadPins(*controller, controllerPins_, kKindController);

    // Uses the flags rather than this element's sections, so a part read by an earlier call, or by
    // `AddSdkGuiPart`, still counts.
    if (guiSectionRead_)
        hasGuiPart_ = true;
    if (audioSectionRead_)
    {
        hasDspPart_ = true;
        typeFlags_ |= MTF_DISPLAY_ON_STRUCTURE;
    }

    if (const TiXmlElement* patchPoints = plugin.FirstChildElement("PatchPoints"))
    {
        for (const TiXmlElement* point = patchPoints->FirstChildElement("PatchPoint"); point;
             point = point->NextSiblingElement("PatchPoint"))
        {
            PatchPointDescription description;
            // The center is split at its first comma: "12,40" gives x 12 and y 40. Without a
            // comma, both keep their default values.
            description.pinId = parseInt(xmlText(*point, "pinId"));
            const std::string_view center = xmlText(*point, "center");
            if (const auto comma = center.find(','); comma != std::string_view::npos)
            {
                description.centerX = parseInt(center.substr(0, comma));
                description.centerY = parseInt(center.substr(comma + 1));
            }
            description.radius = parseInt(xmlText(*point, "radius"));
            patchPoints_.push_back(description);
        }
    }
}

void Module_Info::ReadParameters(const TiXmlElement& parameters)
{
    for (const TiXmlElement* element = parameters.FirstChildElement("Parameter"); element;
         element = element->NextSiblingElement("Parameter"))
    {
        auto parameter = std::make_unique<ParameterDescription>();
        // Several parameters parse to the same id unless the id is given.
        parameter->id = parseInt(xmlText(*element, "id"));

        int datatype = 0;
        const std::string_view datatypeName = xmlText(*element, "datatype");
        // An unknown datatype name is reported, and the parameter keeps datatype 0.
        if (!datatypeFromName(datatypeName, datatype))
            registryDiagnostic([&] { return unknownDatatypeText(FileName(), parameter->id, datatypeName); });
        parameter->datatype = static_cast<uint8_t>(datatype);

        parameter->name = xmlWideText(*element, "name");
        parameter->defaultText = xmlWideText(*element, "default");
        parameter->metadata = xmlWideText(*element, "metadata");

        int automation = -1;
        if (!automationTypeFromName(xmlText(*element, "automation"), automation))
        {
            automation = static_cast<int32_t>(0xFF000000u); // -1 shifted into the class byte
            registryDiagnostic(
                [&]
                {
                    return u"err. module XML file (" + FileName() + u"): pin id " + intToWide(parameter->id) +
                           u" unknown automation type.";
                });
        }
        parameter->automation = automation;

        // Flags are only ORed in from attributes set to true. Only an explicit false on
        // "persistant" clears `PDF_PERSISTENT`.
        for (const auto& attribute : kParameterFlagAttributes)
            if (xmlIsTrue(*element, attribute.name))
                parameter->flags |= attribute.flag;
        if (xmlIsFalse(*element, "persistant"))
            parameter->flags &= ~PDF_PERSISTENT;

        // With a repeated id, `try_emplace` keeps the first parameter and drops later ones without
        // a message.
        parameters_.try_emplace(parameter->id, std::move(parameter));
    }
    // Set even for a section with no Parameter elements.
    hasParameters_ = true;
}

// A pin without an id takes one past the previous pin's id. Ids 5, none, none give 5, 6 and 7. A
// Group recurses with its own counter starting at 0. After the group, the outer counter goes on
// from the last pin outside it.
void Module_Info::ReadPins(const TiXmlElement& section, PinMap& pins, int32_t kind)
{
    // Character data and comments between the elements are skipped.
    int32_t index = 0;
    for (const TiXmlElement* element = section.FirstChildElement(); element;
         element = element->NextSiblingElement())
    {
        const std::string_view value = element->ValueStr();
        if (value == "Pin")
        {
            const int32_t pinId = ReadPin(*element, pins, kind, index);
            // Stops at the int32 maximum instead of overflowing. The next unnumbered pin then gets
            // the same id and is reported as used twice.
            index = pinId < std::numeric_limits<int32_t>::max() ? pinId + 1 : pinId;
        }
        else if (value == "Group")
            ReadPins(*element, pins, kind);
    }
}

int32_t Module_Info::ReadPin(const TiXmlElement& element, PinMap& pins, int32_t kind, int32_t index)
{
    // A missing or non-numeric id falls back to the running index.
    const int32_t pinId = leadingInt(xmlText(element, "id")).value_or(index);

    DescriptionPinRecord record;
    record.name = xmlWideText(element, "name");

    int datatype = DT_FLOAT; // also for a datatype name the table does not know
    const std::string_view datatypeName = xmlText(element, "datatype");
    if (!datatypeFromName(datatypeName, datatype))
        registryDiagnostic([&] { return unknownDatatypeText(FileName(), pinId, datatypeName); });
    record.defaultText = xmlWideText(element, "default");

    // A default of "0.5" becomes 5. `DT_VOLTS` replaces whatever datatype the attribute named,
    // including an unknown one.
    if (xmlText(element, "rate") == "audio")
    {
        // Audio pins run in volts: 1.0 in a description is 10 V.
        if (!record.defaultText.empty())
        {
            float volts = parseFloat(xmlText(element, "default"));
            volts *= 10.0f;
            record.defaultText = doubleToWide(volts);
        }
        datatype = DT_VOLTS;
    }
    record.datatype = static_cast<int8_t>(datatype);
    // Any direction other than exactly "out" makes an input.
    record.direction = xmlText(element, "direction") == "out" ? DIR_OUT : DIR_IN;

    record.flags = (kind == kKindDsp) ? 0 : PF_GUI;
    for (const auto& attribute : kPinFlagAttributes)
        if (xmlIsTrue(element, attribute.name))
            record.flags |= attribute.flag;

    int32_t parameterId = -1;
    const std::string_view parameterIdText = xmlText(element, "parameterId");
    if (!parameterIdText.empty())
    {
        parameterId = parseInt(parameterIdText);
        record.flags |= PF_PATCH_PARAMETER | PF_PRIVATE;
    }

    int32_t parameterField = FT_VALUE;
    record.hostConnect = xmlWideText(element, "hostConnect");
    // Only host-connect and parameter pins read "parameterField"; all other pins keep `FT_VALUE`.
    if (!record.hostConnect.empty() || !parameterIdText.empty())
        parameterField = parseInt(xmlText(element, "parameterField"));
    if (!record.hostConnect.empty())
        record.flags |= PF_HOST_CONNECT | PF_PRIVATE;

    record.metadata = xmlWideText(element, "metadata");

    // On a repeated id the first pin stays. The id is still returned, so numbering goes on after
    // it.
    if (pins.contains(pinId))
    {
        registryDiagnostic([&] { return diagnosticPrefix() + intToWide(pinId) + u" used twice."; });
        return pinId;
    }
    auto pin = std::make_unique<InterfaceObject>(pinId, record);
    pin->SetParameterId(parameterId);
    pin->SetParameterField(parameterField);
    checkPin(*pin);
    pins.emplace(pinId, std::move(pin));
    return pinId;
}

// Shared by the repeated-id message and every `checkPin` message.
std::u16string Module_Info::diagnosticPrefix() const
{
    return u"ERROR. module XML file (" + FileName() + u"): pin id ";
}

// Rules a description's pins should keep. A pin that breaks one stays as read.
void Module_Info::checkPin(const InterfaceObject& pin) const
{
    if (!pin.IsParameterPin())
        return;
    // Each broken rule gives its own message, and the checks go on after it.
    const auto complain = [&](std::u16string suffix)
    { registryDiagnostic([&] { return diagnosticPrefix() + intToWide(pin.PinId()) + suffix; }); };
    if (pin.Direction() == DIR_OUT && pin.IsGuiPin())
        complain(u" Can't have isParameter on output Gui Pin");
    if (!pin.IsPrivate())
        complain(u" Patch-store input pins must have private=true.");
    if (pin.ParameterField() != FT_VALUE && !pin.IsGuiPin())
        complain(u" parameterField not supported on Audio (DSP) pins.");
    if (!parameters_.contains(pin.ParameterId()))
        complain(u" parameter: " + intToWide(pin.ParameterId()) + u" not defined");
    if (pin.IsAutoDuplicate())
        complain(u"  - can't have both 'autoDuplicate' and 'parameterId'");
}

void Module_Info3_base::ReadDescription(const TiXmlElement& plugin)
{
    // The base reader runs first. The instance flags are then ORed in, and a flag set by an
    // earlier call is never cleared.
    Module_Info::ReadDescription(plugin);

    for (const auto& attribute : kInstanceFlagAttributes)
        if (xmlIsTrue(plugin, attribute.name))
            instanceFlags_ |= attribute.flag;

    std::string_view api;
    // A "graphicsApi" on the GUI element wins over one on the Plugin element.
    if (const TiXmlElement* gui = plugin.FirstChildElement("GUI"))
        api = xmlText(*gui, "graphicsApi");
    if (api.empty())
        api = xmlText(plugin, "graphicsApi");

    // Reset on each call. A missing name sets `MTF_NO_GUI_DRAWN`; an unknown name leaves the code
    // 0 without setting the flag.
    graphicsApi_ = 0;
    if (api.empty())
    {
        typeFlags_ |= MTF_NO_GUI_DRAWN;
        return;
    }
    for (const auto& known : kGraphicsApis)
    {
        if (known.name == api)
        {
            graphicsApi_ = known.code;
            if (known.noGuiDrawn)
                typeFlags_ |= MTF_NO_GUI_DRAWN;
        }
    }
}

// Reads only the first Plugin under a PluginList root. A parse failure or no Plugin leaves the
// object unchanged.
void Module_Info::ReadFirstPluginOf(const char* descriptionXml)
{
    TiXmlDocument document;
    if (!parseXmlText(document, descriptionXml ? descriptionXml : ""))
        return;
    const TiXmlElement* list = document.FirstChildElement("PluginList");
    const TiXmlElement* plugin = list ? list->FirstChildElement("Plugin") : nullptr;
    if (!plugin)
        return;
    id_ = xmlWideText(*plugin, "id");
    ReadDescription(*plugin);
}

// Takes only the GUI pins of the first Plugin. Nothing changes when a GUI section was already
// read, when there is no routine, or when the text has no GUI element.
void Module_Info::AddSdkGuiPart(const char* descriptionXml, SdkCreateRoutine createGui)
{
    if (guiSectionRead_ || !createGui)
        return;
    TiXmlDocument document;
    const TiXmlElement* list = !parseXmlText(document, descriptionXml ? descriptionXml : "")
                                   ? nullptr
                                   : document.FirstChildElement("PluginList");
    const TiXmlElement* plugin = list ? list->FirstChildElement("Plugin") : nullptr;
    const TiXmlElement* gui = plugin ? plugin->FirstChildElement("GUI") : nullptr;
    if (!gui)
        return;
    // Marks the GUI as read, so a later `ReadDescription` skips its GUI section and does not file
    // these pins twice.
    guiSectionRead_ = true;
    hasGuiPart_ = true;
    typeFlags_ |= MTF_DISPLAY_ON_PANEL;
    ReadPins(*gui, guiPins_, kKindGui);
    createGui_ = createGui;
}
