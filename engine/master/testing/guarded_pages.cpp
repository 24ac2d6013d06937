/*
 * Allocates page-rounded read-write memory with one extra page right after it that is set to fault
 * on any access. Each platform path releases the whole mapping and throws std::bad_alloc if either
 * the allocation or the protection fails. The destructor frees the readable pages and the guard
 * page together.
 */
#include "engine/master/testing/guarded_pages.h"

#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

size_t GuardedPages::PageSize()
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

GuardedPages::GuardedPages(size_t bytes)
{
    const size_t page = PageSize();
    // Rounds up to whole pages: 5000 bytes with 4096-byte pages gives 8192. Zero bytes gives no
    // readable pages, leaving only the guard page.
    readable_ = (bytes + page - 1) / page * page;
#ifdef _WIN32
    // One extra page is reserved beyond the readable size to serve as the guard page.
    void* memory = VirtualAlloc(nullptr, readable_ + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!memory)
        throw std::bad_alloc();
    DWORD old = 0;
    if (!VirtualProtect(static_cast<char*>(memory) + readable_, page, PAGE_NOACCESS, &old))
    {
        // Frees the mapping before throwing, so a failed constructor leaves nothing mapped.
        VirtualFree(memory, 0, MEM_RELEASE);
        throw std::bad_alloc();
    }
#else
    void* memory =
        mmap(nullptr, readable_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    if (mprotect(static_cast<char*>(memory) + readable_, page, PROT_NONE) != 0)
    {
        munmap(memory, readable_ + page);
        throw std::bad_alloc();
    }
#endif
    memory_ = static_cast<char*>(memory);
}

GuardedPages::~GuardedPages()
{
#ifdef _WIN32
    VirtualFree(memory_, 0, MEM_RELEASE);
#else
    // munmap needs the full length, so it is recomputed as the readable size plus one page.
    munmap(memory_, readable_ + PageSize());
#endif
}
