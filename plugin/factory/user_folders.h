#pragma once
// The user's folders: the home folder, the documents folder (XDG's on Linux, the known folder on
// Windows) and the folder where hosts look for a plug-in's user presets. Paths are UTF-8 and end in
// the system's separator.

#include <string>
#include <string_view>

// $HOME, or the password database's home folder when HOME is unset or empty; the user's profile
// folder on Windows. No trailing separator.
std::string homeFolder();

#ifndef _WIN32

// The documents folder from an XDG user-dirs file's text (the XDG_DOCUMENTS_DIR line: a quoted
// absolute path or "$HOME/..."), with "/" at the end; the home folder + "/" when the text names
// none, which is also where XDG puts documents without a configured folder.
std::string documentsFolderFromUserDirs(std::string_view userDirsText, std::string_view home);

#endif

// The documents folder of the current user: on Linux $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config/user-dirs.dirs) read as above, on Windows the Documents known folder.
std::string documentsFolder();

// The folder the user preset folders are under: the home folder on Linux, the documents folder
// (without its trailing separator) on Windows.
std::string presetRootFolder();

// The user preset folder of VST3 hosts: on Linux root + "/.vst3/presets/" + vendor + "/" +
// plug-in + "/", on Windows root + "\\VST3 Presets\\" + vendor + "\\" + plug-in + "\\". Names
// are used as given, except that a separator in them becomes "_" so that each stays one folder
// level.
std::string userPresetFolder(std::string_view root, std::string_view vendor, std::string_view plugin);
