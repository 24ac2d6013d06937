// Applying preset documents to the controller's parameters: presets by parameter handle, banks of
// them, the parameter document's own layout, and the processor's saved state.

#include "engine/queue/que_message.h"
#include "engine/util/conversions.h"
#include "engine/util/enum_list.h"
#include "engine/util/host_controls.h"
#include "engine/util/number_text.h"
#include "engine/util/text_helpers.h"
#include "engine/util/utf8.h"
#include "engine/util/xml_attributes.h"
#include "engine/util/xml_parse.h"
#include "plugin/controller/controller_core.h"
#include "plugin/controller/parameter_document.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/preset_file_head.h"

#include <tinyxml.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The parameter-handle lookups of the program's host controls (-1 - host control).
constexpr int32_t kProgramLookup = -1 - HC_PROGRAM;
constexpr int32_t kProgramNameLookup = -1 - HC_PROGRAM_NAME;
constexpr int32_t kProgramCategoryLookup = -1 - HC_PROGRAM_CATEGORY;

FieldBytes fieldOf(const std::u16string& text)
{
    return {rawPointerOf(text), static_cast<int32_t>(rawSizeOf(text))};
}

// The element that holds a preset's values, and in which form.
struct PresetElement
{
    const TiXmlElement* element = nullptr;
    bool paramForm = true;
};

PresetElement choosePresetElement(const TiXmlDocument& document, int32_t presetIndex)
{
    if (const TiXmlElement* bank = document.FirstChildElement("Presets"))
    {
        const TiXmlElement* chosen = bank->FirstChildElement("Preset");
        for (int32_t i = 0; chosen && i < presetIndex; ++i)
        {
            const TiXmlElement* next = chosen->NextSiblingElement("Preset");
            if (!next)
            {
                break; // fewer presets than the index: the last
            }
            chosen = next;
        }
        return {chosen, true};
    }
    if (const TiXmlElement* preset = document.FirstChildElement("Parameters"))
    {
        return {preset, true};
    }
    if (const TiXmlElement* preset = document.FirstChildElement("Preset"))
    {
        return {preset, true};
    }
    const TiXmlElement* controller = document.FirstChildElement("Controller");
    const TiXmlElement* patchManager = controller ? controller->FirstChildElement() : nullptr;
    const TiXmlElement* parameters = patchManager ? patchManager->FirstChildElement("Parameters") : nullptr;
    if (!parameters)
    {
        return {};
    }
    return {parameters, parameters->FirstChildElement("Param") != nullptr};
}
} // namespace

void MpController::LoadPresetFile(const std::string& path, int32_t presetIndex)
{
    const preset_files::PresetFileRead read = ReadPresetFile(path);
    if (read.state)
    {
        ApplyPresetText(read.state->text, true, presetIndex);
    }
}

bool MpController::ApplyPresetText(const std::string& text, bool fromUser, int32_t presetIndex)
{
    TiXmlDocument document;
    if (!parseXmlText(document, text))
    {
        return false;
    }
    ApplyPresetDocument(document, fromUser, presetIndex);
    return true;
}

void MpController::ApplyPresetDocument(const TiXmlDocument& document, bool fromUser, int32_t presetIndex)
{
    const PresetElement chosen = choosePresetElement(document, presetIndex);
    if (!chosen.element)
    {
        return;
    }
    if (fromUser)
    {
        SuspendHostParameterWrites();
    }
    if (chosen.paramForm)
    {
        ApplyParamForm(*chosen.element, fromUser);
    }
    else
    {
        ApplyParameterForm(*chosen.element, presetIndex);
    }
    if (fromUser)
    {
        ResumeHostParameterWritesLater();
    }
}

