#pragma once
// Heap blocks aligned for vector loads. The C library's aligned_alloc is missing from the Windows
// C runtime, whose aligned blocks must also go back through their own free.

#include <cstddef>
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif

namespace aligned_memory
{

// `bytes` (a multiple of `alignment`, a power of two) aligned to `alignment`; null when out of memory.
inline void* allocate(std::size_t alignment, std::size_t bytes)
{
#ifdef _WIN32
    return _aligned_malloc(bytes, alignment);
#else
    return std::aligned_alloc(alignment, bytes);
#endif
}

// Gives back a block of allocate(); null is ignored.
inline void release(void* block)
{
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
}

} // namespace aligned_memory
