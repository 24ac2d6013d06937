/*
 * Turns the parameter document's text into records: readParameterDocument walks the shared parsed
 * tree and hands each Parameter element to readParameter and each ChildController element to
 * readChildController, whose attribute helpers fall back to fixed defaults. Decimal attributes go
 * through from_chars, which ignores the process locale, once numberStart has stripped what
 * from_chars would refuse. Each voice value's text goes through controllerRawFromText, the same
 * conversion exported for other value texts, so enum values come out 4 bytes wide.
 */
#include "plugin/controller/parameter_document.h"

#include "engine/util/datatypes.h"
#include "engine/util/packed_xml.h"
#include "engine/util/shared_xml_document.h"
#include "engine/util/text_helpers.h"
#include "engine/util/utf8.h"
#include "engine/util/xml_attributes.h"
#include "plugin/controller/controller_parameter.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// The text after leading blanks and one '+' (from_chars takes no '+').
std::string_view numberStart(const char* text)
{
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r')))
    {
        s.remove_prefix(1);
    }
    // A '+' is dropped only before something other than '-': "+7" reads as 7, while "+-3" and a
    // lone "+" stay as they are and then read as no number.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
    {
        s.remove_prefix(1);
    }
    return s;
}

// A decimal number; `fallback` when the attribute is missing or holds no number.
double doubleAttribute(const PackedXmlElement& e, const char* name, double fallback)
{
    const char* text = e.Attribute(name);
    if (!text)
    {
        return fallback;
    }
    const std::string_view s = numberStart(text);
    double value = 0.0;
    // from_chars reads the longest number at the start and ignores the rest, so "1.5 dB" gives
    // 1.5; a value beyond double's range is an error and gives the fallback.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() ? value : fallback;
}

// The first value of an element's text; the datatype's zero value when it holds none.
RawBytes voiceValue(const PackedXmlElement& e, int32_t datatype)
{
    std::vector<std::string> items;
    // Quotes group blanks into one item; a missing text reads as empty.
    splitCommandLine(nullToEmpty(e.GetText()), items);
    if (items.empty())
    {
        return RawBytes(static_cast<std::size_t>(dataTypeSize(datatype)), 0);
    }
    return controllerRawFromText(datatype, items.front());
}

ParameterRecord readParameter(const PackedXmlElement& e)
{
    ParameterRecord p;
    p.handle = intAttribute(e, "Handle", -1);
    p.moduleHandle = intAttribute(e, "Module", -1);
    p.moduleParameterId = intAttribute(e, "ModuleParamId", 0);
    p.name = decodeUtf8(e.Attribute("Name"));
    p.datatype = intAttribute(e, "ValueType", DT_FLOAT);
    p.isPrivate = intAttribute(e, "Private", 0) != 0 || p.datatype == DT_TEXT || p.datatype == DT_BLOB;
    p.hostTag = intAttribute(e, "Index", -1);
    p.persistent = intAttribute(e, "persistant", 1) != 0;
    p.hostControl = intAttribute(e, "HostControl", -1);
    p.ignoreProgramChange = intAttribute(e, "ignoreProgramChange", 0) != 0;
    p.rangeMinimum = doubleAttribute(e, "RangeMinimum", 0.0);
    p.rangeMaximum = doubleAttribute(e, "RangeMaximum", 10.0);
    // Presence alone counts: RangeMinimum='abc' sets it although the minimum stays at its default
    // of 0.
    p.rangeGiven = e.Attribute("RangeMinimum") != nullptr || e.Attribute("RangeMaximum") != nullptr;
    // Because text and blob parameters are forced private above, they keep "isPolyphonic" even
    // without Private='1'.
    p.polyphonic = p.isPrivate && boolAttribute(e, "isPolyphonic", false);
    if (p.datatype == DT_INT || p.datatype == DT_TEXT)
    {
        p.enumList = decodeUtf8(e.Attribute("MetaData"));
    }
    p.unit = decodeUtf8(e.Attribute("Unit"));
    // enumList is empty for datatypes other than int and text, so their formerSliderHandle stays
    // -1.
    if (!p.enumList.empty())
    {
        p.formerSliderHandle = intAttribute(e, "FormerHandle", -1);
    }
    p.midiController = intAttribute(e, "MIDI", -1);
    if (p.midiController != -1)
    {
        p.midiSysex = decodeUtf8(e.Attribute("MIDI_SYSEX"));
    }
    if (const PackedXmlElement* voice = e.FirstChildElement("patch-list"))
    {
        // From the first "patch-list" child on, every following sibling element adds a voice
        // whatever its name; elements before it are skipped.
        for (; voice; voice = voice->NextSiblingElement())
        {
            p.voiceValues.push_back(voiceValue(*voice, p.datatype));
        }
    }
    else
    {
        p.voiceValues.emplace_back(static_cast<std::size_t>(dataTypeSize(p.datatype)), 0);
    }
    return p;
}

ChildControllerRecord readChildController(const PackedXmlElement& e)
{
    ChildControllerRecord c;
    c.type = widenAnsiChars(e.Attribute("Type"));
    c.moduleHandle = intAttribute(e, "Handle", 0);
    if (const PackedXmlElement* pins = e.FirstChildElement("Pins"))
    {
        // Starting at -1 makes the first pin without "idx" index 0; a later pin without one takes
        // the previous index plus one, also after an explicit "idx".
        int32_t index = -1;
        // Every child element of Pins is a pin, whatever its name.
        for (const PackedXmlElement* pin = pins->FirstChildElement(); pin; pin = pin->NextSiblingElement())
        {
            index =
                intAttribute(*pin, "idx", index == std::numeric_limits<int32_t>::max() ? index : index + 1);
            c.pins.push_back({index, intAttribute(*pin, "type", 0), nullToEmpty(pin->Attribute("default"))});
        }
    }
    return c;
}
} // namespace

ParameterDocument readParameterDocument(std::string_view text)
{
    ParameterDocument result;
    // Every instance of a plug-in reads the same document: it is parsed once per process.
    const std::shared_ptr<const PackedXml> document = sharedXmlDocument(text);
    if (!document)
    {
        return result;
    }
    const PackedXmlElement* root = document->RootElement();
    if (!root)
    {
        return result;
    }
    // The patch manager is the root's first child element, whatever its name.
    const PackedXmlElement* patchManager = root->FirstChildElement();
    const PackedXmlElement* parameters =
        patchManager ? patchManager->FirstChildElement("Parameters") : nullptr;
    // Without a patch manager or a Parameters element the parameter list stays empty, but child
    // controllers are still read from the root.
    if (parameters)
    {
        for (const PackedXmlElement* p = parameters->FirstChildElement("Parameter"); p;
             p = p->NextSiblingElement("Parameter"))
        {
            result.parameters.push_back(readParameter(*p));
        }
    }
    if (const PackedXmlElement* children = root->FirstChildElement("ChildControllers"))
    {
        for (const PackedXmlElement* c = children->FirstChildElement("ChildController"); c;
             c = c->NextSiblingElement("ChildController"))
        {
            result.childControllers.push_back(readChildController(*c));
        }
    }
    return result;
}

RawBytes controllerRawFromText(int32_t datatype, std::string_view text)
{
    if (datatype == DT_ENUM)
    {
        // The text conversions hold enums in 2 bytes; the controller side and the DSP side in 4.
        const int32_t value = valueFromText<int32_t>(text);
        RawBytes raw(sizeof value);
        // The value is copied in the machine's byte order.
        std::memcpy(raw.data(), &value, sizeof value);
        return raw;
    }
    return rawFromText(datatype, text);
}
