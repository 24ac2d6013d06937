// The preset text of a patch manager, by parameter handle:
//
//   <?xml version="1.0" ?>
//   <Preset pluginId="%08x" name="..." category="...">
//    <Param id="handle" val="value text" MIDI="controller id" MIDI_SYSEX="..." />
//   </Preset>
//
// One blank of indent per level, "\n" line breaks. Values are those of patch 0 and voice 0, in each
// type's text form (numbers independent of the process locale). Readers also accept the root
// "Parameters".

#include "preset_values.h"

#include "dsp_patch_manager.h"
#include "dsp_patch_parameter_base.h"

#include "engine/util/enum_list.h"
#include "engine/util/host_controls.h"
#include "engine/util/number_text.h"
#include "engine/util/text_helpers.h"
#include "engine/util/utf8.h"
#include "engine/util/xml_attributes.h"
#include "engine/util/xml_parse.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The root element a preset text keeps its values in; null when there is none.
const TiXmlElement* presetRoot(const TiXmlDocument& document)
{
    // "Preset" wins when a document holds both root elements.
    const TiXmlElement* root = document.FirstChildElement("Preset");
    return root != nullptr ? root : document.FirstChildElement("Parameters");
}

// Room for a variable-size value or SysEx text before a capture has shown what it needs.
constexpr int32_t kFirstVariableRoom = 256;
constexpr size_t kFirstSysexRoom = 64;
} // namespace

// ---- Capture ----

bool PresetValues::Prepare(IDspPatchManager* manager, bool includeUnsaved)
{
    // Clearing the slots first means a manager of another class leaves an empty set and returns
    // false.
    slots_.clear();
    manager_ = dynamic_cast<DspPatchManager*>(manager);
    if (manager_ == nullptr)
        return false;
    for (const auto& parameter : manager_->Parameters())
    {
        Slot slot;
        slot.parameter = parameter.get();
        // Program name and category are always captured, whatever their persistence flag.
        if (parameter->hostControl == HC_PROGRAM_NAME)
            slot.kind = Kind::Name;
        else if (parameter->hostControl == HC_PROGRAM_CATEGORY)
            slot.kind = Kind::Category;
        else
        {
            // Unsaved parameters join only when asked for, when they have no host control (-1),
            // and when they have plugs.
            const bool unsavedButWanted =
                includeUnsaved && parameter->hostControl == -1 && !parameter->Plugs().empty();
            if (!parameter->persistent && !unsavedButWanted)
                continue;
        }
        // A fixed-size parameter gets exactly its value size. A variable one gets a first guess
        // that Capture checks.
        slot.room = parameter->IsVariableSize() ? kFirstVariableRoom : parameter->ValueSize();
        // At least one byte is allocated, so bytes is never left without a buffer even for a
        // zero-size value.
        slot.bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(std::max(slot.room, 1)));
        // Capture compares against this reserved capacity, which may end up larger than requested.
        slot.sysex.reserve(kFirstSysexRoom);
        slot.hasValue = true;
        slot.hasMidi = true;
        slots_.push_back(std::move(slot));
    }
    return true;
}

// Capture copies only into room prepared beforehand. A slot that does not fit records what it
// needs and is marked not captured, and the whole pass reports incomplete so the caller can Grow
// and capture again.
bool PresetValues::Capture()
{
    bool complete = true;
    for (Slot& slot : slots_)
    {
        // Values come from voice 0 and patch 0; a parameter without storage captures an empty
        // value.
        const PatchStorageBase* storage = slot.parameter->Storage(0);
        const PatchValue value = storage ? storage->Get(0) : PatchValue{};
        const std::u16string& sysex = slot.parameter->sysex;
        slot.neededRoom = value.size;
        slot.neededSysex = sysex.size();
        // Example: a 300-byte text with room 256 fails here, recording neededRoom 300 for Grow.
        slot.captured = value.size <= slot.room && sysex.size() <= slot.sysex.capacity();
        if (!slot.captured)
        {
            complete = false;
            continue;
        }
        if (value.data != nullptr && value.size > 0)
            std::memcpy(slot.bytes.get(), value.data, static_cast<size_t>(value.size));
        // A value with null data (never held a buffer) is captured as size 0.
        slot.size = value.data != nullptr ? value.size : 0;
        slot.controllerId = slot.parameter->controllerId;
        slot.sysex.assign(sysex);
    }
    return complete;
}

