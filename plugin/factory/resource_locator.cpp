/*
 * Maps a GUI module's request (skin, name, kind) to a file path. rulesOf turns the kind into an
 * extension list and a flag for whether skins apply. FindPath then builds candidate paths, either
 * from a relative name in the plug-in folder or from a full path that is flattened and also tried
 * as given, and asks the exists probe about each one in a fixed order; the first hit wins. Locate
 * wraps FindPath for an IString out-object, and OpenFile opens whatever was found.
 */
#include "plugin/factory/resource_locator.h"

#include "platform/process_wide.h"
#include "platform/protected_file.h"
#include "plugin/factory/plugin_resources.h"

#include <utility>
#include <vector>

namespace
{
struct KindRules
{
    std::vector<std::string_view> extensions;
    bool skins = false;
};

// Kinds are compared exactly and case-sensitively; any other kind gets no extensions and no skins.
KindRules rulesOf(std::string_view kind)
{
    if (kind == "ImageMeta")
    {
        return {{".txt"}, true};
    }
    if (kind == "Image")
    {
        return {{".png", ".bmp", ".jpg"}, true};
    }
    if (kind == "Audio")
    {
        return {{".wav"}, false};
    }
    if (kind == "Instrument")
    {
        return {{".sf2", ".sfz"}, false};
    }
    if (kind == "MIDI")
    {
        return {{".mid"}, false};
    }
    return {};
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool hasExtension(std::string_view path)
{
    // True when stripExtension shortened the path, meaning it had an extension to remove.
    return platform::stripExtension(path).size() != path.size();
}

// Each separator becomes two underscores and a colon becomes one, so "C:\art" becomes "C___art".
std::string flatten(std::string_view path)
{
    std::string flat;
    for (char c : path)
    {
        if (isSeparator(c))
        {
            flat += "__";
        }
        else if (c == ':')
        {
            flat += '_';
        }
        else
        {
            flat += c;
        }
    }
    return flat;
}

// What follows the first "skins" folder of the path ("\skins\" or "/skins/"), or nothing.
bool afterSkinsFolder(std::string_view path, std::string_view& rest)
{
    // i + 7 <= size leaves room for separator, "skins" and separator, which keeps path[i + 6] in
    // range; for "C:\art\skins\dark\knob.png" rest is "dark\knob.png".
    for (std::size_t i = 0; i + 7 <= path.size(); ++i)
    {
        if (isSeparator(path[i]) && path.substr(i + 1, 5) == "skins" && isSeparator(path[i + 6]))
        {
            rest = path.substr(i + 7);
            return true;
        }
    }
    return false;
}
} // namespace

ResourceLocator::ResourceLocator(std::string pluginFolder, std::string userPresetFolder, ExistsProbe exists)
    : pluginFolder_(std::move(pluginFolder)), userPresetFolder_(std::move(userPresetFolder)),
      exists_(std::move(exists))
{
}

ResourceLocator& ResourceLocator::Instance()
{
    // Both folders are read from the process-wide resources the first time Instance is called.
    static ResourceLocator& locator = platform::keepProcessWide(
        new ResourceLocator(pluginResources().PluginFolderPath(), pluginResources().UserPresetFolderPath()));
    return locator;
}

int32_t ResourceLocator::Locate(const std::string& skin, const char* name, const char* kind,
                                vexa::IMpUnknown* out) const
{
    void* face = nullptr;
    // A null out-object, or one without IString, returns before any search.
    if (!out || out->queryInterface(vexa::IID_IString, &face) != vexa::MP_OK || !face)
    {
        return vexa::MP_NOSUPPORT;
    }
    auto* text = static_cast<vexa::IString*>(face);
    std::string path;
    // A null name or kind is searched as an empty text.
    const int32_t result = FindPath(skin, name ? name : "", kind ? kind : "", path);
    // On failure FindPath leaves path empty, so the holder's text is cleared.
    text->assignBytes(path.data(), static_cast<int32_t>(path.size()));
    // Gives back the reference that queryInterface added.
    text->release();
    return result;
}

int32_t ResourceLocator::LocateCopy(std::string skin, const char* name, const char* kind,
                                    vexa::IMpUnknown* out) const
{
    // Only the skin parameter differs; the search itself is the same.
    return Locate(skin, name, kind, out);
}

int32_t ResourceLocator::OpenFile(const char* path, vexa::IProtectedFile2** out)
{
    ProtectedFile2* file = path ? ProtectedFile2::openPath(path, "rb") : nullptr;
    // Without an out pointer the opened file is released at once, so it never leaks; the return
    // code still tells whether it could be opened.
    if (out)
    {
        *out = file;
    }
    else if (file)
    {
        file->release();
    }
    return file ? 0 : -1;
}

int32_t ResourceLocator::FindPath(std::string_view skin, std::string_view name, std::string_view kind,
                                  std::string& path) const
{
    path.clear();
    // Checked before the kind, so this name never probes the file system, whatever kind is given.
    if (name == "__nativePresetsFolder")
    {
        path = userPresetFolder_;
        // An empty preset folder counts as not found.
        return path.empty() ? -1 : 0;
    }
    const KindRules rules = rulesOf(kind);
    auto tryWithExtensions = [&](const std::string& stem)
    {
        for (std::string_view extension : rules.extensions)
        {
            std::string candidate = stem + std::string(extension);
            if (exists_(candidate))
            {
                path = std::move(candidate);
                return true;
            }
        }
        return false;
    };

    // A colon anywhere (for example a drive letter) or a leading slash marks a full path.
    const bool fullPath = name.find(':') != std::string_view::npos || (!name.empty() && name.front() == '/');
    if (!fullPath)
    {
        const std::string base = platform::stripExtension(name);
        // For example "knob.png" of kind Image becomes "$SKIN__knob"; kinds without skins keep
        // only "knob".
        const std::string pattern = rules.skins ? "$SKIN__" + base : base;
        std::vector<std::string_view> skins;
        if (rules.skins)
        {
            skins = {skin, "default"};
        }
        else
        {
            // A single empty skin; the pattern contains no "$SKIN", so nothing is replaced.
            skins = {std::string_view()};
        }
        for (std::string_view s : skins)
        {
            // A fresh copy of the pattern per skin; the folder's own path is never rewritten.
            std::string file = pattern;
            if (const auto at = file.find("$SKIN"); at != std::string::npos)
            {
                // Only the first "$SKIN" in the file name is replaced, before the folder is
                // prepended.
                file.replace(at, 5, s);
            }
            const std::string candidate = pluginFolder_ + file;
            if (exists_(candidate))
            {
                path = candidate;
                return 0;
            }
            // candidate is built from the base without its extension, so only the kind's
            // extensions are added here.
            if (tryWithExtensions(candidate))
            {
                return 0;
            }
        }
        return -1;
    }

    // The order is: flattened full path, then the flattened part after "skins", then the name as
    // given; the first hit among them wins.
    std::vector<std::string> candidates{pluginFolder_ + flatten(name)};
    std::string_view rest;
    if (rules.skins && afterSkinsFolder(name, rest))
    {
        candidates.push_back(pluginFolder_ + flatten(rest));
    }
    candidates.emplace_back(name);
    const bool nameHasExtension = hasExtension(name);
    for (const std::string& candidate : candidates)
    {
        // The candidate is probed as it stands only when the name has an extension; an
        // extension-less full path is tried only with the kind's extensions.
        if (nameHasExtension && exists_(candidate))
        {
            path = candidate;
            return 0;
        }
        if (tryWithExtensions(platform::stripExtension(candidate)))
        {
            return 0;
        }
    }
    return -1;
}
