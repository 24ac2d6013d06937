#pragma once
// Whether a shared library's file holds everything its headers place in it, checked before the
// system's loader maps it. The loader maps a library's segments as the headers declare them; a file
// cut short (an interrupted copy) leaves pages past its end that fault with SIGBUS when the loader
// or the library's code first touches them, which no caller can catch. So a library is read as
// outside input first: its header tables, and every part the loader maps, must lie in the file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform
{

// The two forms a library of ours comes in: 64-bit ELF (Linux), 64-bit PE (Windows).
enum class LibraryForm
{
    elf,
    pe,
};

// The form of the libraries this build loads.
#if defined(_WIN32)
inline constexpr LibraryForm kOwnLibraryForm = LibraryForm::pe;
#else
inline constexpr LibraryForm kOwnLibraryForm = LibraryForm::elf;
#endif

// Copies `size` bytes (at least 1) at `offset` of the file into `out`; false when they are not all
// there.
using ReadFileBytes = std::function<bool(uint64_t offset, void* out, std::size_t size)>;

// Empty when a file of `fileSize` bytes, read through `read`, is a library of `form` for this
// machine's processor that holds its header tables and every segment (ELF) or section (PE) they
// place in the file; else why not, as a phrase for a user ("is cut short: ..."). Reads only the
// headers, at most the size of the file. [any thread]
std::string libraryImageFault(LibraryForm form, uint64_t fileSize, const ReadFileBytes& read);

// The same for the file at `utf8Path` in this build's form, also a fault when it is not a regular
// file. Empty for a bare name (the system's loader searches its own folders for it) and for a path
// that does not open (the loader then says why in its own words). [any thread]
std::string libraryFileFault(const std::string& utf8Path);

} // namespace platform
