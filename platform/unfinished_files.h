#pragma once
// The unfinished files of ReplacingFiles that have a name (replace_file.h), kept where a stop
// handler can reach them: a few at once, each a UTF-8 path until it is forgotten. [any thread; the
// walk is safe in a signal handler]

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace platform::unfinished_files
{

// Names `path` for the stop handler; a path too long to keep, or more at once than are kept, is not
// named (it then stays behind when the process is stopped, for the next save to remove).
void name(const std::string& path);
void forget(const std::string& path);

// Calls `remove` on every named path: only what a signal handler may do.
void removeAll(void (*remove)(const char* path));

// Calls `visit` with each file beside `target` whose name is that of an unfinished file of it
// ("NAME.partial-PID-N", as a process that could not leave it unnamed writes it) and the process id
// its name holds, above 0. [the thread that saves]
void forEachLeftover(const std::string& target,
                     const std::function<void(const std::filesystem::path& file, uint64_t pid)>& visit);

} // namespace platform::unfinished_files
