// Set-up of a DSP-side parameter from its "Parameter" element of the patch document, or from the pin
// of a module that declares it.

#include "dsp_patch_parameter_base.h"

#include "engine/util/packed_xml.h"
#include "engine/util/xml_attributes.h"
#include "i_dsp_patch_manager.h"
#include "midi_controller_ids.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "engine/util/text_helpers.h"
#include "engine/util/utf8.h"

#include <string>
#include <vector>

namespace
{
// Voices assumed when the element has no VoiceCount attribute.
constexpr int32_t kVoiceCountDefault = 1;
// Pitch stored for key 69; the pitch fill below adds one unit per 12 keys, so key 81 gets 6 and
// key 57 gets 4.
constexpr int32_t kPitchOfKey69 = 5; // volts, one per octave

// True for the host controls whose value the runtime shell keeps across rebuilds: every id from
// HC_POLYPHONY through HC_OVERSAMPLING_FILTER inclusive, so this test depends on the order of
// those ids, plus patch cables and silence optimisation.
bool keepsPersistentValue(int32_t hostControl)
{
    return (hostControl >= HC_POLYPHONY && hostControl <= HC_OVERSAMPLING_FILTER) ||
           hostControl == HC_PATCH_CABLES || hostControl == HC_PROCESSOR_SILENCE_OPTIMISATION;
}
} // namespace

