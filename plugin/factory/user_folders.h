#pragma once
// The user's folders on Linux: the home folder, the XDG documents folder and the folder where
// Linux hosts look for a plug-in's user presets. Paths are UTF-8 and end in "/".

#include <string>
#include <string_view>

// $HOME, or the password database's home folder when HOME is unset or empty; no trailing "/".
std::string homeFolder();

// The documents folder from an XDG user-dirs file's text (the XDG_DOCUMENTS_DIR line: a quoted
// absolute path or "$HOME/..."), with "/" at the end; the home folder + "/" when the text names
// none, which is also where XDG puts documents without a configured folder.
std::string documentsFolderFromUserDirs(std::string_view userDirsText, std::string_view home);

// The documents folder of the current user: $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config/user-dirs.dirs) read as above.
std::string documentsFolder();

// home + "/.vst3/presets/" + vendor + "/" + plug-in + "/", the user preset folder of VST3 hosts on
// Linux. Names are used as given, except that a "/" in them becomes "_" so that each stays one
// folder level.
std::string userPresetFolder(std::string_view home, std::string_view vendor, std::string_view plugin);
