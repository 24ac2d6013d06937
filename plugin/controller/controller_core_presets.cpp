// The controller's preset list, its menus, the Program selection and the PatchCommands commands.

#include "engine/util/conversions.h"
#include "engine/util/host_controls.h"
#include "engine/util/utf8.h"
#include "engine/util/xml_parse.h"
#include "platform/folder_iterator.h"
#include "platform/paths.h"
#include "platform/readable_file.h"
#include "platform/replace_file.h"
#include "plugin/controller/controller_core.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/preset_files/preset_file_bytes.h"
#include "plugin/preset_files/preset_file_head.h"
#include "plugin/preset_files/preset_file_names.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

namespace
{
// Values of the patch-commands parameter: OnHostControlCommand passes only 2 to 5 on to
// RunPatchCommand. RunPatchCommand tells Load and Save apart from the bank commands with `command
// < kImportBank`, so these values must stay in this order.
constexpr int32_t kLoadPreset = 2;
constexpr int32_t kSavePreset = 3;
constexpr int32_t kImportBank = 4;
constexpr int32_t kExportBank = 5;

// Compared against platform::lowerExtension, so case does not matter. ScanPresets lists the
// factory folder by this extension, and PresetPath sends such a name to the factory folder.
// LoadProgram and OnFileDialogDone apply such a file as plain preset XML.
constexpr const char* kFactoryPresetExtension = "xmlpreset";

// Presets with a category first; by category, then by name, as byte strings.
bool presetLess(const PresetInfo& a, const PresetInfo& b)
{
    // Example: Lead (no category), Bass/Bass and Another/Bass sort as Another/Bass, Bass/Bass,
    // Lead. The category-less entry goes last, and names only break ties within a category.
    if (a.category.empty() != b.category.empty())
    {
        return !a.category.empty();
    }
    if (a.category != b.category)
    {
        return a.category < b.category;
    }
    return a.name < b.name;
}

// Writes the UTF-16 bytes as the FT_VALUE of voice 0. It tells no observer, so callers that need
// the change seen call NotifyObservers or PublishChange after it.
void setText(MpParameter& parameter, const std::u16string& text)
{
    parameter.SetField(FT_VALUE, static_cast<int32_t>(rawSizeOf(text)), rawPointerOf(text), 0);
}

// The message for a save to `path` that wrote nothing, with what is there when that is something a
// save does not replace (a folder, a link that leads nowhere).
std::string notWritten(const std::string& path)
{
    const std::string refusal = platform::saveTargetOf(path).refusal;
    // Example: when a folder is chosen as the file to save, the message ends "': it is a folder,
    // not a file."; when the refusal is empty, it ends with a plain period.
    return "Could not write '" + path + "'" + (refusal.empty() ? "." : ": it is " + refusal + ".");
}
} // namespace

// Lists the files that match folder + "*." + extension, so `folder` must end with a separator.
// Each entry is left unread, with no hash or values; ReadListedPresetTexts or LoadProgram fill
// those in later. An empty folder returns nothing, so the working directory is never scanned.
std::vector<PresetInfo> MpController::ScanPresetFolder(const std::string& folder,
                                                       const std::string& extension)
{
    std::vector<PresetInfo> found;
    if (folder.empty())
    {
        return found;
    }
    for (platform::FolderIterator it(folder + "*." + extension); !it.AtEnd(); it.Next())
    {
        if (it.IsFolder())
        {
            continue;
        }
        // The rule every road shares, as far as a file's head shows it: a file Load Preset would
        // refuse for what its head holds is not listed. The rest is read when it is chosen.
        const preset_files::PresetFileHead head =
            preset_files::readPresetFileHead(it.FullPath(), PresetOwner());
        // An unset category is how the head reports a file it refuses. A category that is set but
        // empty still lists, and such a preset sorts last.
        if (!head.category)
        {
            continue;
        }
        PresetInfo listed;
        // The extension is dropped and, as the factory file "0003_Lead.xmlpreset" listing as
        // "Lead" shows, so is a numeric prefix.
        listed.name = preset_files::presetNameFromFileName(it.Name(), extension);
        listed.category = std::move(*head.category);
        listed.fileName = it.Name();
        listed.unread = true;
        found.push_back(std::move(listed));
    }
    return found;
}

