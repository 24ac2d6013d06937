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

// The same in two steps, for a file written as it goes: a name beside `path`, unique to this
// process and call, for the caller to create and write; then `putInPlace` moves it over `path` in
// one step (permissions handed on as above). False when that fails: `path` is then as it was and
// `temporary` is gone. [any thread]
std::string temporaryPathBeside(const std::string& path);
bool putInPlace(const std::string& temporary, const std::string& path);

} // namespace platform
