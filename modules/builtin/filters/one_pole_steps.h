#pragma once
// The one-pole recursion y[n] = a (y[n-1] - x[n]) + x[n], run eight samples a step. With
// d = y[n-1] - x[n] at a step's first sample and T[k] = a T[k-1] + (x[n+k-1] - x[n+k]) (T[0] = 0),
// the step's outputs are y[n+k] = a^(k+1) d + (a T[k] + x[n+k]), and the next step's d is
// a^8 d + (a T[7] + (x[n+7] - x[n+8])). The T sums depend on the input alone, so only one
// multiply-add per eight samples waits for the sample before (instead of a chain of three
// operations per sample), and they are formed four at a time where the processor has SSE2. A filter
// resting on a constant input stays exactly on it (d and every T are 0 there). The sums round
// otherwise than the recursion by a few units in the last place. Returns the last output, the
// filter's new state. kLowPass writes y, otherwise x - y (the high pass).
// [any thread; no allocation]

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <bool kLowPass> inline float runOnePole(const float* x, float* out, int32_t count, float a, float y)
{
    if (count <= 0)
        return y;
    int32_t i = 0;
    float d = y - x[0];
#if defined(__SSE2__)
    if (count > 8)
    {
        const float a4 = (a * a) * (a * a);
        const __m128 av = _mm_set1_ps(a);
        const __m128 a2v = _mm_set1_ps(a * a);
        const __m128 a8v = _mm_set1_ps(a4 * a4);
        const __m128 powersLow = _mm_setr_ps(a, a * a, (a * a) * a, a4);  // a^(k+1), k = 0..3
        const __m128 powersHigh = _mm_mul_ps(powersLow, _mm_set1_ps(a4)); // a^(k+1), k = 4..7
        // The decaying sums of four falls in their lanes: T[k] = h[k] + a h[k-1] + a^2 h[k-2] + ...
        const auto sums = [&](__m128 h)
        {
            h = _mm_add_ps(h, _mm_mul_ps(av, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(h), 4))));
            return _mm_add_ps(h, _mm_mul_ps(a2v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(h), 8))));
        };
        const auto write4 = [&](int32_t at, __m128 xs, __m128 ys)
        { _mm_storeu_ps(out + at, kLowPass ? ys : _mm_sub_ps(xs, ys)); };
        __m128 dv = _mm_set1_ps(d);
        // Each step reads the sample after it, for the next step's d.
        for (; i + 8 < count; i += 8)
        {
            const __m128 xLow = _mm_loadu_ps(x + i);
            const __m128 xHigh = _mm_loadu_ps(x + i + 4);
            // The falls x[k-1] - x[k]: 0 in the step's first lane, x[n+3] - x[n+4] in the fifth.
            const __m128 tLow = sums(_mm_sub_ps(_mm_shuffle_ps(xLow, xLow, _MM_SHUFFLE(2, 1, 0, 0)), xLow));
            const __m128 tHigh = _mm_add_ps(sums(_mm_sub_ps(_mm_loadu_ps(x + i + 3), xHigh)),
                                            _mm_mul_ps(powersLow, _mm_shuffle_ps(tLow, tLow, 0xFF)));
            // Every read comes before the writes: `out` may be `x`.
            const __m128 carry =
                _mm_add_ps(_mm_mul_ps(av, tHigh), _mm_sub_ps(xHigh, _mm_loadu_ps(x + i + 5)));
            write4(i, xLow, _mm_add_ps(_mm_mul_ps(powersLow, dv), _mm_add_ps(_mm_mul_ps(av, tLow), xLow)));
            write4(i + 4, xHigh,
                   _mm_add_ps(_mm_mul_ps(powersHigh, dv), _mm_add_ps(_mm_mul_ps(av, tHigh), xHigh)));
            dv = _mm_add_ps(_mm_mul_ps(a8v, dv), _mm_shuffle_ps(carry, carry, 0xFF));
        }
        d = _mm_cvtss_f32(dv);
    }
#endif
    y = a * d + x[i];
    out[i] = kLowPass ? y : x[i] - y;
    for (++i; i < count; ++i)
    {
        y = (y - x[i]) * a + x[i];
        out[i] = kLowPass ? y : x[i] - y;
    }
    return y;
}
