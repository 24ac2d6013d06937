#include "engine/core/testing/allocation_counter.h"

#include <cstdlib>
#include <new>

// The replacement operators below pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
// Only the thread that counts counts: other threads of the program (a message thread, a worker) may
// allocate meanwhile without touching the figure. Failing is per thread too.
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local bool failing = false;

void count()
{
    if (counting)
        ++allocations;
}
} // namespace

void startCountingAllocations()
{
    allocations = 0;
    counting = true;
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

void* operator new(std::size_t size)
{
    count();
    if (failing)
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

// The nothrow forms are replaced too: a sanitizer's runtime would otherwise serve them itself and
// then see its blocks freed by the plain form above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    count();
    return failing ? nullptr : std::malloc(size ? size : 1);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
