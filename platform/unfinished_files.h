#pragma once
// The unfinished files of ReplacingFiles that have a name (replace_file.h), kept where a stop
// handler can reach them: a few at once, each a UTF-8 path until it is forgotten. [any thread; the
// walk is safe in a signal handler]

#include <cstdint>
#include <functional>
#include <string>

namespace platform::unfinished_files
{

// Names `path` as an unfinished file of this process: for the stop handler, and for the next save's
// look for leftovers (isOurs). A path too long to keep, or more at once than are kept, is not named
// for the stop handler (it then stays behind when the process is stopped, for the next save to
// remove).
void name(const std::string& path);
void forget(const std::string& path);

// How an attempt to make a file at a path went.
enum class Making
{
    Made,
    Taken, // something is already there
    Failed,
};

// Makes an unfinished file of `target` under the first name "NAME.partial-PID-N" (N from 0) that is
// not taken, through `make`, naming each path before it is tried and forgetting it unless made.
// The path made; empty when `make` failed, or when every name tried was taken (then `taken` is the
// first of them). [any thread]
std::string makeUnfinished(const std::string& target, uint64_t pid,
                           const std::function<Making(const std::string& path)>& make, std::string* taken);

// Whether `path` is an unfinished file this process has named and not forgotten. [any thread, not
// the stop handler]
bool isOurs(const std::string& path);

// Calls `remove` on every named path: only what a signal handler may do.
void removeAll(void (*remove)(const char* path));

// Calls `visit` with each file beside `target` whose name is that of an unfinished file of it
// ("NAME.partial-PID-N", as a process that could not leave it unnamed writes it), given as `target`
// with that name's end (as the process that made it named it), and the process id its name holds,
// above 0. [the thread that saves]
void forEachLeftover(const std::string& target,
                     const std::function<void(const std::string& file, uint64_t pid)>& visit);

} // namespace platform::unfinished_files
