#include "plugin/preset_files/preset_file_bytes.h"

#include "platform/readable_file.h"
#include "platform/replace_file.h"

namespace preset_files
{
std::optional<std::string> readPresetFileBytes(const std::string& path)
{
    platform::ReadableFile file(path);
    const std::optional<platform::FileState> state = file.regularFileState();
    if (!state || static_cast<unsigned long long>(state->size) > kMaxPresetFileBytes)
    {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(state->size), '\0');
    const int64_t got = file.read(bytes.data(), bytes.size());
    if (got < 0)
    {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(got)); // the file may have shrunk meanwhile
    return bytes;
}

bool writePresetFileBytes(const std::string& path, std::string_view bytes)
{
    return bytes.size() <= kMaxPresetFileBytes && platform::replaceFile(path, bytes);
}
} // namespace preset_files
