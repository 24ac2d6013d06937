#pragma once
// File choosers run as external programs: "zenity", else "kdialog". Each is started with an
// argument vector (posix_spawnp, no shell), so names in the request are only ever arguments, and
// the chosen path is read from its standard output.

#include "hosting/x11/file_chooser_session.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace VexaGuiHosting
{

// The argument vectors tried in order; with a `parentWindow` (an X11 window id, 0 for none) each
// program is attached to it. [any thread]
std::vector<std::vector<std::string>> fileChooserCommands(const FileChooserRequest& request,
                                                          uintptr_t parentWindow);

// Runs the first program that starts and waits for its answer: the path as it printed it,
// Cancelled when it ended without one, Unavailable when no program could start. `stop` ends the
// program early (Cancelled): SIGTERM, then SIGKILL after half a second, so that it returns within
// about that once `stop` is set. [worker thread]
ChooserOutcome runExternalFileChooser(const FileChooserRequest& request, uintptr_t parentWindow,
                                      const std::atomic<bool>& stop);

} // namespace VexaGuiHosting
