#pragma once
// Saving a file so that it is either the old one or the new one, never half written, and only in
// the place of a regular file: every save of the plug-in and of ts_host goes this way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{

// Where a save to the UTF-8 `path` lands: `path` itself when nothing or a regular file is there,
// or the file a symbolic link there leads to (through every link), so a link stays a link. Nothing
// else is written: a folder, a device, a pipe or a socket there, or a link that leads nowhere, gives
// an empty `path` and a `refusal` that says why in a few words ("a folder, not a file").
// [any thread]
struct SaveTarget
{
    std::string path;
    std::string refusal;
};
SaveTarget saveTargetOf(const std::string& path);

// A file written as it goes and put in the place of its save target (saveTargetOf) only when it is
// whole. Until then the bytes go to a file of its own beside the target: on Linux an unnamed one
// (O_TMPFILE) where the file system offers it, which the system removes whatever ends the process;
// elsewhere one named "NAME.partial-PID-N" beside the target NAME. Whatever stops the writing (an
// error, the destructor, an interrupt with removeUnfinishedFilesWhenStopped) takes that file away,
// and one that a process killed outright left behind is removed by the next ReplacingFile of the
// same target once no process PID runs. [any thread; one object is used by one thread at a time]
class ReplacingFile
{
public:
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False when it did not open (error() says why), after a failed step and after putInPlace.
    bool isOpen() const { return handle_ != -1; }
    // Why it did not open or the last step failed, in a few words without the path; empty otherwise.
    const std::string& error() const { return error_; }

    // Appends the bytes; false when any is not written.
    bool write(const void* bytes, std::size_t count);
    // Writes the bytes at `offset` from the start, leaving the end where it was; false when that
    // fails. For headers that learn their sizes at the end.
    bool writeAt(uint64_t offset, const void* bytes, std::size_t count);
    // Makes the system write the file through to the disk, then puts it in the place of the target
    // in one step: a file replaced hands on its permissions, a new one gets those any saved file
    // gets. False when a step fails: the target is then as it was and the new file gone.
    bool putInPlace();

private:
    void discard();

    std::string target_;
    std::string temporary_; // the name it is written under; empty while it has none
    std::string error_;
    intptr_t handle_ = -1; // the system's descriptor or handle
};

// The whole of `bytes` saved through a ReplacingFile. False when that fails; `error`, when given,
// then says why in a few words. [any thread]
bool replaceFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// For programs, not libraries, once before any ReplacingFile: from now on the stop requests (on
// Linux SIGINT, SIGTERM and SIGHUP where they are not ignored; on Windows the console's Ctrl+C,
// Ctrl+Break and close events) first remove every unfinished file, then end the process as they
// would have (on Windows with status 0xC000013A, the status of a console process Ctrl+C ends).
void removeUnfinishedFilesWhenStopped();

} // namespace platform
