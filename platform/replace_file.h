#pragma once
// Saving a whole file so that it is either the old one or the new one, never half written.

#include <string>
#include <string_view>

namespace platform
{

// Writes `bytes` to a new file beside `path`, makes the system write it through to the disk, then
// puts it in the place of `path` in one step. A file that is replaced keeps its permissions; a new
// one gets the permissions any file the user saves gets. False when any step fails: `path` is then
// as it was and the temporary file is gone. [any thread]
bool replaceFile(const std::string& path, std::string_view bytes);

} // namespace platform
