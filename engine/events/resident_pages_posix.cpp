#include "engine/events/resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

// Older C library headers lack the name; kernels before 5.14 refuse the advice, which leaves the
// pages to fault in as they are written.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace resident_pages
{
bool makeResident(void* begin, std::size_t bytes)
{
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    return to <= from || madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
}
} // namespace resident_pages
