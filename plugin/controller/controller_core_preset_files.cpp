// Writing the current values as preset XML, the native preset files chosen by extension, and banks
// of the user presets.

#include "engine/util/conversions.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/utf8.h"
#include "platform/folder_iterator.h"
#include "platform/paths.h"
#include "plugin/controller/controller_core.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/preset_files/aupreset_file.h"
#include "plugin/preset_files/bank_file.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/preset_file_names.h"
#include "plugin/preset_files/preset_file_reader.h"
#include "plugin/preset_files/preset_owner.h"
#include "plugin/preset_files/vstpreset_file.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace
{
// The text of a controller-side raw value; enums are held in 4 bytes here.
std::string valueText(int32_t datatype, FieldBytes value)
{
    // An enum held in exactly four bytes is copied into an int32 and written as its number; any
    // other type, or an enum of another size, goes through textFromRaw, with a negative size read
    // as 0.
    if (datatype == DT_ENUM && value.size == static_cast<int32_t>(sizeof(int32_t)))
    {
        int32_t number = 0;
        std::memcpy(&number, value.data, sizeof number);
        return textFromValue<int32_t>(number);
    }
    return textFromRaw(datatype, value.data, static_cast<std::size_t>(std::max(0, value.size)));
}

// Reads the raw bytes of field FT_VALUE 0 as wide text and turns them into UTF-8; used for the
// program name and category attributes.
std::string wideFieldText(MpParameter* parameter)
{
    const FieldBytes value = parameter->GetField(FT_VALUE, 0);
    return encodeUtf8(wideFromRawBytes(value.data, value.size));
}
} // namespace

