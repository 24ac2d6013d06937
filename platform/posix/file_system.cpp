#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/c_file.h"
#include "platform/paths.h"

namespace platform
{
namespace
{

bool isFolder(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool isAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

bool createFolderPath(const std::string& path)
{
    // Every prefix that ends before a "/" is a level (the root "/" itself is not created).
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        mkdir(path.substr(0, slash).c_str(), 0777); // failures show in the final check
    }
    mkdir(path.c_str(), 0777);
    return isFolder(path);
}

bool fileExists(const std::string& path)
{
    if (path.empty())
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a named pipe must not block
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    const bool notAFolder = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    close(fd);
    return notAFolder;
}

std::FILE* openCFile(const std::string& path, const char* mode)
{
    // "e": close on exec, so processes the runtime starts do not inherit the file.
    return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
}

bool seekCFile(std::FILE* file, int64_t offset, int whence)
{
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

int64_t tellCFile(std::FILE* file)
{
    return ftello(file);
}

} // namespace platform
