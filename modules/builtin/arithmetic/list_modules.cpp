/*
 * Implements the list modules. The list text is read from the patch document at setup, copied into
 * clones, and turned into int16 entry values at each Start. SendEntry sends an entry's value only
 * when it differs from current_, the storage behind "List Out". The voltage modules pick an entry
 * from the input sample and then keep it until a sample leaves the entry's thresholds; "Voltage To
 * List2" changes only SetThresholds. The int module clamps its index to the list.
 */
#include "modules/builtin/arithmetic/list_modules.h"

#include "engine/util/datatypes.h"
#include "engine/util/enum_list.h"
#include "engine/util/packed_xml.h"
#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"

#include <algorithm>

namespace
{
// The last "EnumList" among the "Plug" elements of the module's element, or `list` unchanged.
void readEnumList(const PackedXmlElement& element, std::u16string& list)
{
    const PackedXmlElement* plugsElement = element.FirstChildElement("Plugs");
    for (const PackedXmlElement* plug = plugsElement ? plugsElement->FirstChildElement("Plug") : nullptr;
         plug; plug = plug->NextSiblingElement("Plug"))
    {
        // Each EnumList found overwrites the last, so with lists on two plugs the later plug's
        // list wins.
        if (const char* text = plug->Attribute("EnumList"))
            list = decodeUtf8(text);
    }
}

// The values of the list's entries, in list order; an empty list gives one entry of value 0.
std::vector<int16_t> entryValues(const std::u16string& list)
{
    std::vector<int16_t> values;
    EnumListIterator it(list);
    for (it.First(); !it.IsDone(); it.Next())
        values.push_back(static_cast<int16_t>(it.CurrentValue()));
    // The fallback entry keeps values_ non-empty, so index 0 is always valid and the clamp range
    // in TS Int To List never has its upper end below 0.
    if (values.empty())
        values.push_back(0);
    return values;
}
} // namespace

// --- ug_enum_list_out -------------------------------------------------------------------------

ug_base* ug_enum_list_out::Clone()
{
    auto* clone = static_cast<ug_enum_list_out*>(ug_base::Clone());
    // Only the list text needs copying: Start rebuilds values_ from it.
    clone->listText_ = listText_;
    return clone;
}

void ug_enum_list_out::SetupFromXml(ITsAudioMaster* master, const PackedXmlElement& element)
{
    ug_base::SetupFromXml(master, element);
    readEnumList(element, listText_);
}

int32_t ug_enum_list_out::Start()
{
    processRoutine = &ug_base::SleepWhenIdle;
    ug_base::Start();
    // Reset at each Start, so the first entry sent after a start goes out even if it repeats an
    // earlier run's last value.
    current_ = -32768;
    values_ = entryValues(listText_);
    return 0;
}

bool ug_enum_list_out::SendEntry(int64_t time, int32_t index)
{
    // index is not checked here; callers must keep it within values_, and the int module clamps
    // it.
    const int16_t value = values_[static_cast<size_t>(index)];
    if (value == current_)
        return false;
    // current_ is the storage behind the "List Out" plug in the derived pin tables, so it must
    // hold the new value before SendPlugValue sends it.
    current_ = value;
    SendPlugValue(this, time, plugs[1]);
    return true;
}

// --- "Voltage To List" ------------------------------------------------------------------------

ug_base* ug_voltage_to_enum::CreateInstance()
{
    return new ug_voltage_to_enum();
}

void ug_voltage_to_enum::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal in", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT,
                      u"Input signal", &input_);
    AddPinDescription(pins, &current_, u"List Out", DIR_OUT, DT_ENUM, u"0", u"", 0, u"", nullptr);
}

int32_t ug_voltage_to_enum::Start()
{
    ug_enum_list_out::Start();
    // With both thresholds at 1e8 any sample below 1e8 lies under lower_, so the first streamed
    // sample is always evaluated.
    lower_ = upper_ = 1e8f;
    entryCount_ = static_cast<float>(values_.size());
    return 0;
}

void ug_voltage_to_enum::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    if (input != plugs[0])
        return;
    if (state == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_voltage_to_enum::TrackStream);
    }
    else
    {
        Evaluate(time, input->CurrentSample());
        processRoutine = &ug_base::SleepWhenIdle;
    }
}

void ug_voltage_to_enum::Evaluate(int64_t time, float x)
{
    const int32_t index = enumIndexFromVolts(x, static_cast<int32_t>(values_.size()));
    // Thresholds move only when a new value was sent; when the entry's value equals the current
    // one they stay where they were.
    if (SendEntry(time, index))
        SetThresholds(index);
}

void ug_voltage_to_enum::TrackStream(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    for (int32_t i = 0; i < count; ++i)
    {
        if (in[i] < lower_ || in[i] > upper_)
            Evaluate(clock + i, in[i]);
    }
}

void ug_voltage_to_enum::SetThresholds(int32_t index)
{
    // Example with three entries: step 1/3, so entry 0 holds below 0.444 (4.44 V), entry 1 between
    // 0.222 and 0.778, and entry 2 above 0.556; each band reaches a third of a step into its
    // neighbours.
    const float step = 1.0f / std::max(entryCount_, 1.0f);
    const auto i = static_cast<float>(index);
    lower_ = index == 0 ? -1e8f : i * step - step / 3.0f;
    upper_ = i >= entryCount_ - 1.0f ? 1e8f : (i + 1.0f) * step + step / 3.0f;
}

// --- "Voltage To List2" -----------------------------------------------------------------------

ug_base* ug_voltage_to_enum2::CreateInstance()
{
    return new ug_voltage_to_enum2();
}

void ug_voltage_to_enum2::SetThresholds(int32_t index)
{
    lower_ = -1e8f;
    upper_ = 1e8f;
    if (entryCount_ < 2.0f)
        return;
    // Example with three entries: step 0.5, so entry 0 holds up to 0.333, entry 1 between 0.167
    // and 0.833, and entry 2 from 0.667. With one entry the thresholds stay at plus or minus 1e8.
    const float step = 1.0f / (entryCount_ - 1.0f);
    const auto i = static_cast<float>(index);
    if (index > 0)
        lower_ = (i - 1.0f) * step + step / 3.0f;
    if (i < entryCount_ - 1.0f)
        upper_ = (i + 1.0f) * step - step / 3.0f;
}

// --- "TS Int To List" -------------------------------------------------------------------------

ug_base* ug_int_to_enum::CreateInstance()
{
    return new ug_int_to_enum();
}

void ug_int_to_enum::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &input_, u"Signal in", DIR_IN, DT_INT, u"0", u"", 0, u"", nullptr);
    AddPinDescription(pins, &current_, u"List Out", DIR_OUT, DT_ENUM, u"0", u"", 0, u"", nullptr);
}

void ug_int_to_enum::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    if (input != plugs[0])
        return;
    // Example with three entries: index 7 clamps to 2 and index -2 to 0.
    SendEntry(time, std::clamp(input_, 0, static_cast<int32_t>(values_.size()) - 1));
}
