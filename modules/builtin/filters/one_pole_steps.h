#pragma once
// The one-pole recursion y[n] = a (y[n-1] - x[n]) + x[n], run four samples a step. Written so, a
// sample depends on the one before only through a subtraction and a multiply-add per group of four
// (the other terms come from the input's differences and overlap freely), instead of a chain of
// three operations per sample; a filter resting on a constant input stays exactly on it. Returns the
// last output, the filter's new state. kLowPass writes y, otherwise x - y (the high pass).
// [any thread; no allocation]

#include <cstdint>

template <bool kLowPass> inline float runOnePole(const float* x, float* out, int32_t count, float a, float y)
{
    const float a2 = a * a;
    const float a3 = a2 * a;
    const float a4 = a2 * a2;
    const auto write = [&](int32_t i, float value) { out[i] = kLowPass ? value : x[i] - value; };
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const float h1 = x[i] - x[i + 1];
        const float h2 = a * h1 + (x[i + 1] - x[i + 2]);
        const float h3 = a * h2 + (x[i + 2] - x[i + 3]);
        const float d = y - x[i];
        write(i, a * d + x[i]);
        write(i + 1, a2 * d + (a * h1 + x[i + 1]));
        write(i + 2, a3 * d + (a * h2 + x[i + 2]));
        y = a4 * d + (a * h3 + x[i + 3]);
        write(i + 3, y);
    }
    for (; i < count; ++i)
    {
        y = (y - x[i]) * a + x[i];
        write(i, y);
    }
    return y;
}
