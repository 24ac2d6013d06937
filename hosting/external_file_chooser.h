#pragma once
// File choosers run as external programs: "zenity", else "kdialog". Each is started with an
// argument vector (posix_spawnp, no shell), so names in the request are only ever arguments, and
// the chosen path is read from its standard output. [UI thread]

#include "hosting/i_window_backend.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VexaGuiHosting
{

// The argument vectors tried in order.
std::vector<std::vector<std::string>> fileChooserCommands(const FileChooserRequest& request);

// Runs `wait` (descriptor to watch, test for the end) until the chooser's output is complete; the
// caller's loop keeps its windows and timers going meanwhile.
using ChooserWait = std::function<void(int descriptor, const std::function<bool()>& done)>;

// The chosen path: the first program that starts decides; a save without an extension gets the
// request's default extension. None when it was cancelled or no program could start.
std::optional<std::string> runExternalFileChooser(const FileChooserRequest& request, const ChooserWait& wait);

} // namespace VexaGuiHosting