// Attributes are read first because the voice and patch counts must size the storage before any
// value is written; values then come from the child lists, a pitch fill or the empty default text,
// and last a shell-held value may override voice 0, patch 0.
void dsp_patch_parameter_base::SetupFromXml(const PackedXmlElement& element)
{
    moduleHandle = intAttribute(element, "Module", -1);
    moduleParamId = intAttribute(element, "ModuleParamId", 0);
    Index = intAttribute(element, "Index", -1);
    persistent = boolAttribute(element, "persistant", true);
    ignoreProgramChange = boolAttribute(element, "ignoreProgramChange", false);
    if (const char* minimum = element.Attribute("RangeMinimum"))
        SetRangeMinimum(numberAttributeText(minimum));
    if (const char* maximum = element.Attribute("RangeMaximum"))
        SetRangeMaximum(numberAttributeText(maximum));
    if (const char* metadata = element.Attribute("MetaData"))
        SetMetadataText(decodeUtf8(metadata));
    // When FormerHandle is present, formerSliderList takes the same MetaData text that was given
    // to SetMetadataText above.
    formerSliderHandle = intAttribute(element, "FormerHandle", -1);
    if (formerSliderHandle != -1)
        formerSliderList = decodeUtf8(element.Attribute("MetaData"));
    handle = intAttribute(element, "Handle", -1);
    containerHandle = intAttribute(element, "ContainerHandle", -1);
    // Registration uses the handle read on the line before, so these two steps must keep this
    // order.
    if (ITsAudioMaster* master = AudioMaster())
        master->RegisterHandle(this, handle);
    polyphonic = intAttribute(element, "isPolyphonic", 0) != 0;
    polyphonicGate = intAttribute(element, "isPolyphonicGate", 0) != 0;
    sdk2BackwardCompatibility = intAttribute(element, "Sdk2BackwardCompatibility", 0) != 0;
    hostControl = intAttribute(element, "HostControl", -1);
    const int32_t voiceCount = intAttribute(element, "VoiceCount", kVoiceCountDefault);
    const int32_t patchCount = intAttribute(element, "PatchCount", kDefaultPatchCount);
    sharedParameterId = nullToEmpty(element.Attribute("sharedParameterId"));
    controllerId = intAttribute(element, "MIDI", -1);
    if (patchManager != nullptr)
        patchManager->SetParameterControllerId(this, controllerId);
    sysex = decodeUtf8(element.Attribute("MIDI_SYSEX"));

    ResizeStorage(patchCount, voiceCount);

    if (element.FirstChildElement() != nullptr)
    {
        // One child element (the documents name them "patch-list") per voice; values per patch.
        int32_t voice = 0;
        // The nth child fills voice n; children past VoiceCount are skipped.
        for (const PackedXmlElement* list = element.FirstChildElement();
             list != nullptr && voice < VoiceCount(); list = list->NextSiblingElement(), ++voice)
        {
            std::vector<std::string> items;
            splitCommandLine(nullToEmpty(list->GetText()), items);
            // Extra items are dropped and missing ones leave later patches unwritten: three items
            // with PatchCount 4 set patches 0 to 2 only.
            const int32_t count = std::min(static_cast<int32_t>(items.size()), PatchCount());
            for (int32_t patch = 0; patch < count; ++patch)
                SetValueFromText(items[patch], voice, patch);
        }
    }
    else if (hostControl == HC_VOICE_PITCH && !IsVariableSize() && ValueSize() == sizeof(float))
    {
        // Each voice index stands for a key number; only a fixed value of float size takes this
        // fill, since the float is written raw into patch 0.
        for (int32_t key = 0; key < VoiceCount(); ++key)
        {
            const float pitch = static_cast<float>(key - 69) / 12.0f + kPitchOfKey69;
            Storage(key)->SetIfChanged(&pitch, sizeof pitch, 0);
        }
    }
    else
    {
        // With neither lists nor a pitch fill, every voice and patch gets the value for empty
        // text.
        SetAllFromWideText(u"");
    }

    // Polyphony, reserve, oversampling, patch cables and silence optimisation survive rebuilds in the
    // runtime shell.
    ITsShellDsp* shell = Shell();
    if (keepsPersistentValue(hostControl) && shell != nullptr)
    {
        // Only voice 0, patch 0 is read and overwritten here.
        const PatchValue current = Storage(0)->Get(0);
        const ByteView currentBytes(current.data, current.data ? static_cast<size_t>(current.size) : 0);
        ByteView kept = currentBytes;
        // kept starts as the current bytes and holds whatever view the shell leaves in it.
        shell->GetPersistentValue(kept, containerHandle, hostControl, currentBytes);
        // A fixed-size value is replaced only by exactly ValueSize bytes; a variable-size one by
        // any length, including empty.
        if (IsVariableSize() || static_cast<int32_t>(kept.size()) == ValueSize())
        {
            // The view may alias the stored bytes: copy before storing.
            const std::vector<uint8_t> bytes(kept.begin(), kept.end());
            Storage(0)->SetIfChanged(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
        }
    }
}

// The controller id comes from the host-control table only when the pin's host control is a valid
// index, otherwise none; the kPolyphonicFlag and kPolyphonicGateFlag bits of parameterFlags set
// the two polyphony fields.
void dsp_patch_parameter_base::SetupFromDescription(const InterfaceObject& pin, int32_t parameterFlags)
{
    constexpr int32_t kPolyphonicFlag = 0x400000;
    constexpr int32_t kPolyphonicGateFlag = 0x800000;

    noControllerEcho = true;
    const int32_t pinHostControl = pin.HostControlId();
    const int32_t id = (pinHostControl >= 0 && pinHostControl < kHostControlCount)
                           ? hostControlTable()[pinHostControl].controllerId
                           : midi_controller::kNone;
    SetControllerId(id, false);
    polyphonic = (parameterFlags & kPolyphonicFlag) != 0;
    polyphonicGate = (parameterFlags & kPolyphonicGateFlag) != 0;
    // A pin that ignores patch changes keeps one patch; a polyphonic parameter gets kMaxVoices
    // voices, any other one voice.
    ResizeStorage((pin.Flags() & PF_IGNORE_PATCH_CHANGE) ? 1 : kDefaultPatchCount,
                  polyphonic ? kMaxVoices : 1);

    // A virtual-voice parameter with a fixed 32-bit value stores each voice's own index in patch
    // 0, so voice 3 holds 3; any other parameter takes the pin's default text everywhere.
    if (id == midi_controller::makeId(midi_controller::kVirtualVoiceId) && !IsVariableSize() &&
        ValueSize() == sizeof(int32_t))
    {
        for (int32_t voice = 0; voice < VoiceCount(); ++voice)
            Storage(voice)->SetIfChanged(&voice, sizeof voice, 0);
    }
    else
    {
        SetAllFromWideText(pin.DefaultText());
    }
}
