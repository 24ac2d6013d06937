#pragma once
// The one-pole recursion y[n] = a (y[n-1] - x[n]) + x[n], run four samples a vector. It is carried
// as the output's distance from the input, e[n] = y[n] - x[n]: with the falls f[n] = x[n-1] - x[n],
// e[n] = a (e[n-1] + f[n]) and y[n] = e[n] + x[n], one addition. Unrolled four samples,
// e[n] = a^4 e[n-4] + Q[n], where Q[n], the sum of a^(i+1) f[n-i] over i = 0..3, depends on the
// input alone: sums of two falls (from the falls and the falls a sample before, both from loads),
// then of four (from those sums and the ones two samples before). Each lane of a vector then
// follows the same lane of the vector before. A multiply and an add per vector on that chain would
// set the pace, so the chain runs through every second vector only, from the one two before (a^8,
// with Q of the vector between weighted by a^4), and the vectors between hang off it: twelve
// vector operations per four samples, which is the pace. The history before the first sample is
// a filter resting on its state (input and output both `y`, e 0), so a filter resting on a
// constant input stays exactly on it (every fall and every e is 0 there). The sums round otherwise
// than the recursion by a few units in the last place. The last one to three samples of a count
// that is not a multiple of four run the recursion itself.
// Returns the last output, the filter's new state. kLowPass writes y, otherwise x - y (the high
// pass, which is -e). `out` may be `x`.
// [any thread; no allocation]

#include <bit>
#include <cstdint>
#include <cstring>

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
        const __m128 zero = _mm_setzero_ps();
        // The previous vector's sums of two and of four falls, and e of the last vector on the chain.
        __m128 pairsBefore = zero;
        __m128 quadsBefore = zero;
        __m128 chained = zero;
        // Q of four samples from their inputs x[n], x[n-1] and x[n-2].
        const auto sumFalls = [&](__m128 xs, __m128 back1, __m128 back2)
        {
            const __m128 pairs =
                _mm_add_ps(_mm_mul_ps(av, _mm_sub_ps(back1, xs)), _mm_mul_ps(a2v, _mm_sub_ps(back2, back1)));
            // Lanes n-2..n+1 of the sums of two: the previous vector's last two, this one's first two.
            const __m128 quads = _mm_add_ps(
                pairs, _mm_mul_ps(a2v, _mm_shuffle_ps(pairsBefore, pairs, _MM_SHUFFLE(1, 0, 3, 2))));
            pairsBefore = pairs;
            return quads;
        };
        // e of a vector on the chain and of one hanging off it.
        const auto onChain = [&](__m128 xs, __m128 back1, __m128 back2)
        {
            const __m128 quads = sumFalls(xs, back1, back2);
            chained = _mm_add_ps(_mm_mul_ps(a8v, chained), _mm_add_ps(quads, _mm_mul_ps(a4v, quadsBefore)));
            quadsBefore = quads;
            return chained;
        };
        const auto offChain = [&](__m128 xs, __m128 back1, __m128 back2)
        {
            const __m128 quads = sumFalls(xs, back1, back2);
            quadsBefore = quads;
            return _mm_add_ps(_mm_mul_ps(a4v, chained), quads);
        };
        const auto write4 = [&](int32_t at, __m128 xs, __m128 es)
        { _mm_storeu_ps(out + at, kLowPass ? _mm_add_ps(es, xs) : _mm_sub_ps(zero, es)); };
        // The first vector's earlier inputs come from the resting history.
        __m128 xs = _mm_loadu_ps(x);
        const __m128 back2 = _mm_shuffle_ps(_mm_set1_ps(y), xs, _MM_SHUFFLE(1, 0, 0, 0));
        __m128 es = onChain(xs, _mm_shuffle_ps(back2, xs, _MM_SHUFFLE(2, 1, 2, 1)), back2);
        // A vector is written after the next one's reads, which reach back into it: `out` may be `x`.
        const auto twoVectors = [&](int32_t at) __attribute__((always_inline))
        {
            const __m128 first = _mm_loadu_ps(x + at);
            const __m128 second = _mm_loadu_ps(x + at + 4);
            const __m128 firstBack1 = _mm_loadu_ps(x + at - 1);
            const __m128 firstBack2 = _mm_loadu_ps(x + at - 2);
            const __m128 secondBack1 = _mm_loadu_ps(x + at + 3);
            const __m128 secondBack2 = _mm_loadu_ps(x + at + 2);
            write4(at - 4, xs, es);
            write4(at, first, offChain(first, firstBack1, firstBack2));
            xs = second;
            es = onChain(second, secondBack1, secondBack2);
        };
        // Four vectors a step while they last, so that the loop's counting costs less than a vector.
        for (i = 4; i + 16 <= count; i += 16)
        {
            twoVectors(i);
            twoVectors(i + 8);
        }
        if (i + 8 <= count)
        {
            twoVectors(i);
            i += 8;
        }
        if (i + 4 <= count)
        {
            const __m128 next = _mm_loadu_ps(x + i);
            const __m128 nextEs = offChain(next, _mm_loadu_ps(x + i - 1), _mm_loadu_ps(x + i - 2));
            write4(i - 4, xs, es);
            xs = next;
            es = nextEs;
            i += 4;
        }
        write4(i - 4, xs, es);
        const __m128 ys = _mm_add_ps(es, xs);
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