// The native extension comes first. CollectUserPresets scans in this order, and stable_sort keeps
// that order among entries with the same category and name.
std::vector<std::string> MpController::UserPresetExtensions()
{
    return {encodeUtf8(GetNativePresetExtension()), "fxp", "aupreset"};
}

std::vector<PresetInfo> MpController::CollectUserPresets()
{
    std::vector<PresetInfo> presets;
    for (const std::string& extension : UserPresetExtensions())
    {
        // With an empty userPresetFolder each scan returns nothing, so no user presets are listed.
        std::vector<PresetInfo> found = ScanPresetFolder(environment_.userPresetFolder, extension);
        presets.insert(presets.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
    }
    return presets;
}

std::string MpController::FactoryPresetFolder() const
{
    // pluginFolder must end with a separator, because the subfolder name is appended to it
    // directly.
    return encodeUtf8(environment_.pluginFolder) + "vst2FactoryPresets/";
}

void MpController::ScanPresets()
{
    std::vector<PresetInfo> presets = CollectUserPresets();
    // Only the first userCount entries are user presets, so a factory file is dropped only for a
    // user preset of its name, not for another factory one. userEnd is rebuilt from begin() each
    // time because push_back may reallocate.
    const std::size_t userCount = presets.size();
    for (PresetInfo& factory : ScanPresetFolder(FactoryPresetFolder(), kFactoryPresetExtension))
    {
        const auto userEnd = presets.begin() + static_cast<std::ptrdiff_t>(userCount);
        // Example: a user Bass.vstpreset and a factory Bass.xmlpreset share the name "Bass", so
        // only the user's stays in the list.
        if (std::none_of(presets.begin(), userEnd,
                         [&](const PresetInfo& user) { return user.name == factory.name; }))
        {
            presets.push_back(std::move(factory));
        }
    }
    // The sort is stable, so equal keys keep the user-then-factory order and the extension order
    // of the scan.
    std::stable_sort(presets.begin(), presets.end(), presetLess);
    presets_ = std::move(presets);
    // The Program value's normalised form follows the list.
    for (MpParameter* program : ParametersWithHostControl(HC_PROGRAM))
    {
        // Example: with 5 presets the range is 0 to 4. With none, std::max keeps it at 0 to 0
        // rather than 0 to -1.
        program->SetRange(0.0, std::max(0.0, static_cast<double>(presets_.size()) - 1.0));
    }
    // Runs after presets_ is replaced and the ranges are set. The menus are not rebuilt here:
    // callers run RefreshPresetMenus after a rescan, as SaveNativePresetCommand does.
    OnPresetListChanged();
}

// The returned pointers are owned by parameters_ and point into it.
std::vector<MpParameter*> MpController::ParametersWithHostControl(int32_t hostControl) const
{
    std::vector<MpParameter*> found;
    for (const auto& parameter : parameters_)
    {
        if (parameter->GetHostControl() == hostControl)
        {
            found.push_back(parameter.get());
        }
    }
    return found;
}

void MpController::RefreshPresetMenus()
{
    std::vector<MpParameter*> menus;
    for (const auto& parameter : parameters_)
    {
        const int32_t hostControl = parameter->GetHostControl();
        if (hostControl == HC_PROGRAM_CATEGORIES_LIST || hostControl == HC_PROGRAM_NAMES_LIST)
        {
            menus.push_back(parameter.get());
        }
    }
    for (MpParameter* parameter : menus)
    {
        // Each menu is rebuilt from the current presets_ before its observers are told.
        BuildPresetMenuText(parameter);
        NotifyObservers(parameter, FT_VALUE, 0);
    }
}

void MpController::BuildPresetMenuText(MpParameter* parameter)
{
    // Any parameter that is not the categories list gets the names.
    const bool categories = parameter->GetHostControl() == HC_PROGRAM_CATEGORIES_LIST;
    std::string text;
    // Example: A/X, B/X and C (no category) give the names "A,B,C" and the categories "X,X,". The
    // trailing empty entry keeps one item per preset, so positions match the Program index.
    for (std::size_t i = 0; i < presets_.size(); ++i)
    {
        if (i > 0)
        {
            text += ',';
        }
        text += categories ? presets_[i].category : presets_[i].name;
    }
    setText(*parameter, decodeUtf8(text));
}

void MpController::OnHostControlCommand(int32_t hostControl, int32_t field, int32_t size, const void* bytes,
                                        int32_t voice)
{
    // Only a four-byte FT_VALUE write counts as a command; other fields and sizes are ignored.
    if (field != FT_VALUE || size != static_cast<int32_t>(sizeof(int32_t)) || !bytes)
    {
        return;
    }
    int32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    // While programLoadGuard_ is set, a write to Program loads nothing.
    if (hostControl == HC_PROGRAM && !programLoadGuard_)
    {
        if (LoadProgram(value, voice))
        {
            // An empty name only clears the stored host name. LoadProgram has just written the
            // list name into the name parameter.
            SetHostProgramName({});
            ShowProgram(value);
        }
    }
    else if (hostControl == HC_PATCH_COMMANDS && value >= kLoadPreset && value <= kExportBank)
    {
        RunPatchCommand(value);
    }
}

std::string MpController::PresetPath(const PresetInfo& preset) const
{
    const std::string& fileName = preset.fileName;
    // By the extension at the end: "a.xmlpreset.vstpreset" is a user preset.
    if (platform::lowerExtension(fileName) == kFactoryPresetExtension)
    {
        return FactoryPresetFolder() + fileName;
    }
    // An empty path is returned when there is no user folder; callers treat it as a file that
    // cannot be read.
    return environment_.userPresetFolder.empty() ? std::string() : environment_.userPresetFolder + fileName;
}

// Fills in the hash and values of unread entries whose regular file is at most largestFile bytes.
// Missing, non-regular or larger files stay unread, so a later call with a higher limit can still
// read them.
void MpController::ReadListedPresetTexts(int64_t largestFile)
{
    for (PresetInfo& preset : presets_)
    {
        if (!preset.unread)
        {
            continue;
        }
        const std::string path = PresetPath(preset);
        const std::optional<platform::FileState> state =
            path.empty() ? std::nullopt : platform::ReadableFile(path).regularFileState();
        if (!state || state->size > largestFile)
        {
            continue;
        }
        // One file at a time: what it costs goes with it.
        const std::string text = LoadNativePreset(path);
        TiXmlDocument document;
        // A document is passed only when the text is non-empty and parses; otherwise the entry is
        // marked read without values.
        RememberPresetText(preset, text, !text.empty() && parseXmlText(document, text) ? &document : nullptr);
    }
}

// The entry is marked read even when nothing parsed, so a damaged file is not read again on every
// call. The hash and values are set only from a parsed document.
void MpController::RememberPresetText(PresetInfo& preset, const std::string& text,
                                      const TiXmlDocument* document)
{
    preset.unread = false;
    if (document)
    {
        preset.hash = presetTextHash(text);
        preset.values = PresetParamValues(*document);
    }
}

bool MpController::LoadProgram(int32_t index, int32_t voice)
{
    // Rejects -1, which is how no program is selected, and any index past the end. The false
    // result tells OnHostControlCommand to neither clear the host name nor show the program.
    if (index < 0 || index >= static_cast<int32_t>(presets_.size()))
    {
        return false;
    }
    // A copy: loading may rescan the list.
    const PresetInfo preset = presets_[static_cast<std::size_t>(index)];
    const std::string path = PresetPath(preset);
    // Read and parsed once, to be known and applied. A file that no longer reads as the preset it
    // was listed as (gone, damaged, replaced by another plug-in's) changes nothing.
    const preset_files::PresetFileRead read =
        path.empty() ? preset_files::PresetFileRead{} : ReadPresetFile(path);
    const std::string text = read.state ? read.state->text : std::string();
    TiXmlDocument document;
    const bool parsed = !text.empty() && parseXmlText(document, text);
    // A file read once when chosen is known from then on: a state that holds its values is it.
    if (static_cast<std::size_t>(index) < presets_.size())
    {
        PresetInfo& listed = presets_[static_cast<std::size_t>(index)];
        if (listed.unread && listed.fileName == preset.fileName)
        {
            RememberPresetText(listed, text, parsed ? &document : nullptr);
        }
    }
    if (!parsed)
    {
        return false;
    }
    // A factory preset may be a bank of the parameter document's layout: its first preset.
    const bool factory = platform::lowerExtension(path) == kFactoryPresetExtension;
    ApplyPresetDocument(document, true, factory ? -1 : 0);
    // The program is known by its list name, whatever name its text carries (most files carry none:
    // the file's name is the preset's), so that the program, edited or not, keeps that name.
    if (MpParameter* name = ParameterByHandle(FindParameterHandle(-1, -1 - HC_PROGRAM_NAME)))
    {
        const std::u16string listedName = decodeUtf8(preset.name);
        if (name->SetField(FT_VALUE, static_cast<int32_t>(rawSizeOf(listedName)), rawPointerOf(listedName),
                           0))
        {
            name->PublishChange(FT_VALUE, voice);
        }
    }
    return true;
}

void MpController::RunPatchCommand(int32_t command)
{
    if (!presetDialogs_)
    {
        return; // no editor open
    }
    std::vector<IPresetDialogs::FileType> types;
    std::string startFolder;
    std::string startFileName;
    // Load and Save share the user folder and the preset file types. The folder is created only
    // once an editor is open, so with no editor it is never made.
    if (command < kImportBank)
    {
        platform::createFolderPath(environment_.userPresetFolder);
        // The first type is the one the dialog offers first.
        types = {{"vstpreset", "VST3 Preset"},
                 {"fxp", "VST2 Preset"},
                 {"aupreset", "Audio Unit Preset"},
                 {"xmlpreset", "XML Preset"},
                 {"*", "All Files"}};
        startFolder = environment_.userPresetFolder;
    }
    else if (command == kImportBank)
    {
        types = {{"xmlbank", "XML Bank"}, {"fxb", "VST2 Bank"}};
        startFolder = environment_.documentsFolder;
        startFileName = "bank.xmlbank";
    }
    else
    {
        types = {{"xmlbank", "XML Bank"}};
        startFolder = environment_.documentsFolder;
        startFileName = "bank.xmlbank";
    }
    const bool save = command == kSavePreset || command == kExportBank;
    // The callback may run after ChooseFile returns, and it captures `this`. A cancelled dialog
    // passes an unset path, and nothing happens.
    presetDialogs_->ChooseFile(save, types, startFolder, startFileName,
                               [this, command](std::optional<std::string> path)
                               {
                                   if (path)
                                   {
                                       OnFileDialogDone(command, *path);
                                   }
                               });
}

void MpController::OnFileDialogDone(int32_t command, const std::string& path)
{
    // The form is judged by the chosen file's extension, not by its content.
    const bool xmlPreset = platform::lowerExtension(path) == kFactoryPresetExtension;
    bool written = true;
    switch (command)
    {
    // A refusal is reported with its reason. A .xmlpreset is applied as a preset document after
    // the host name is cleared; every other form goes through LoadPresetState. The early return
    // keeps any "Could not write" message out.
    case kLoadPreset:
    {
        const preset_files::PresetFileRead read = ReadPresetFile(path);
        if (!read.state)
        {
            ReportRefusal("load '" + path + "'", read.refusal);
        }
        else if (xmlPreset)
        {
            SetHostProgramName({});
            ApplyPresetText(read.state->text, true, -1);
        }
        else
        {
            LoadPresetState(read.state->text, true);
        }
        return;
    }
    case kSavePreset:
        // Only .xmlpreset goes through SavePresetFile here. Other forms go through
        // SaveNativePresetCommand, which reports its own failure.
        if (xmlPreset)
        {
            written = SavePresetFile(path);
        }
        else
        {
            SaveNativePresetCommand(path);
            return;
        }
        break;
    case kImportBank:
        written = ImportBank(path);
        break;
    case kExportBank:
        written = ExportBank(path);
        break;
    default:
        return;
    }
    // presetDialogs_ is checked again because the dialog's answer can arrive after RunPatchCommand
    // has returned.
    if (!written && presetDialogs_)
    {
        presetDialogs_->ReportFailure(notWritten(path));
    }
}

// A non-empty name is written to every program-name parameter and observers are told. An empty one
// only clears the stored name and leaves the parameters' text as it was.
void MpController::SetHostProgramName(std::u16string name)
{
    hostProgramName_ = std::move(name);
    if (hostProgramName_.empty())
    {
        return;
    }
    for (MpParameter* parameter : ParametersWithHostControl(HC_PROGRAM_NAME))
    {
        setText(*parameter, hostProgramName_);
        NotifyObservers(parameter, FT_VALUE, 0);
    }
}

// Reads only the first program-name parameter, and returns an empty string when there is none.
std::u16string MpController::ProgramNameValue() const
{
    const std::vector<MpParameter*> names = ParametersWithHostControl(HC_PROGRAM_NAME);
    if (names.empty())
    {
        return {};
    }
    const FieldBytes value = names.front()->GetField(FT_VALUE, 0);
    return wideFromRawBytes(value.data, value.size);
}

// Sets the program name from the chosen file's name and the category to "User" before saving, so
// the saved text carries both. It then rescans, rebuilds the menus and selects the new entry.
// Example: "My Sound.vstpreset" beside "Another/User" lists as "My Sound/User" at index 1, and
// Program becomes 1.
void MpController::SaveNativePresetCommand(const std::string& path)
{
    const std::string name = platform::splitPath(path).name;
    const std::u16string name16 = decodeUtf8(name);
    for (MpParameter* parameter : ParametersWithHostControl(HC_PROGRAM_NAME))
    {
        setText(*parameter, name16);
        parameter->PublishChange(FT_VALUE, 0);
        NotifyObservers(parameter, FT_VALUE, 0);
    }
    for (MpParameter* parameter : ParametersWithHostControl(HC_PROGRAM_CATEGORY))
    {
        setText(*parameter, u"User");
        parameter->PublishChange(FT_VALUE, 0);
        NotifyObservers(parameter, FT_VALUE, 0);
    }
    // On failure there is no rescan, and the program name and category already set stay changed.
    if (!SaveNativePreset(path, name, GetPresetXml()))
    {
        if (presetDialogs_)
        {
            presetDialogs_->ReportFailure(notWritten(path));
        }
        return;
    }
    ScanPresets();
    RefreshPresetMenus();
    const auto saved = std::find_if(presets_.begin(), presets_.end(),
                                    [&](const PresetInfo& preset)
                                    { return preset.name == name && preset.category == "User"; });
    // No entry is found when the file was saved outside the user folder, as with a save to another
    // folder, so Program is left alone.
    if (saved == presets_.end())
    {
        return;
    }
    const auto index = static_cast<int32_t>(saved - presets_.begin());
    for (MpParameter* parameter : ParametersWithHostControl(HC_PROGRAM))
    {
        parameter->SetField(FT_VALUE, sizeof index, &index, 0); // runs the Program command
        NotifyObservers(parameter, FT_VALUE, 0);
    }
}