void PresetValues::Grow()
{
    for (Slot& slot : slots_)
    {
        if (slot.neededRoom > slot.room)
        {
            // Room is doubled over the need (300 becomes 600), so a value that grows a little
            // before the next pass still fits. Room never shrinks.
            slot.room = slot.neededRoom * 2;
            slot.bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(slot.room));
        }
        if (slot.neededSysex > slot.sysex.capacity())
            slot.sysex.reserve(slot.neededSysex * 2);
    }
}

// Copies the layout (parameters, kinds, room and sysex capacity) without values or controller ids,
// so a later Capture fills it slot by slot in the same order as `other`. ApplyChangesSince relies
// on that pairing by index.
void PresetValues::PrepareLike(const PresetValues& other)
{
    manager_ = other.manager_;
    slots_.clear();
    slots_.reserve(other.slots_.size());
    for (const Slot& source : other.slots_)
    {
        Slot slot;
        slot.parameter = source.parameter;
        slot.kind = source.kind;
        slot.room = source.room;
        slot.bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(std::max(slot.room, 1)));
        slot.sysex.reserve(source.sysex.capacity());
        slot.hasValue = source.hasValue;
        slot.hasMidi = source.hasMidi;
        slots_.push_back(std::move(slot));
    }
}

void PresetValues::WriteXml(std::string& text) const
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("Preset");
    document.LinkEndChild(root);

    char pluginId[16];
    // The id is written as eight zero-padded lowercase hex digits.
    std::snprintf(pluginId, sizeof pluginId, "%08x", static_cast<unsigned>(presetPluginId()));
    root->SetAttribute("pluginId", pluginId);

    std::string name;
    std::string category;
    for (const Slot& slot : slots_)
    {
        // The text comes from the captured bytes, through the parameter's own text form, not from
        // its live storage.
        const std::string value = slot.parameter->TextOfValue({slot.bytes.get(), slot.size});
        if (slot.kind == Kind::Name)
        {
            // Name and category become root attributes instead of Param elements, set after the
            // loop; only non-empty ones appear, and the last such slot wins.
            name = value;
            continue;
        }
        if (slot.kind == Kind::Category)
        {
            category = value;
            continue;
        }
        auto* param = new TiXmlElement("Param");
        param->SetAttribute("id", slot.parameter->handle);
        param->SetAttribute("val", value);
        // MIDI attributes are written only when a controller is assigned; sysex text appears only
        // alongside one.
        if (slot.controllerId != -1)
        {
            param->SetAttribute("MIDI", slot.controllerId);
            if (!slot.sysex.empty())
                param->SetAttribute("MIDI_SYSEX", encodeUtf8(slot.sysex));
        }
        root->LinkEndChild(param);
    }
    if (!name.empty())
        root->SetAttribute("name", name);
    if (!category.empty())
        root->SetAttribute("category", category);

    TiXmlPrinter printer;
    printer.SetIndent(" ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    text = printer.Str();
}

// ---- Restore ----

void PresetValues::SetBytes(Slot& slot, const std::vector<uint8_t>& bytes)
{
    // Replaces the slot's buffer with one of exactly the value's size (at least one byte) and
    // marks the slot as holding a value.
    slot.size = static_cast<int32_t>(bytes.size());
    slot.room = std::max(slot.size, 1);
    slot.bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(slot.room));
    std::copy(bytes.begin(), bytes.end(), slot.bytes.get());
    slot.hasValue = true;
}

