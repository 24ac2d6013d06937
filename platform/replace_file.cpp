/*
 * Decides where a save lands and saves whole byte strings. saveTargetOf follows links to the final
 * file and refuses anything but a regular file or nothing there. replaceFile writes the bytes
 * through one ReplacingFile, which puts them in place.
 */
#include "platform/replace_file.h"

#include "platform/paths.h"

#include <filesystem>

namespace platform
{

SaveTarget saveTargetOf(const std::string& path)
{
    namespace fs = std::filesystem;
    if (path.empty())
        return {{}, "no file named"};
    std::error_code error;
    fs::path target = fileSystemPath(path);
    if (fs::is_symlink(fs::symlink_status(target, error)))
    {
        // canonical resolves each link in turn; a link whose end is missing sets error and is
        // refused.
        target = fs::canonical(target, error);
        if (error)
            return {{}, "a link that leads nowhere"};
    }
    // What cannot be told (a folder that cannot be searched) is left to the writing to report.
    const fs::file_status status = fs::status(target, error);
    switch (status.type())
    {
    case fs::file_type::directory:
        return {{}, "a folder, not a file"};
    case fs::file_type::block:
    case fs::file_type::character:
        return {{}, "a device, not a file"};
    case fs::file_type::fifo:
        return {{}, "a pipe, not a file"};
    case fs::file_type::socket:
        return {{}, "a socket, not a file"};
    case fs::file_type::unknown:
        return {{}, "no regular file"};
    default:
        return {utf8Path(target), {}};
    }
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string* error)
{
    ReplacingFile file(path);
    // putInPlace runs only when every byte was written, so a failed write leaves the target as it
    // was.
    const bool saved = file.write(bytes.data(), bytes.size()) && file.putInPlace();
    if (!saved && error)
        *error = file.error();
    return saved;
}

} // namespace platform
