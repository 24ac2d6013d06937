#pragma once
// A file opened for reading by its UTF-8 path: not inherited by processes the runtime starts, and
// never blocking on a named pipe. Tells whether it is a regular file, how large, and what tells
// this state of the file from another (to share one copy of its bytes between readers).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform
{

// What tells one state of a file from another: the same file (volume and file number) with the
// same size and time of last change.
struct FileState
{
    uint64_t volume = 0;
    uint64_t file = 0;
    int64_t size = 0;
    int64_t modified = 0; // the time of the last change, in the system's own units
    auto operator<=>(const FileState&) const = default;
};

// [any thread; one object is used by one thread at a time]
class ReadableFile
{
public:
    explicit ReadableFile(const std::string& path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    bool isOpen() const { return handle_ != -1; }

    // The state of a regular file; nothing for a folder, a device or a pipe, or when the system
    // cannot tell.
    std::optional<FileState> regularFileState() const;

    // Reads up to `count` bytes at the current position, retrying short reads, into `buffer`; fewer
    // at the end of the file. -1 when the system reports an error.
    int64_t read(void* buffer, std::size_t count);
    // Reads up to `count` bytes at `offset` from the file's start, as read does; the current
    // position is left undefined.
    int64_t readAt(uint64_t offset, void* buffer, std::size_t count);

    // Moves the position to `offset` bytes from the file's start; false when the system refuses.
    bool seek(int64_t offset);

    // The system's own words for why the file did not open, or why the last read failed ("No such
    // file or directory"); empty when neither happened.
    std::string failure() const;

private:
    intptr_t handle_ = -1; // the system's descriptor or handle; -1 when not open
    uint32_t error_ = 0;   // the system's error code of the failure; 0 when none
};

} // namespace platform
