#pragma once
// The one-pole recursion y[n] = a (y[n-1] - x[n]) + x[n], run four samples a vector. With
// d[n] = y[n-1] - x[n] and the falls f[n] = x[n-1] - x[n], d[n] = a d[n-1] + f[n] and
// y[n] = a d[n] + x[n]. Unrolled eight samples, d[n] = a^8 d[n-8] + G[n], where G[n], the sum of
// a^i f[n-i] over i = 0..7, depends on the input alone: G is formed by doubling (sums of two
// falls, then four, then eight, each a multiply-add), and what is left of the recursion runs in
// the lanes of vectors two apart, so only one multiply-add per eight samples waits for the samples
// before (instead of a chain of three operations per sample), with no shuffle on that chain. The
// history before the first sample is a filter resting on its state (input and output both `y`,
// d 0), so a filter resting on a constant input stays exactly on it (every fall and d is 0
// there). The sums round otherwise than the recursion by a few units in the last place. The last
// one to three samples of a count that is not a multiple of four run the recursion itself.
// Returns the last output, the filter's new state. kLowPass writes y, otherwise x - y (the high
// pass). `out` may be `x`.
// [any thread; no allocation]

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <bool kLowPass> inline float runOnePole(const float* x, float* out, int32_t count, float a, float y)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (count >= 4)
    {
        const float a2 = a * a;
        const float a4 = a2 * a2;
        const __m128 av = _mm_set1_ps(a);
        const __m128 a2v = _mm_set1_ps(a2);
        const __m128 a4v = _mm_set1_ps(a4);
        const __m128 a8v = _mm_set1_ps(a4 * a4);
        // A vector's sums of two and four falls and its d; the recursion reads the previous
        // vector's sums and the d of the vector before that, so vectors alternate between two.
        struct Sums
        {
            __m128 pairs;
            __m128 quads;
            __m128 d;
        };
        Sums even{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        Sums odd = even;
        // Outputs of four samples from their inputs x[n], x[n-1] and x[n-2]; `twoBefore` becomes
        // this vector's sums.
        const auto filter4 = [&](__m128 xs, __m128 back1, __m128 back2, const Sums& before, Sums& twoBefore)
        {
            const __m128 pairs = _mm_add_ps(_mm_sub_ps(back1, xs), _mm_mul_ps(av, _mm_sub_ps(back2, back1)));
            // Lanes n-2..n+1 of the sums of two: the previous vector's last two, this one's first two.
            const __m128 quads = _mm_add_ps(
                pairs, _mm_mul_ps(a2v, _mm_shuffle_ps(before.pairs, pairs, _MM_SHUFFLE(1, 0, 3, 2))));
            const __m128 d =
                _mm_add_ps(_mm_mul_ps(a8v, twoBefore.d), _mm_add_ps(quads, _mm_mul_ps(a4v, before.quads)));
            twoBefore = Sums{pairs, quads, d};
            return _mm_add_ps(_mm_mul_ps(av, d), xs);
        };
        const auto write4 = [&](int32_t at, __m128 xs, __m128 ys)
        { _mm_storeu_ps(out + at, kLowPass ? ys : _mm_sub_ps(xs, ys)); };
        // The first vector's earlier inputs come from the resting history.
        __m128 xs = _mm_loadu_ps(x);
        const __m128 back2 = _mm_shuffle_ps(_mm_set1_ps(y), xs, _MM_SHUFFLE(1, 0, 0, 0));
        __m128 ys = filter4(xs, _mm_shuffle_ps(back2, xs, _MM_SHUFFLE(2, 1, 2, 1)), back2, odd, even);
        // A vector is written after the next one's reads, which reach back into it: `out` may be `x`.
        for (i = 4; i + 8 <= count; i += 8)
        {
            const __m128 first = _mm_loadu_ps(x + i);
            const __m128 second = _mm_loadu_ps(x + i + 4);
            const __m128 firstBack1 = _mm_loadu_ps(x + i - 1);
            const __m128 firstBack2 = _mm_loadu_ps(x + i - 2);
            const __m128 secondBack1 = _mm_loadu_ps(x + i + 3);
            const __m128 secondBack2 = _mm_loadu_ps(x + i + 2);
            write4(i - 4, xs, ys);
            write4(i, first, filter4(first, firstBack1, firstBack2, even, odd));
            xs = second;
            ys = filter4(second, secondBack1, secondBack2, odd, even);
        }
        if (i + 4 <= count)
        {
            const __m128 next = _mm_loadu_ps(x + i);
            const __m128 nextYs = filter4(next, _mm_loadu_ps(x + i - 1), _mm_loadu_ps(x + i - 2), even, odd);
            write4(i - 4, xs, ys);
            xs = next;
            ys = nextYs;
            i += 4;
        }
        write4(i - 4, xs, ys);
        y = _mm_cvtss_f32(_mm_shuffle_ps(ys, ys, _MM_SHUFFLE(3, 3, 3, 3)));
    }
#endif
    for (; i < count; ++i)
    {
        y = (y - x[i]) * a + x[i];
        out[i] = kLowPass ? y : x[i] - y;
    }
    return y;
}
