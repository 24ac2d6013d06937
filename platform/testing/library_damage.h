#pragma once
// Damaged copies of a whole library, each with one header field or table entry made inconsistent
// as a bad copy, a bad tool or a hostile file would: what the system's loader trusts without a
// test of its own. For the tests of the library check and of everything that loads packs.

#include <string>
#include <vector>

namespace platform::testing
{

struct DamagedLibrary
{
    std::string name; // what was damaged, for a test's messages
    std::string bytes;
};

// Copies of the 64-bit ELF library `whole`: loadable segments whose memory is below their file
// size, retyped, misaligned, overlapping or out of order; the dynamic segment outside them,
// misaligned or without its end; each dynamic entry the loader reads pointing outside the loaded
// ranges or with a size that does not fit; hash tables, relocations and version records
// inconsistent.
std::vector<DamagedLibrary> damagedElfCopies(const std::string& whole);

// Copies of the 64-bit PE library `whole`: sections outside the image or overlapping, alignments
// that are no power of two, each data directory outside the image, import, export, relocation and
// TLS tables pointing outside it.
std::vector<DamagedLibrary> damagedPeCopies(const std::string& whole);

// A copy of the 64-bit ELF library `whole` whose initialisers do not run (its DT_INIT_ARRAYSZ made
// 0): consistent for the loader, yet its static registrations never happen.
std::string withoutInitialisers(const std::string& whole);

} // namespace platform::testing
