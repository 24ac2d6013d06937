#pragma once
// The desktop's file chooser portal: org.freedesktop.portal.FileChooser's OpenFile or SaveFile on
// the session bus (libdbus, a private connection of the calling thread), answered by the Response
// signal of the request it returns. [worker thread]

#include "hosting/x11/file_chooser_session.h"

#include <atomic>
#include <cstdint>

namespace VexaGuiHosting
{

// Asks the portal and waits for its answer; Unavailable when there is no session bus or no portal
// that serves file choosers. `stop` closes the request early (Cancelled). Only a local file
// (a "file:" URI) is an answer; any other is Cancelled.
ChooserOutcome askFileChooserPortal(const FileChooserRequest& request, uintptr_t parentWindow,
                                    const std::atomic<bool>& stop);

} // namespace VexaGuiHosting