bool PresetValues::ReadXml(IDspPatchManager* manager, const std::string& text)
{
    // As in Prepare, a manager of another class yields no slots and false.
    slots_.clear();
    manager_ = dynamic_cast<DspPatchManager*>(manager);
    if (manager_ == nullptr)
        return false;
    TiXmlDocument document;
    if (!parseXmlText(document, text))
        return false;
    const TiXmlElement* root = presetRoot(document);
    if (root == nullptr)
        return false;

    // Only texts made for this kind of plug-in carry MIDI assignments worth taking.
    const bool midiToo = root->Attribute("pluginId") != nullptr;

    std::vector<uint8_t> bytes;
    // A missing name or category reads as empty text, which is still offered to those parameters.
    const std::string name = nullToEmpty(root->Attribute("name"));
    const std::string category = nullToEmpty(root->Attribute("category"));
    // Name and category slots come first, in the manager's parameter order, ahead of the Param
    // elements.
    for (const auto& parameter : manager_->Parameters())
    {
        const bool isName = parameter->hostControl == HC_PROGRAM_NAME;
        if (!isName && parameter->hostControl != HC_PROGRAM_CATEGORY)
            continue;
        Slot slot;
        slot.parameter = parameter.get();
        slot.kind = isName ? Kind::Name : Kind::Category;
        if (parameter->BytesFromText(isName ? name : category, bytes))
            SetBytes(slot, bytes);
        slots_.push_back(std::move(slot));
    }

    for (const TiXmlElement* param = root->FirstChildElement("Param"); param != nullptr;
         param = param->NextSiblingElement("Param"))
    {
        if (param->Attribute("id") == nullptr)
            continue;
        const int32_t handle = intAttribute(*param, "id", -1);
        dsp_patch_parameter_base* parameter = manager_->FindParameterByHandle(handle);
        // A value saved under the handle of a slider that a list replaced: the slider's volts.
        dsp_patch_parameter_base* replacing =
            parameter == nullptr ? manager_->FindParameterByFormerSliderHandle(handle) : nullptr;
        // For a replaced slider, the list parameter takes the value through its former slider
        // list.
        if (replacing != nullptr)
            parameter = replacing;
        if (parameter == nullptr)
            continue;
        Slot slot;
        slot.parameter = parameter;
        if (midiToo && param->Attribute("MIDI") != nullptr)
        {
            slot.controllerId = intAttribute(*param, "MIDI", -1);
            // An explicit -1 clears hasMidi, so Apply leaves that parameter's controller and sysex
            // as they are.
            slot.hasMidi = slot.controllerId != -1;
            if (slot.hasMidi)
                slot.sysex = decodeUtf8(param->Attribute("MIDI_SYSEX"));
        }
        if (const char* value = param->Attribute("val"))
        {
            // A value that is no number the parameter can take leaves the parameter as it is.
            const bool taken =
                replacing != nullptr
                    ? parameter->BytesFromText(
                          formatInt(enumValueFromSliderText(parameter->formerSliderList, value)), bytes)
                    : parameter->BytesFromText(value, bytes);
            if (taken)
                SetBytes(slot, bytes);
        }
        // The slot is kept even without a value, so a MIDI assignment alone can still be applied.
        slots_.push_back(std::move(slot));
    }
    // Returns true even when no Param element matched a parameter.
    return true;
}

void PresetValues::StoreAndApply(Slot& slot, dsp_patch_parameter_base& parameter, bool fromPreset) const
{
    // Name and category are never skipped. Value slots skip polyphonic parameters, and, for preset
    // loads, also ones that ignore program changes when the manager emulates that behaviour.
    if (slot.kind == Kind::Value &&
        (parameter.polyphonic ||
         (fromPreset && manager_->EmulateIgnoreProgramChange() && parameter.ignoreProgramChange)))
        return;
    // StoreTaking is handed the slot's buffer by reference; Apply runs only when it reports a
    // stored change.
    if (parameter.StoreTaking(0, slot.bytes, slot.size))
        parameter.Apply(false, 0, false);
}

bool PresetValues::IsPresetText(const std::string& text)
{
    TiXmlDocument document;
    return parseXmlText(document, text) && presetRoot(document) != nullptr;
}

