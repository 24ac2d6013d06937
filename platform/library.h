#pragma once
// Loading shared libraries (module packs) and finding the binary that holds our own code.

#include <string>

namespace platform
{

// One shared library opened with dlopen(RTLD_NOW | RTLD_LOCAL): its symbols never resolve other
// libraries' references, so each module pack keeps its own copy of the module SDK. The library is
// closed when the object is destroyed. Movable, not copyable.
// [any thread, one object is used by one thread at a time]
class Library
{
public:
    Library() = default;
    // Opens the library at `utf8Path`; check isOpen().
    explicit Library(const std::string& utf8Path);
    ~Library();
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Closes any library held, then opens `utf8Path`. A file that does not hold everything its
    // headers declare is refused before the system's loader maps it (platform/library_image.h).
    // False when refused; error() then tells why.
    bool open(const std::string& utf8Path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // The address of the exported symbol `name`, or null when it is missing or nothing is open.
    void* symbol(const char* name) const;

    // The system's explanation of the last failed open (empty after a successful one).
    const std::string& error() const { return error_; }
    // Why the last failed open refused the file before the system's loader saw it, as a phrase
    // that follows the library's name ("is cut short: ..."); empty when the loader refused it.
    const std::string& fileFault() const { return fileFault_; }

private:
    void* handle_ = nullptr;
    std::string error_;
    std::string fileFault_;
};

// Maps into the process every page of the read-only parts (code and constants) of the executable or
// shared library that holds `address`, by reading a byte of each. A page of code is otherwise mapped
// as it first runs, and code that first runs in an audio callback (a routine only a block calls)
// would wait there for the kernel. [building thread: the host's, as a library loads]
void mapReadOnlyPages(const void* address);

// The full path of the executable or shared library that contains this code (and so the caller,
// since ts_platform is linked statically into each binary), with symbolic links resolved. Never
// truncated. Empty only when the system cannot tell.
// [any thread]
std::string ownModulePath();

// The folder of ownModulePath(), ending in "/" (where module packs and resources are looked for).
// [any thread]
std::string ownModuleFolder();

} // namespace platform