void MpController::ApplyParamForm(const TiXmlElement& preset, bool fromUser)
{
    // Only texts made for this kind of plug-in carry MIDI assignments worth passing on.
    const bool midiToo = preset.Attribute("pluginId") != nullptr;

    // The category is taken only where the patch has a parameter for it; the program name always.
    const int32_t lookups[] = {kProgramCategoryLookup, kProgramNameLookup};
    const char* attributes[] = {"category", "name"};
    for (int i = 0; i < 2; ++i)
    {
        const int32_t handle = FindParameterHandle(-1, lookups[i]);
        MpParameter* parameter = ParameterByHandle(handle);
        if (!parameter)
        {
            continue;
        }
        const std::u16string text = decodeUtf8(preset.Attribute(attributes[i]));
        const FieldBytes value = fieldOf(text);
        parameter->SetField(FT_VALUE, value.size, value.data, 0);
        if (fromUser)
        {
            parameter->PublishChange(FT_VALUE, 0);
        }
    }

    for (const TiXmlElement* param = preset.FirstChildElement("Param"); param;
         param = param->NextSiblingElement("Param"))
    {
        // As on the DSP side: a missing value, or a number the parameter cannot take, leaves the
        // parameter as it is, and any other number is held within its range.
        if (!param->Attribute("val"))
        {
            continue;
        }
        const auto [parameter, raw] =
            ResolvePresetParam(intAttribute(*param, "id", -1), nullToEmpty(param->Attribute("val")));
        if (!parameter)
        {
            continue;
        }
        const int32_t handle = parameter->Handle();
        if (raw)
        {
            parameter->SetField(FT_VALUE, static_cast<int32_t>(raw->size()), raw->data(), 0);
            parameter->SnapshotValue();
        }
        if (!fromUser)
        {
            continue; // the DSP side holds the values already
        }
        if (raw)
        {
            parameter->PublishChange(FT_VALUE, 0);
        }
        if (midiToo)
        {
            // The DSP side keeps the assignment; the controller's own id changes when it answers.
            const int32_t controllerId = intAttribute(*param, "MIDI", -1);
            const std::u16string sysex = decodeUtf8(param->Attribute("MIDI_SYSEX"));
            const auto units = static_cast<int32_t>(sysex.size());
            StageMessage(handle, que_msg_id::CCID, {{&controllerId, sizeof controllerId}});
            StageMessage(handle, que_msg_id::CCSX, {{&units, sizeof units}, fieldOf(sysex)});
        }
    }
}

std::pair<MpParameter*, std::optional<RawBytes>>
MpController::ResolvePresetParam(int32_t handle, const std::string& value) const
{
    MpParameter* parameter = handle == -1 ? nullptr : ParameterByHandle(handle);
    std::string text = value;
    // A value saved under the handle of a slider that a list replaced: the slider's volts.
    const auto former = parameter ? formerSliderMap_.end() : formerSliderMap_.find(handle);
    if (former != formerSliderMap_.end())
    {
        parameter = former->second;
        text = formatInt(enumValueFromSliderText(parameter->EnumList(), value));
    }
    if (!parameter || !parameter->IsPersistent() || (parameter->IgnoresProgramChange() && eipcSent_))
    {
        return {nullptr, {}};
    }
    return {parameter, parameter->RawFromPresetText(text)};
}

std::vector<std::pair<int32_t, std::string>> MpController::PresetParamValues(const TiXmlDocument& document)
{
    std::vector<std::pair<int32_t, std::string>> values;
    const PresetElement chosen = choosePresetElement(document, 0);
    if (!chosen.element || !chosen.paramForm)
    {
        return values;
    }
    for (const TiXmlElement* param = chosen.element->FirstChildElement("Param"); param;
         param = param->NextSiblingElement("Param"))
    {
        if (param->Attribute("val")) // a Param without a value sets nothing
        {
            values.emplace_back(intAttribute(*param, "id", -1), param->Attribute("val"));
        }
    }
    return values;
}

std::optional<std::size_t> MpController::HeldValueCount(const PresetInfo& preset) const
{
    // Compared as the plug-in writes the values back: the state a host saves is the plug-in's own
    // text of each value (floats to six digits), not the preset file's.
    if (preset.unread)
    {
        return std::nullopt; // its values are not known until its file is read
    }
    std::size_t count = 0;
    for (const auto& [id, value] : preset.values)
    {
        const auto [parameter, raw] = ResolvePresetParam(id, value);
        if (!parameter || !raw)
        {
            continue; // loading the preset leaves it alone
        }
        const FieldBytes held = parameter->GetField(FT_VALUE, 0);
        if (textFromRaw(parameter->Datatype(), held.data, static_cast<std::size_t>(std::max(held.size, 0))) !=
            textFromRaw(parameter->Datatype(), raw->data(), raw->size()))
        {
            return std::nullopt;
        }
        ++count;
    }
    return count;
}

