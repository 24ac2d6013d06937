#pragma once
// Whether a shared library's file holds everything its headers place in it, consistently, checked
// before the system's loader maps it. The loader maps a library's segments as the headers declare
// them and follows its tables without a test of its own: a file cut short (an interrupted copy)
// leaves pages past its end that fault with SIGBUS, and a header or table entry that points outside
// what is mapped faults when the loader reads or writes there, which no caller can catch. So a
// library is read as outside input first: its header tables and every part the loader maps must lie
// in the file; ELF segments whole in memory, ascending and apart at addresses congruent with their
// offsets, every other segment inside them, and each dynamic entry the loader reads (string,
// symbol, hash, relocation, version and initialiser tables) pointing inside them with a size that
// fits, every relocation writing into a writable page; PE sections aligned, ascending and apart
// inside the image, and each data directory and the tables it leads to (imports, exports, base
// relocations, thread-local data, exceptions, load configuration) inside the image. What the
// library's code does, and relocations that are wrong yet stay in range, are not checked.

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
// machine's processor that passes the check above; else why not, as a phrase for a user ("is cut
// short: ...", "is damaged: ..."). Reads the headers and the tables they lead to, never more
// than the file holds. [any thread]
std::string libraryImageFault(LibraryForm form, uint64_t fileSize, const ReadFileBytes& read);

// The same for the file at `utf8Path` in this build's form, also a fault when it is not a regular
// file. Empty for a bare name (the system's loader searches its own folders for it) and for a path
// that does not open (the loader then says why in its own words). [any thread]
std::string libraryFileFault(const std::string& utf8Path);

} // namespace platform