// Builds the Preset element from the live parameters: the first program name and category
// parameters become attributes and every other persistent parameter becomes a Param, then the
// document is printed to a string.
std::string MpController::GetPresetXml()
{
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    TiXmlElement root("Preset");
    char pluginId[16];
    // Eight lowercase hex digits with leading zeros, e.g. 0xabcd as '0000abcd'.
    std::snprintf(pluginId, sizeof pluginId, "%08x", static_cast<unsigned>(environment_.pluginId));
    root.SetAttribute("pluginId", pluginId);

    MpParameter* name = nullptr;
    MpParameter* category = nullptr;
    std::vector<MpParameter*> values;
    for (const auto& parameter : parameters_)
    {
        const int32_t hostControl = parameter->GetHostControl();
        if (hostControl == HC_PROGRAM_NAME)
        {
            // Only the first parameter with this host control counts; a later one becomes neither
            // an attribute nor a Param.
            name = name ? name : parameter.get();
        }
        else if (hostControl == HC_PROGRAM_CATEGORY)
        {
            category = category ? category : parameter.get();
        }
        else if (parameter->IsPersistent())
        {
            values.push_back(parameter.get());
        }
    }
    for (const auto& [attribute, parameter] : {std::pair{"name", name}, std::pair{"category", category}})
    {
        // A missing parameter or an empty text writes no attribute, rather than an empty one.
        const std::string text = parameter ? wideFieldText(parameter) : std::string();
        if (!text.empty())
        {
            root.SetAttribute(attribute, text.c_str());
        }
    }

    // Orders Params by host tag, then handle; the sort is stable, so equal pairs keep their order
    // in parameters_.
    std::stable_sort(
        values.begin(), values.end(),
        [](MpParameter* a, MpParameter* b)
        { return std::tuple(a->GetHostTag(), a->Handle()) < std::tuple(b->GetHostTag(), b->Handle()); });
    for (MpParameter* parameter : values)
    {
        TiXmlElement param("Param");
        param.SetAttribute("id", parameter->Handle());
        param.SetAttribute("val", valueText(parameter->Datatype(), parameter->GetField(FT_VALUE, 0)).c_str());
        // A controller of -1 means no assignment and writes no MIDI attribute; the sysex text is
        // written only alongside a controller number.
        if (parameter->MidiController() != -1)
        {
            param.SetAttribute("MIDI", parameter->MidiController());
            if (!parameter->MidiSysex().empty())
            {
                param.SetAttribute("MIDI_SYSEX", encodeUtf8(parameter->MidiSysex()).c_str());
            }
        }
        root.InsertEndChild(param);
    }
    document.InsertEndChild(root);

    // A one-space indent and "\n" line breaks give the same text on every platform.
    TiXmlPrinter printer;
    printer.SetIndent(" ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    return printer.Str();
}

bool MpController::SavePresetFile(const std::string& path)
{
    return preset_files::writePresetFileBytes(path, GetPresetXml());
}

preset_files::PresetFileRead MpController::ReadPresetFile(const std::string& path) const
{
    // The rule every road shares, so a file ts_host takes is never one Load Preset refuses: a
    // program file of another plug-in's fxID, a VST3 preset of another class or a text of another
    // plug-in id is refused.
    return preset_files::readPresetFileState(path, PresetOwner());
}

preset_files::PresetOwnerIds MpController::PresetOwner() const
{
    // The ids that readPresetFileState and presetTextRefusal check a file or text against.
    return {environment_.vst2UniqueId, environment_.pluginId, environment_.processorClassId};
}

std::string MpController::LoadNativePreset(const std::string& path)
{
    const preset_files::PresetFileRead read = ReadPresetFile(path);
    // A refused or unreadable file gives empty text, and its refusal is dropped.
    return read.state ? read.state->text : std::string();
}

void MpController::ReportRefusal(const std::string& what, const std::string& refusal)
{
    // Without dialogs the refusal goes unreported; with them, e.g. "Could not import 'x.xml': the
    // file holds no presets."
    if (presetDialogs_)
    {
        presetDialogs_->ReportFailure("Could not " + what + ": the file " + refusal + ".");
    }
}

bool MpController::SaveNativePreset(const std::string& path, const std::string& name, const std::string& text)
{
    // The extension picks the format; anything other than fxp and aupreset is written as a VST3
    // preset.
    const std::string extension = platform::lowerExtension(path);
    if (extension == "fxp")
    {
        return preset_files::writeFxp(path, environment_.vst2UniqueId, name, text);
    }
    if (extension == "aupreset")
    {
        // Written in its own format, so that loading the file gives the preset back.
        return preset_files::writeAuPreset(path, name, text);
    }
    uint8_t classId[16];
    // Copies the first 16 bytes of the class id, so processorClassId must hold at least 16.
    std::memcpy(classId, environment_.processorClassId.data(), sizeof classId);
    // The name is not stored: the file name carries it.
    return preset_files::writeVstPreset(
        path, classId, {"", environment_.pluginName, environment_.vendorName, environment_.subCategories},
        text);
}

bool MpController::ExportBank(const std::string& path)
{
    std::vector<preset_files::BankPreset> presets;
    // With no user folder, the bank is written with no presets; the folder is joined straight to
    // the pattern, so it must end in its separator.
    if (!environment_.userPresetFolder.empty())
    {
        for (const std::string& extension : UserPresetExtensions())
        {
            for (platform::FolderIterator it(environment_.userPresetFolder + "*." + extension); !it.AtEnd();
                 it.Next())
            {
                if (!it.IsFolder())
                {
                    // A file whose read is refused still goes in, with empty text, under its file
                    // name without the extension.
                    presets.push_back({platform::stripExtension(it.Name()), LoadNativePreset(it.FullPath())});
                }
            }
        }
    }
    return preset_files::writeBank(path, presets);
}

// Returns false only when there is no user folder; every other outcome, even nothing imported,
// returns true and is reported through the dialogs.
bool MpController::ImportBank(const std::string& path)
{
    const std::string& folder = environment_.userPresetFolder;
    if (folder.empty())
    {
        return false;
    }
    std::string refusal;
    std::optional<std::vector<preset_files::BankPreset>> presets;
    if (platform::lowerExtension(path) == "fxb")
    {
        // A VST 2.4 host's bank of this plug-in is its whole state: one preset, named as the file.
        preset_files::PresetFileRead read = ReadPresetFile(path);
        refusal = std::move(read.refusal);
        if (read.state)
        {
            presets.emplace().push_back(
                {platform::stripExtension(platform::splitPath(path).name), std::move(read.state->text)});
        }
    }
    else if (const std::optional<std::string> bytes = preset_files::readPresetFileBytes(path, &refusal))
    {
        presets = preset_files::readBank(*bytes);
        refusal =
            presets && presets->empty() ? "holds no presets" : "holds no bank of presets (no valid XML)";
    }
    if (!presets || presets->empty())
    {
        ReportRefusal("import '" + path + "'", refusal);
        return true; // nothing was to be written
    }
    // Shared so that a dialog callback outliving this call keeps the import alive.
    auto import = std::make_shared<BankImport>();
    import->path = path;
    // Only this plug-in's presets: another's would set other parameters by their handles.
    for (preset_files::BankPreset& preset : *presets)
    {
        // A refused preset is listed with its reason and not written.
        if (std::optional<std::string> why = preset_files::presetTextRefusal(preset.text, PresetOwner()))
        {
            import->leftOut.push_back("'" + preset.name + "' (it " + *why + ")");
        }
        else
        {
            import->presets.push_back(std::move(preset));
        }
    }
    // Created before any write, so SaveNativePreset has a folder to put files into.
    platform::createFolderPath(folder);
    ContinueBankImport(import);
    return true;
}

// Resumable: import->next marks the preset to handle, and an overwrite question pauses the loop
// until its answer calls back in here.
void MpController::ContinueBankImport(const std::shared_ptr<BankImport>& import)
{
    const std::string extension = "." + encodeUtf8(GetNativePresetExtension());
    while (import->next < import->presets.size())
    {
        // next moves past the preset before any question, so the answer finds it at next - 1.
        const preset_files::BankPreset& preset = import->presets[import->next++];
        // A bank's names never choose where a file goes: only a plain name inside the folder.
        const std::optional<std::string> fileName = preset_files::safePresetFileName(preset.name);
        // A name that gives no plain file name is skipped silently, counted neither as left out
        // nor as unwritten.
        if (!fileName)
        {
            continue;
        }
        std::string file = environment_.userPresetFolder + *fileName + extension;
        if (!platform::fileExists(file))
        {
            import->allWritten = SaveNativePreset(file, preset.name, preset.text) && import->allWritten;
            continue;
        }
        if (!presetDialogs_)
        {
            continue; // nobody to ask: the existing preset stays
        }
        // The import goes on in the answer; the box may answer before AskOkCancel returns.
        presetDialogs_->AskOkCancel(
            "Overwrite preset '" + preset.name + "'?",
            [this, import, file = std::move(file)](IPresetDialogs::Answer answer)
            {
                // When no answer can be had, the remaining presets are not written, and there is
                // no rescan or menu refresh.
                if (answer == IPresetDialogs::Answer::kUnavailable)
                {
                    ReportUnwrittenPresets(*import); // the import stops here, without a rescan
                    return;
                }
                // Cancel leaves the existing file and goes on with the next preset.
                if (answer == IPresetDialogs::Answer::kOk)
                {
                    const preset_files::BankPreset& asked = import->presets[import->next - 1];
                    import->allWritten = SaveNativePreset(file, asked.name, asked.text) && import->allWritten;
                }
                ContinueBankImport(import);
            });
        // The answer carries the import on, so this call must stop here.
        return;
    }
    // Reached once every preset is handled; the rescan lets the new files show in the menus.
    ScanPresets();
    RefreshPresetMenus();
    ReportUnwrittenPresets(*import);
}

void MpController::ReportUnwrittenPresets(const BankImport& import)
{
    if (!presetDialogs_)
    {
        return;
    }
    if (!import.leftOut.empty())
    {
        std::string names;
        for (const std::string& name : import.leftOut)
        {
            // Joins the entries with commas, with none before the first.
            names += (names.empty() ? "" : ", ") + name;
        }
        presetDialogs_->ReportFailure("Did not import from '" + import.path +
                                      "' what is no preset of this plug-in: " + names + ".");
    }
    // allWritten turns false once any write fails; a skipped name or a kept existing file leaves
    // it true.
    if (!import.allWritten)
    {
        presetDialogs_->ReportFailure("Could not write every preset of '" + import.path + "' into '" +
                                      environment_.userPresetFolder + "'.");
    }
}