bool MpController::HoldsListedPreset(int32_t index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < presets_.size() &&
           HeldValueCount(presets_[static_cast<std::size_t>(index)]).has_value();
}

int32_t MpController::ListedPresetHeld(std::string_view restoredText) const
{
    if (!restoredText.empty())
    {
        const uint64_t hash = presetTextHash(std::string(restoredText));
        const auto same = std::find_if(presets_.begin(), presets_.end(),
                                       [hash](const PresetInfo& preset) { return preset.hash == hash; });
        if (same != presets_.end())
        {
            return static_cast<int32_t>(same - presets_.begin());
        }
    }
    int32_t best = -1;
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < presets_.size(); ++i)
    {
        const std::optional<std::size_t> count = HeldValueCount(presets_[i]);
        if (count && *count > bestCount)
        {
            best = static_cast<int32_t>(i);
            bestCount = *count;
        }
    }
    return best;
}

void MpController::ApplyParameterForm(const TiXmlElement& parameters, int32_t presetIndex)
{
    std::vector<std::string> items;
    for (const TiXmlElement* element = parameters.FirstChildElement("Parameter"); element;
         element = element->NextSiblingElement("Parameter"))
    {
        MpParameter* parameter =
            element->Attribute("Handle") ? ParameterByHandle(intAttribute(*element, "Handle", -1)) : nullptr;
        if (!parameter)
        {
            continue;
        }
        int32_t voice = 0;
        for (const TiXmlElement* list = element->FirstChildElement("patch-list"); list;
             list = list->NextSiblingElement(), ++voice)
        {
            items.clear();
            splitCommandLine(nullToEmpty(list->GetText()), items);
            if (items.empty())
            {
                continue;
            }
            const auto last = static_cast<int32_t>(items.size()) - 1;
            const std::string& item = items[static_cast<std::size_t>(std::clamp(presetIndex, 0, last))];
            const std::optional<RawBytes> raw = parameter->RawFromPresetText(item);
            if (raw && parameter->SetField(FT_VALUE, static_cast<int32_t>(raw->size()), raw->data(), voice))
            {
                parameter->SnapshotValue();
                parameter->PublishChange(FT_VALUE, voice);
            }
        }
    }
}

void MpController::LoadPresetState(const std::string& text, bool fromUser)
{
    TiXmlDocument document;
    if (!parseXmlText(document, text))
    {
        return; // a state that does not parse selects no program either
    }
    ApplyPresetDocument(document, fromUser, 0);
    SetHostProgramName({}); // a restored state brings the host's name in the controller's own
    // Hosts hand every new instance its own state as it connects: the presets compared with a state
    // are those small enough to be read at opening, or no larger than a file the state could have
    // come from (its text in any container is under twice its length). A larger preset is read
    // when it is chosen.
    const auto largest = static_cast<int64_t>(std::max(preset_files::kPresetHeadBytes, 2 * text.size()));
    ReadListedPresetTexts(largest);
    const int32_t index = ListedPresetHeld(text);
    // A copy: setting the Program parameter may rescan the list.
    const std::string listedName =
        index == -1 ? std::string() : presets_[static_cast<std::size_t>(index)].name;

    // The guard keeps the Program command from loading the preset that is already applied.
    if (MpParameter* program = ParameterByHandle(FindParameterHandle(-1, kProgramLookup)))
    {
        programLoadGuard_ = true;
        // A file the user loads is an edit the host hears of; a restored state is not.
        if (program->SetField(FT_VALUE, sizeof index, &index, 0) && fromUser)
        {
            program->PublishChange(FT_VALUE, 0);
        }
        programLoadGuard_ = false;
    }
    if (!fromUser)
    {
        ShowProgram(index);
    }
    if (index == -1)
    {
        return;
    }
    if (MpParameter* name = ParameterByHandle(FindParameterHandle(-1, kProgramNameLookup)))
    {
        const std::u16string text16 = decodeUtf8(listedName);
        const FieldBytes value = fieldOf(text16);
        if (name->SetField(FT_VALUE, value.size, value.data, 0) && fromUser)
        {
            name->PublishChange(FT_VALUE, 0);
        }
    }
}
