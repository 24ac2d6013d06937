#pragma once
// ResourceLocator: finds the resource files that GUI modules ask for by name and kind (images,
// image metadata, audio, instruments, MIDI files) in the plug-in's folder, with skin-specific
// variants. Paths are UTF-8.

#include "platform/paths.h"
#include "sdk/mp_api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class ResourceLocator
{
public:
    // Whether a file may be used: true when the path is not empty and names a readable file that
    // is no folder.
    using ExistsProbe = std::function<bool(const std::string& path)>;

    // `pluginFolder` and `userPresetFolder` end in "/".
    ResourceLocator(std::string pluginFolder, std::string userPresetFolder,
                    ExistsProbe exists = platform::fileExists);

    // The process-wide locator over the plug-in's own folders, built on first use (thread-safe).
    static ResourceLocator& Instance();

    // Finds resource `name` (UTF-8, as every text here) and hands its path to `out`, which must answer
    // vexa::IString: 0 with the path, -1 with an empty text when nothing was found, -2 when `out`
    // is no text holder (then nothing is searched). The search is FindPath's.
    // [UI thread, touches only the file system]
    int32_t Locate(const std::string& skin, const char* name, const char* kind, vexa::IMpUnknown* out) const;
    // The same, with its own copy of the skin name.
    int32_t LocateCopy(std::string skin, const char* name, const char* kind, vexa::IMpUnknown* out) const;

    // Opens a located file read-only ("rb"): 0 with a new file object (one reference for the
    // caller) in *out, or -1 with null.
    static int32_t OpenFile(const char* path, vexa::IProtectedFile2** out);

    // Finds resource `name` of `kind` ("ImageMeta", "Image", "Audio", "Instrument", "MIDI"; any
    // other kind tries no extensions) for `skin`. 0 with the path in `path`, or -1 with `path`
    // empty.
    // - "__nativePresetsFolder" answers the user preset folder.
    // - A relative name (no ":" and not starting with "/"): its base (the name without extension)
    //   prefixed "$SKIN__" where skins apply, in the plug-in folder; for the given skin and then
    //   "default" (only the empty skin where skins do not apply) "$SKIN" in that base is replaced
    //   by the skin, and the file is tried as it stands, then with each of the kind's extensions.
    // - A full path: the plug-in folder + the path flattened ("/" and "\" to "__", ":" to "_");
    //   where skins apply and the path has a "skins" folder, the plug-in folder + what follows it,
    //   flattened; the path itself. Each is tried as it stands when the name has an extension,
    //   then without its extension with each of the kind's extensions.
    // [UI thread, touches only the file system]
    int32_t FindPath(std::string_view skin, std::string_view name, std::string_view kind,
                     std::string& path) const;

private:
    std::string pluginFolder_;
    std::string userPresetFolder_;
    ExistsProbe exists_;
};
