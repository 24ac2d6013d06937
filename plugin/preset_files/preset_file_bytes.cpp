/*
 * Reads and writes preset files whole. A read opens the file, checks that it is regular, and
 * compares its size with the limit before reading. A write hands the bytes to
 * platform::replaceFile only when they are within the file limit.
 */
#include "plugin/preset_files/preset_file_bytes.h"

#include "platform/readable_file.h"
#include "platform/replace_file.h"

namespace preset_files
{
std::optional<std::string> readPresetFileBytes(const std::string& path, std::string* refusal,
                                               std::size_t limit)
{
    // Records why only when the caller asked for it, and gives the empty result.
    const auto refuse = [refusal](std::string why) -> std::optional<std::string>
    {
        if (refusal)
        {
            *refusal = std::move(why);
        }
        return std::nullopt;
    };
    platform::ReadableFile file(path);
    if (!file.isOpen())
    {
        return refuse("cannot be read: " + file.failure());
    }
    const std::optional<platform::FileState> state = file.regularFileState();
    if (!state)
    {
        return refuse("is no regular file");
    }
    // The size is checked before the buffer is allocated, so an oversized file is never read into
    // memory.
    if (static_cast<unsigned long long>(state->size) > limit)
    {
        return refuse("is larger than " + std::to_string(limit) + " bytes, more than it can hold");
    }
    std::string bytes(static_cast<std::size_t>(state->size), '\0');
    const int64_t got = file.read(bytes.data(), bytes.size());
    if (got < 0)
    {
        return refuse("cannot be read: " + file.failure());
    }
    bytes.resize(static_cast<std::size_t>(got)); // the file may have shrunk meanwhile
    return bytes;
}

bool writePresetFileBytes(const std::string& path, std::string_view bytes)
{
    // The `&&` short-circuits, so bytes over the limit never reach replaceFile.
    return bytes.size() <= kMaxPresetFileBytes && platform::replaceFile(path, bytes);
}
} // namespace preset_files