// One filter of a batch over a slice: its input and output there, its coefficient, and its state
// (on return, the state after the slice).
struct OnePoleLane
{
    const float* x;
    float* out;
    float a;
    float y;
};

// runOnePole over `samples` samples for each of `count` lanes, in order, with the same results. The
// lanes are read through `lanes`: x(i) and out(i), lane i's input and output over the slice, a(i)
// its coefficient and y(i) its state (a float&, the state after the slice on return). A lane whose
// input, coefficient and state are those of an earlier lane, bit for bit, gets that lane's output
// by a copy instead of running the recursion again (as the filters of several banks that one
// signal feeds at one setting do). A lane that writes over its input (`out` is `x`) changes what
// later lanes on that input read, so no earlier lane's output stands for theirs. No lane writes
// another lane's input other than over its own. Returns how many lanes copied.
// [any thread; no allocation]
template <bool kLowPass, typename Lanes>
inline int32_t runOnePoleLanes(const Lanes& lanes, int32_t count, int32_t samples)
{
    // Up to 64 lanes at a time. The lanes that ran the recursion, by input: a chain of them (by
    // index within the 64, -1 ending one) from each of 64 places, with each one's input, coefficient
    // and state before the slice.
    constexpr int32_t kLanesAtOnce = 64;
    struct Ran
    {
        const float* x;
        const float* out;
        uint32_t a;
        uint32_t stateBefore;
        float stateAfter;
        int8_t next;
    };
    int8_t chains[64];
    Ran ran[kLanesAtOnce];
    int32_t copies = 0;
    for (int32_t first = 0; first < count; first += kLanesAtOnce)
    {
        const int32_t end = count - first < kLanesAtOnce ? count : first + kLanesAtOnce;
        int32_t ranCount = 0;
        std::memset(chains, -1, sizeof chains);
        for (int32_t i = first; i < end; ++i)
        {
            const float* const x = lanes.x(i);
            float* const out = lanes.out(i);
            float& state = lanes.y(i);
            const uint32_t a = std::bit_cast<uint32_t>(lanes.a(i));
            const uint32_t y = std::bit_cast<uint32_t>(state);
            // Sample buffers start 32 bytes apart at least.
            const auto key = reinterpret_cast<uintptr_t>(x);
            int8_t& chain = chains[((key >> 5) ^ (key >> 11)) & 63];
            int32_t earlier = chain;
            while (earlier >= 0 &&
                   (ran[earlier].x != x || ran[earlier].stateBefore != y || ran[earlier].a != a))
                earlier = ran[earlier].next;
            if (earlier >= 0)
            {
                std::memcpy(out, ran[earlier].out, static_cast<size_t>(samples) * sizeof(float));
                state = ran[earlier].stateAfter;
                ++copies;
            }
            else
            {
                state = runOnePole<kLowPass>(x, out, samples, std::bit_cast<float>(a), state);
                if (out != x)
                {
                    ran[ranCount] = {x, out, a, y, state, chain};
                    chain = static_cast<int8_t>(ranCount++);
                }
            }
            if (out != x)
                continue;
            // Written over, the input is no longer what the lanes before read.
            for (int8_t* link = &chain; *link >= 0;)
            {
                if (ran[*link].x == x)
                    *link = ran[*link].next;
                else
                    link = &ran[*link].next;
            }
        }
    }
    return copies;
}

// The same for lanes held in an array.
template <bool kLowPass> inline int32_t runOnePoleLanes(OnePoleLane* lanes, int32_t count, int32_t samples)
{
    struct Array
    {
        OnePoleLane* lanes;
        const float* x(int32_t i) const { return lanes[i].x; }
        float* out(int32_t i) const { return lanes[i].out; }
        float a(int32_t i) const { return lanes[i].a; }
        float& y(int32_t i) const { return lanes[i].y; }
    };
    return runOnePoleLanes<kLowPass>(Array{lanes}, count, samples);
}
