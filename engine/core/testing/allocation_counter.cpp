#include "engine/core/testing/allocation_counter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// The replacement operators below pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The sanitizers serve malloc and its kin themselves: there only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TS_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TS_COUNT_MALLOC 0
#endif
#endif
// Nor can a program replace the Windows C runtime's malloc, which the runtime's DLL serves.
#if !defined(TS_COUNT_MALLOC) && defined(_WIN32)
#define TS_COUNT_MALLOC 0
#endif
#ifndef TS_COUNT_MALLOC
#define TS_COUNT_MALLOC 1
#endif

namespace
{
// Only the thread that counts counts: other threads of the program (a message thread, a worker) may
// allocate meanwhile without touching the figure. Failing is per thread too. The test program's own
// thread-locals live in its static TLS block, so reading them allocates nothing.
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local int frees = 0;
thread_local bool failing = false;

void count()
{
    if (counting)
        ++allocations;
}

void countFree(const void* block)
{
    if (counting && block)
        ++frees;
}
} // namespace

void startCountingAllocations()
{
    allocations = 0;
    frees = 0;
    counting = true;
}

int countedFrees()
{
    return frees;
}

int stopCountingAllocations()
{
    counting = false;
    return allocations;
}

void failAllocations()
{
    failing = true;
}

void allowAllocations()
{
    failing = false;
}

#if TS_COUNT_MALLOC
// malloc and its kin, interposed for the whole program (a plug-in library it loads included): the C
// library's own allocator serves them, counted. Code that calls malloc directly (the C library, the
// dynamic loader making a thread's TLS block) is seen as well as operator new, which ends here.
extern "C"
{
    void* __libc_malloc(std::size_t size);
    void* __libc_calloc(std::size_t count, std::size_t size);
    void* __libc_realloc(void* block, std::size_t size);
    void* __libc_memalign(std::size_t alignment, std::size_t size);
    void __libc_free(void* block);

    void* malloc(std::size_t size)
    {
        count();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count_, std::size_t size)
    {
        count();
        return __libc_calloc(count_, size);
    }

    void* realloc(void* block, std::size_t size)
    {
        count();
        return __libc_realloc(block, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        count();
        return __libc_memalign(alignment, size);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        count();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** block, std::size_t alignment, std::size_t size)
    {
        count();
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* made = __libc_memalign(alignment, size);
        if (!made)
            return ENOMEM;
        *block = made;
        return 0;
    }

    void free(void* block)
    {
        countFree(block);
        __libc_free(block);
    }
}
#endif

namespace
{
// operator new's block: counted here only where malloc is not counted itself.
void* allocate(std::size_t size) noexcept
{
    if (!TS_COUNT_MALLOC)
        count();
    return failing ? nullptr : std::malloc(size ? size : 1);
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* block = allocate(size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    if (!TS_COUNT_MALLOC)
        countFree(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    if (!TS_COUNT_MALLOC)
        countFree(block);
    std::free(block);
}

// The nothrow forms are replaced too: a sanitizer's runtime would otherwise serve them itself and
// then see its blocks freed by the plain form above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    if (!TS_COUNT_MALLOC)
        countFree(block);
    std::free(block);
}