void PresetValues::Apply()
{
    for (Slot& slot : slots_)
    {
        if (slot.hasMidi)
        {
            // Swapping moves the slot's sysex text into the parameter; the slot then holds the
            // parameter's former text, so Apply is meant for one use.
            slot.parameter->sysex.swap(slot.sysex);
            // The controller is set after the sysex text is in place.
            slot.parameter->SetControllerId(slot.controllerId, false);
        }
        if (slot.hasValue)
            StoreAndApply(slot, *slot.parameter, true);
    }
}

// ---- Carry ----

void PresetValues::PairWith(IDspPatchManager* target)
{
    auto* manager = dynamic_cast<DspPatchManager*>(target);
    for (Slot& slot : slots_)
        slot.target = manager ? manager->FindParameterByHandle(slot.parameter->handle) : nullptr;
}

bool PresetValues::SameValue(const Slot& a, const Slot& b)
{
    // The size is compared first; two empty values are equal whatever their buffers hold.
    return a.size == b.size && (a.size == 0 || std::memcmp(a.bytes.get(), b.bytes.get(), a.size) == 0);
}

void PresetValues::ApplyChangesSince(const PresetValues& before)
{
    // Slots pair by index, so both sets must share one layout, as PrepareLike gives; a different
    // count applies nothing.
    if (before.slots_.size() != slots_.size())
        return;
    for (size_t i = 0; i < slots_.size(); ++i)
    {
        Slot& slot = slots_[i];
        const Slot& earlier = before.slots_[i];
        // Only slots captured in both passes are compared, so a slot that did not fit is never
        // pushed with stale bytes.
        if (slot.target == nullptr || !slot.captured || !earlier.captured)
            continue;
        if (slot.controllerId != earlier.controllerId || slot.sysex != earlier.sysex)
        {
            // MIDI is pushed only when the controller or sysex text differs; the swap gives the
            // slot's text away.
            slot.target->sysex.swap(slot.sysex);
            slot.target->SetControllerId(slot.controllerId, false);
        }
        if (!SameValue(slot, earlier))
            StoreAndApply(slot, *slot.target, false);
    }
}

void PresetValues::CarryTo(IDspPatchManager* target)
{
    PairWith(target);
    for (Slot& slot : slots_)
    {
        if (slot.target == nullptr || !slot.captured)
            continue;
        // Storing takes the buffer it is given; the slot keeps its own. A parameter of another type
        // under the same handle (a rebuild from another document) takes the value as a preset would.
        Slot copy;
        copy.kind = slot.kind;
        // Matching type codes copy the raw bytes. Otherwise the value goes through text, and a
        // failed conversion carries MIDI only.
        if (slot.target->TypeCode() == slot.parameter->TypeCode())
            SetBytes(copy, {slot.bytes.get(), slot.bytes.get() + slot.size});
        else
        {
            std::vector<uint8_t> bytes;
            if (slot.target->BytesFromText(slot.parameter->TextOfValue({slot.bytes.get(), slot.size}), bytes))
                SetBytes(copy, bytes);
        }
        // Copied rather than swapped, so the slot keeps its sysex for later carries.
        slot.target->sysex = slot.sysex;
        slot.target->SetControllerId(slot.controllerId, false);
        if (copy.hasValue)
            StoreAndApply(copy, *slot.target, true);
    }
}

// ---- The manager's preset text ----

void DspPatchManager::GetPresetXml(std::string& text, bool includeUnsaved)
{
    PresetValues values;
    values.Prepare(this, includeUnsaved);
    // Each failed pass grows every short slot to twice what it needed, then captures again.
    while (!values.Capture())
        values.Grow();
    values.WriteXml(text);
}

void DspPatchManager::SetPresetXml(const std::string& text)
{
    PresetValues values;
    // Values are applied only when the text parsed and had a preset root; unreadable text changes
    // nothing.
    if (values.ReadXml(this, text))
        values.Apply();
}
