#pragma once
// Flush-to-zero and denormals-are-zero for the span of one scope: set on entry, the caller's mode
// restored on exit. The audio master holds one around every host block and around its start, so no
// process routine ever computes with denormal numbers. [the thread that holds it]

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <cstdint>

class ScopedFlushDenormals
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr uint32_t kFlushToZero = 0x8000;    // MXCSR FTZ
    static constexpr uint32_t kDenormalsAreZero = 0x40; // MXCSR DAZ

    ScopedFlushDenormals() : saved_(_mm_getcsr())
    {
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
    }
    ~ScopedFlushDenormals()
    {
        _mm_setcsr(saved_);
    }

private:
    uint32_t saved_;
#else
    ScopedFlushDenormals() = default;
#endif

public:
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};
