#include "platform/library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/library_image.h"

namespace platform
{

bool Library::open(const std::string& utf8Path)
{
    close();
    error_.clear();
    fileFault_ = libraryFileFault(utf8Path);
    if (!fileFault_.empty())
    {
        error_ = "the library " + fileFault_;
        return false;
    }
    dlerror(); // forget an older error
    // A name without a folder would be looked for on the system's library path, not in the current
    // folder where the file just checked lies.
    const std::string path = utf8Path.find('/') == std::string::npos ? "./" + utf8Path : utf8Path;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
    {
        const char* why = dlerror();
        error_ = why != nullptr ? why : "dlopen failed";
        return false;
    }
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr)
        mapReadOnlyPages(map->l_ld);
    return true;
}

namespace
{
// Reads one byte of each page in [from, to). Not watched by the address sanitizer: the pages hold the
// library's own read-only data and code, whose globals' padding the sanitizer would report.
__attribute__((no_sanitize_address)) void touchPages(uintptr_t from, uintptr_t to, uintptr_t page)
{
    for (uintptr_t at = from & ~(page - 1); at < to; at += page)
        static_cast<void>(*reinterpret_cast<const volatile char*>(at));
}
} // namespace

void mapReadOnlyPages(const void* address)
{
    const auto held = reinterpret_cast<uintptr_t>(address);
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            const uintptr_t target = *static_cast<const uintptr_t*>(data);
            const auto segment = [info](int i) { return info->dlpi_phdr[i]; };
            bool holds = false;
            for (int i = 0; i < info->dlpi_phnum && !holds; ++i)
            {
                const uintptr_t start = info->dlpi_addr + segment(i).p_vaddr;
                holds =
                    segment(i).p_type == PT_LOAD && target >= start && target - start < segment(i).p_memsz;
            }
            if (!holds)
                return 0;
            const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                if (segment(i).p_type != PT_LOAD || (segment(i).p_flags & PF_W) != 0)
                    continue;
                const uintptr_t start = info->dlpi_addr + segment(i).p_vaddr;
                touchPages(start, start + segment(i).p_filesz, page);
            }
            return 1;
        },
        const_cast<uintptr_t*>(&held));
}

void Library::close()
{
    if (handle_ != nullptr)
        dlclose(std::exchange(handle_, nullptr));
}

void* Library::symbol(const char* name) const
{
    if (handle_ == nullptr || name == nullptr)
        return nullptr;
    return dlsym(handle_, name);
}

namespace
{

// /proc/self/exe without a length limit.
std::string executablePath()
{
    std::string buffer(256, '\0');
    for (;;)
    {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size())
        {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string resolvedPath(const char* path)
{
    std::unique_ptr<char, decltype(&std::free)> full(realpath(path, nullptr), &std::free);
    return full ? std::string(full.get()) : std::string(path);
}

} // namespace

std::string ownModulePath()
{
    Dl_info info{};
    link_map* map = nullptr;
    const void* self = reinterpret_cast<const void*>(&ownModulePath);
    if (dladdr1(self, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    // The main program's link map has an empty name; dladdr then reports only how it was started.
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0')
        return executablePath();
    return resolvedPath(map->l_name);
}

std::string ownModuleFolder()
{
    std::string path = ownModulePath();
    path.resize(path.rfind('/') + 1); // npos + 1 == 0: empty when the path is unknown
    return path;
}

} // namespace platform
