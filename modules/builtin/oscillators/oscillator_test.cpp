#include "modules/builtin/oscillators/oscillator.h"

#include "modules/builtin/common/testing/module_test_bench.h"
#include "modules/builtin/oscillators/oscillator_pitch.h"
#include "modules/builtin/oscillators/oscillator_tables.h"

#include "engine/core/lookup_table.h"
#include "engine/core/shared_tables.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace oscillator_test
{

using namespace osc_tables;

namespace
{
constexpr float kRate = 44100.0f;

// The process-wide wave table of that name and key, or null.
const float* findWaveTable(const std::string& name, int32_t key)
{
    LookupTable* table = attachSharedTable(nullptr, std::u16string(name.begin(), name.end()), key,
                                           kWaveTableEntries, false, false);
    return table ? table->FloatData() : nullptr;
}

std::string sawTableName(int32_t index, bool window)
{
    return "TsOsc2Wave2H" + std::to_string(index) + "G" + (window ? "1" : "0");
}

uint32_t expectedIncrement(double hz, double rate)
{
    return static_cast<uint32_t>(std::trunc(hz * 4294967296.0 / rate + 0.5));
}

// An oscillator in a bench at 44.1 kHz.
struct OscillatorBench
{
    OscillatorBench() : bench(kRate)
    {
        module = bench.AddModule(registeredType(u"Oscillator"));
        osc = static_cast<ug_oscillator2*>(module);
        out = &bench.Probe(module, u"Audio Out");
    }

    UPlug* Input(const char16_t* name) { return bench.Input(module, name); }

    ModuleTestBench bench;
    ug_base* module;
    ug_oscillator2* osc;
    const BenchCapture* out;
};

float sampleAt(const BenchCapture& capture, int64_t t)
{
    return capture.samples[static_cast<size_t>(t)];
}
} // namespace

TEST(OscillatorTables, LimitsAreStoredBitExactlyAndChainTheSet)
{
    OscillatorBench b;
    b.bench.Start();
    const float* poorest = nullptr;
    int32_t count = 0;
    while (findWaveTable(sawTableName(count, true), 44100))
        ++count;
    ASSERT_EQ(count, 14); // 256 harmonics in half-octave groups
    poorest = findWaveTable(sawTableName(count - 1, true), 44100);
    EXPECT_EQ(upperLimit(poorest), static_cast<uint32_t>(2147483648.0 * 0.8908987181403393));

    for (int32_t i = 1; i < count; ++i)
    {
        const float* table = findWaveTable(sawTableName(i, true), 44100);
        const float* richer = findWaveTable(sawTableName(i - 1, true), 44100);
        EXPECT_EQ(richerTableLimit(table), upperLimit(richer)) << i;
        EXPECT_EQ(keepLowerBound(table), static_cast<uint32_t>(upperLimit(richer) * 0.9438743126816934)) << i;
        EXPECT_LT(upperLimit(richer), upperLimit(table)) << i;
    }
    const float* richest = findWaveTable(sawTableName(0, true), 44100);
    EXPECT_EQ(keepLowerBound(richest), 0u);
    EXPECT_EQ(richerTableLimit(richest), 0u);
    // The guard samples repeat the start of the cycle; the windowed saw peaks near 5 V.
    const float* unwindowed = cycle(findWaveTable(sawTableName(0, false), 44100));
    // (The sample spacing is 2 pi / 512 to eight digits only.)
    EXPECT_NEAR(unwindowed[512], unwindowed[0], 5e-5f);
    EXPECT_NEAR(unwindowed[513], unwindowed[1], 5e-5f);
    const float* windowed = cycle(richest);
    float peak = 0.0f;
    for (int32_t k = 0; k < kCycleSamples; ++k)
        peak = std::max(peak, std::fabs(windowed[k]));
    EXPECT_NEAR(peak, 0.5f, 0.03f);
}

TEST(OscillatorTables, BlockReadsGiveTheSampleBySampleReadBitForBit)
{
    // A cycle that is not a line, with its guard samples, so that every fraction shows.
    std::vector<float> samples(kCycleSamples + 2);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = std::sin(0.0123f * static_cast<float>(k * k)) + 0.001f * static_cast<float>(k % 5);
    // Lengths around the steps of four and eight, phases wrapping past the cycle's end, increments small and
    // large (one a unit short of a whole cycle).
    for (const uint32_t increment : {0u, 1u, 89478485u, 0x7FFFFFu, 0xFFFFFFFFu})
    {
        for (const uint32_t start : {0u, 0xFFFFFF00u, 0x12345678u})
        {
            for (int32_t count = 0; count <= 13; ++count)
            {
                std::vector<float> plain(static_cast<size_t>(count)), inverted(plain.size());
                const uint32_t end =
                    readCycleBlock<false>(samples.data(), start, increment, plain.data(), count);
                EXPECT_EQ(readCycleBlock<true>(samples.data(), start, increment, inverted.data(), count),
                          end);
                uint32_t phase = start;
                for (size_t n = 0; n < plain.size(); ++n)
                {
                    ASSERT_EQ(plain[n], readCycle(samples.data(), phase))
                        << increment << " " << count << " " << n;
                    ASSERT_EQ(inverted[n], -readCycle(samples.data(), phase)) << increment << " " << count;
                    phase += increment;
                }
                EXPECT_EQ(end, phase) << increment << " " << count;
            }
        }
    }
}

#if defined(__SSE2__)
// A moving pitch read four samples at a time gives what one sample after another gives, on either
// scale: every sample's increment from its own pitch sample, the phases summed in order, bit for bit.
// Pitches rise, fall and hold, cross -10 V and half the rate, and take the values no pitch should:
// infinities, not a number, -0, the smallest numbers.
TEST(Oscillator, MovingPitchBlockReadsGiveTheSampleBySampleReadBitForBit)
{
    std::vector<float> samples(kCycleSamples + 2);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = std::sin(0.0123f * static_cast<float>(k * k)) + 0.001f * static_cast<float>(k % 5);
    std::vector<float> pitch;
    for (int32_t k = 0; k < 24; ++k)
        pitch.push_back(-1.2f + 0.11f * static_cast<float>(k)); // rising through -10 V and past 10 V
    for (int32_t k = 0; k < 24; ++k)
        pitch.push_back(0.05f - 0.0021f * static_cast<float>(k)); // falling through 0 on the kHz scale
    pitch.insert(pitch.end(), 9, 0.37f);                          // holding
    pitch.insert(pitch.end(), {INFINITY, -INFINITY, NAN, -0.0f, 0.0f, 1e-45f, -1e-45f, -1.0f, -0.99999994f,
                               1e30f, -1e30f, 3.0f, 0.5f, std::nextafter(1.0f, 2.0f)});

    for (const int16_t scale : {int16_t{0}, int16_t{1}})
    {
        OscillatorBench b;
        b.bench.SetValue(b.Input(u"Freq Scale"), 0, int32_t{scale});
        b.bench.Run(1);
        const ug_oscillator2& osc = *b.osc;
        const float* voltsToHz = attachVoltsToHzTable(*b.module);
        const double cyclesPerHz = 4294967296.0 / kRate;
        const auto one = [&osc](float p) { return osc.IncrementFor(p); };
        const auto four = [&](__m128 p)
        {
            return scale == 0 ? octavePitchIncrements(voltsToHz, p, cyclesPerHz)
                              : kilohertzPitchIncrements(p, kRate, cyclesPerHz);
        };
        for (const int32_t offset : {0, 1, 2, 3, 21, 45})
        {
            for (int32_t count = 0; offset + count <= static_cast<int32_t>(pitch.size()); ++count)
            {
                const float* at = pitch.data() + offset;
                std::vector<float> plain(static_cast<size_t>(count)), inverted(plain.size());
                uint32_t lastPlain = 7u;
                uint32_t lastInverted = 7u;
                const uint32_t end = readCycleBlockMoving<false>(samples.data(), 0x12345678u, at, one, four,
                                                                 plain.data(), count, lastPlain);
                EXPECT_EQ(readCycleBlockMoving<true>(samples.data(), 0x12345678u, at, one, four,
                                                     inverted.data(), count, lastInverted),
                          end);
                uint32_t phase = 0x12345678u;
                uint32_t increment = 7u;
                for (size_t n = 0; n < plain.size(); ++n)
                {
                    increment = osc.IncrementFor(at[n]);
                    ASSERT_EQ(std::bit_cast<uint32_t>(plain[n]),
                              std::bit_cast<uint32_t>(readCycle(samples.data(), phase)))
                        << "scale " << scale << ", " << count << " from " << offset << ", sample " << n;
                    ASSERT_EQ(std::bit_cast<uint32_t>(inverted[n]),
                              std::bit_cast<uint32_t>(-readCycle(samples.data(), phase)))
                        << "scale " << scale << ", " << count << " from " << offset << ", sample " << n;
                    phase += increment;
                }
                EXPECT_EQ(end, phase) << "scale " << scale << ", " << count << " from " << offset;
                EXPECT_EQ(lastPlain, increment) << "scale " << scale << ", " << count << " from " << offset;
                EXPECT_EQ(lastInverted, increment)
                    << "scale " << scale << ", " << count << " from " << offset;
            }
        }
    }
}
#endif

TEST(Oscillator, FiveVoltSawUsesTheRichestTableThatCoversItsIncrement)
{
    OscillatorBench b;
    b.bench.Run(400);

    const uint32_t increment = expectedIncrement(440.0, kRate);
    EXPECT_EQ(b.osc->IncrementFor(0.5f), increment);
    int32_t index = 0;
    while (upperLimit(findWaveTable(sawTableName(index, true), 44100)) < increment)
        ++index;
    ASSERT_GT(index, 0);
    const float* table = cycle(findWaveTable(sawTableName(index, true), 44100));
    for (int64_t t = 0; t < 400; ++t)
        ASSERT_NEAR(sampleAt(*b.out, t), readCycle(table, static_cast<uint32_t>(t) * increment), 1e-6f) << t;
    EXPECT_EQ(b.out->states.front(), (CapturedState{0, 2}));
    EXPECT_FALSE(b.bench.IsAsleep(b.module));
}

// The table a 440 Hz wave reads at 44.1 kHz: the richest of its set whose limit covers the increment.
const float* tableFor(const std::string& prefix, const std::string& window, uint32_t increment)
{
    int32_t index = 0;
    while (upperLimit(findWaveTable(prefix + std::to_string(index) + window, 44100)) < increment)
        ++index;
    return findWaveTable(prefix + std::to_string(index) + window, 44100);
}

struct WaveCase
{
    const char* name;
    int32_t waveform;
    float pulseWidthVolts;
    // The expected sample at phase x, given the table read.
    float (*expected)(const float* cycle, uint32_t x, float pulseWidthVolts);
};

float pulseAt(const float* samples, uint32_t x, float pulseWidthVolts)
{
    // q = (1 - pw) x 2^31, pw limited to -0.99..0.99.
    const float pw = std::clamp(pulseWidthVolts * 0.1f, -0.99f, 0.99f);
    const auto q = static_cast<uint32_t>(static_cast<int64_t>((1.0f - pw) * 2147483648.0f));
    return readCycle(samples, x - q) - readCycle(samples, x);
}

// Reference values of the waves read from the saw and triangle tables: Ramp is the saw upside down,
// Pulse the difference of two saws half a width apart, Triangle the triangle table as it is.
TEST(Oscillator, RampPulseAndTriangleFollowTheirFormulas)
{
    const std::vector<WaveCase> cases = {
        {"Ramp", ug_oscillator2::kRamp, 5.0f,
         [](const float* samples, uint32_t x, float) { return -readCycle(samples, x); }},
        {"Triangle", ug_oscillator2::kTriangle, 5.0f,
         [](const float* samples, uint32_t x, float) { return readCycle(samples, x); }},
        {"PulseQuarter", ug_oscillator2::kPulse, 2.5f, pulseAt},
        {"PulseNegative", ug_oscillator2::kPulse, -6.0f, pulseAt},
        {"PulseLimited", ug_oscillator2::kPulse, 10.0f, pulseAt},
    };
    const uint32_t increment = expectedIncrement(440.0, kRate);
    for (const WaveCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        OscillatorBench b;
        b.bench.SetValue(b.Input(u"Waveform"), 0, row.waveform);
        b.bench.SetVolts(b.Input(u"Pulse Width"), 0, row.pulseWidthVolts);
        b.bench.Run(600);
        const bool triangle = row.waveform == ug_oscillator2::kTriangle;
        const float* table =
            triangle ? tableFor("TsOsc2Wave5H", "G0", increment) : tableFor("TsOsc2Wave2H", "G1", increment);
        ASSERT_NE(table, nullptr);
        // From the first sample: the wave of time 0 is taken at once.
        for (int64_t t = 0; t < 600; t += 7)
        {
            const uint32_t x = static_cast<uint32_t>(t) * increment;
            ASSERT_NEAR(sampleAt(*b.out, t), row.expected(cycle(table), x, row.pulseWidthVolts), 1e-6f) << t;
        }
    }
}

// The triangle table is the sum of its odd harmonics n up to the table's top one, each 0.405 / n^2
// with alternating sign, unwindowed; the top harmonic follows from the table's limit.
TEST(OscillatorTables, TriangleTableIsItsHarmonicSeries)
{
    OscillatorBench b;
    b.bench.Start();
    const float* table = tableFor("TsOsc2Wave5H", "G0", expectedIncrement(440.0, kRate));
    ASSERT_NE(table, nullptr);
    const auto top = static_cast<int32_t>(std::lround(2147483648.0 * 0.8908987181403393 / upperLimit(table)));
    ASSERT_EQ(top % 2, 1);
    for (const int32_t k : {0, 1, 37, 128, 200, 256, 301, 384, 511})
    {
        double expected = 0.0;
        for (int32_t n = 1; n <= top; n += 2)
            expected +=
                ((n / 2) % 2 == 0 ? 1.0 : -1.0) / (n * n) * 0.405 * std::sin(k * 0.012271846644580364 * n);
        EXPECT_NEAR(cycle(table)[k], expected, 2e-6) << k;
    }
    EXPECT_NEAR(cycle(table)[128], 0.405 * 1.2337, 0.01); // near its peak: 0.405 x pi^2 / 8
}

TEST(Oscillator, PitchLimits)
{
    OscillatorBench b;
    b.bench.Start();
    ug_oscillator2& osc = *b.osc;
    EXPECT_EQ(osc.IncrementFor(-1.0f), 0u); // -10 V
    EXPECT_EQ(osc.IncrementFor(-3.0f), 0u);
    EXPECT_EQ(osc.IncrementFor(NAN), 0u);
    EXPECT_EQ(osc.IncrementFor(1.0f), expectedIncrement(14080.0, kRate)); // 10 V
    EXPECT_EQ(osc.IncrementFor(1.2f), 0x80000000u);                       // above half the rate
    EXPECT_EQ(osc.IncrementFor(INFINITY), 0x80000000u);
    EXPECT_LT(osc.IncrementFor(-0.99f), osc.IncrementFor(-0.98f));
}

TEST(Oscillator, PitchAtMinusTenVoltsFreezesThePhase)
{
    OscillatorBench b;
    b.bench.SetVolts(b.Input(u"Pitch"), 0, 3.0f);
    b.bench.SetVolts(b.Input(u"Pitch"), 150, -10.0f);
    b.bench.Run(400);
    EXPECT_NE(sampleAt(*b.out, 100), sampleAt(*b.out, 101));
    // After the crossfade into the richest table, at one frozen phase.
    for (int64_t t = 171; t < 400; ++t)
        ASSERT_EQ(sampleAt(*b.out, t), sampleAt(*b.out, 170)) << t;
}

TEST(Oscillator, KilohertzScale)
{
    OscillatorBench b;
    b.bench.SetValue(b.Input(u"Freq Scale"), 0, int32_t{1});
    b.bench.Run(10);
    EXPECT_EQ(b.osc->IncrementFor(0.5f), expectedIncrement(5000.0, kRate));
    EXPECT_EQ(b.osc->IncrementFor(-0.1f), 0u);
    EXPECT_EQ(b.osc->IncrementFor(5.0f), 0x80000000u);
}

// The values an oscillator starts with arrive at time 0 in any order, after its pins' defaults (a saw
// at 5 V) chose a table: each takes its table at once, so that the first sample is already the wave
// they give, as a slow sine on the 1 V per kHz scale is in an LFO.
TEST(Oscillator, ValuesOfTimeZeroTakeTheirTableAtOnce)
{
    OscillatorBench b;
    b.bench.SetVolts(b.Input(u"Pitch"), 0, 0.005f); // 5 Hz
    b.bench.SetValue(b.Input(u"Freq Scale"), 0, int32_t{1});
    b.bench.SetValue(b.Input(u"Waveform"), 0, int32_t{ug_oscillator2::kSine});
    b.bench.Run(100);
    const uint32_t increment = b.osc->IncrementFor(0.0005f);
    EXPECT_EQ(increment, expectedIncrement(5.0, kRate));
    const float* sine = cycle(findWaveTable("TsOsc2Wave0H0G1", 44100));
    for (int64_t t = 0; t < 100; ++t)
        ASSERT_EQ(sampleAt(*b.out, t), readCycle(sine, static_cast<uint32_t>(t) * increment)) << t;
}

TEST(Oscillator, ChangingSawToSineCrossfadesOverTwentySamples)
{
    OscillatorBench b;
    UPlug* waveform = b.Input(u"Waveform");
    b.bench.SetValue(waveform, 0, int32_t{ug_oscillator2::kSaw});
    b.bench.SetValue(waveform, 200, int32_t{ug_oscillator2::kSine});
    b.bench.Run(400);

    const uint32_t increment = expectedIncrement(440.0, kRate);
    int32_t index = 0;
    while (upperLimit(findWaveTable(sawTableName(index, true), 44100)) < increment)
        ++index;
    const float* saw = cycle(findWaveTable(sawTableName(index, true), 44100));
    const float* sine = cycle(findWaveTable("TsOsc2Wave0H0G1", 44100));
    for (int64_t t = 200; t < 400; ++t)
    {
        const uint32_t phase = static_cast<uint32_t>(t) * increment;
        const float c = t < 220 ? 1.0f - static_cast<float>(t - 199) / 21.0f : 0.0f;
        const float expected = c * readCycle(saw, phase) + (1.0f - c) * readCycle(sine, phase);
        ASSERT_NEAR(sampleAt(*b.out, t), expected, 2e-6f) << t;
    }
}

namespace
{
struct SyncCase
{
    bool crossfade;
};

class OscillatorSync : public ::testing::TestWithParam<SyncCase>
{
};
} // namespace

// A sync square rises through 0 halfway between samples 99 and 100, 199 and 200 ...: the new cycle
// starts half an increment in. With the crossfade, 4 samples blend the old phase out.
TEST_P(OscillatorSync, RisingEdgesRestartTheCycle)
{
    const bool crossfade = GetParam().crossfade;
    OscillatorBench b;
    b.bench.SetValue(b.Input(u"Sync X-Fade (Anti Alias)"), 0, int32_t{crossfade ? 1 : 0});
    b.bench.SetValue(b.Input(u"Waveform"), 0, int32_t{ug_oscillator2::kSine});
    b.bench.SetVolts(b.Input(u"Pitch"), 0, 3.7f);
    b.bench.SetStream(b.Input(u"Sync"), 0, [](int64_t t) { return t % 100 < 50 ? -0.25f : 0.25f; });
    b.bench.Run(500);

    const uint32_t d = b.osc->IncrementFor(3.7f * 0.1f);
    const float* sine = cycle(findWaveTable("TsOsc2Wave0H0G1", 44100));
    uint32_t phase = 0;
    uint32_t oldPhase = 0;
    int32_t fade = 0;
    for (int64_t t = 0; t < 500; ++t)
    {
        if (t > 0 && t % 100 == 50)
        {
            oldPhase = phase;
            phase = d / 2;
            fade = crossfade ? 4 : 0;
        }
        float expected = readCycle(sine, phase);
        if (fade > 0)
        {
            const float c = 0.2f * static_cast<float>(fade);
            expected = c * readCycle(sine, oldPhase) + (1.0f - c) * expected;
            --fade;
        }
        ASSERT_NEAR(sampleAt(*b.out, t), expected, 2e-6f) << t;
        phase += d;
        oldPhase += d;
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCrossfade, OscillatorSync,
                         ::testing::Values(SyncCase{false}, SyncCase{true}),
                         [](const ::testing::TestParamInfo<SyncCase>& info)
                         { return info.param.crossfade ? "CrossfadeOn" : "CrossfadeOff"; });

TEST(Oscillator, ASingleSyncValueRestartsTheCycleAtItsSample)
{
    OscillatorBench b;
    b.bench.SetValue(b.Input(u"Sync X-Fade (Anti Alias)"), 0, int32_t{0});
    b.bench.SetValue(b.Input(u"Waveform"), 0, int32_t{ug_oscillator2::kSine});
    b.bench.SetVolts(b.Input(u"Sync"), 0, -1.0f);
    b.bench.SetVolts(b.Input(u"Sync"), 237, 2.0f);
    b.bench.Run(400);
    const uint32_t d = b.osc->IncrementFor(0.5f);
    const float* sine = cycle(findWaveTable("TsOsc2Wave0H0G1", 44100));
    for (int64_t t = 237; t < 400; ++t)
        ASSERT_NEAR(sampleAt(*b.out, t), readCycle(sine, static_cast<uint32_t>(t - 237) * d), 1e-6f) << t;
}

TEST(Oscillator, PhaseModulationShiftsTheReadPhase)
{
    // 5 V x 5 V = a quarter cycle behind.
    OscillatorBench b;
    b.bench.SetValue(b.Input(u"Waveform"), 0, int32_t{ug_oscillator2::kSine});
    b.bench.SetVolts(b.Input(u"Phase Mod"), 0, 5.0f);
    UPlug* depth = b.Input(u"PM Depth");
    b.bench.SetVolts(depth, 0, 5.0f);
    b.bench.SetStream(depth, 300, [](int64_t) { return 0.5f; });
    b.bench.Run(400);
    const uint32_t d = b.osc->IncrementFor(0.5f);
    const float* sine = cycle(findWaveTable("TsOsc2Wave0H0G1", 44100));
    for (int64_t t = 0; t < 400; ++t)
    {
        const uint32_t phase = static_cast<uint32_t>(t) * d - 0x40000000u;
        ASSERT_NEAR(sampleAt(*b.out, t), readCycle(sine, phase), 1e-6f) << t;
    }
}

namespace
{
// The low 23 bits of the generator behind a white-noise sample (they follow their own sequence).
uint32_t noiseBits(float sample)
{
    return std::bit_cast<uint32_t>(sample + 1.5f) & 0x7FFFFFu;
}

uint32_t nextNoiseBits(uint32_t bits)
{
    return (bits * 1664525u + 1013904223u) & 0x7FFFFFu;
}
} // namespace

TEST(OscillatorNoise, OscillatorsOfOneInstanceDrawSuccessiveValues)
{
    ModuleTestBench bench(kRate);
    ug_base* a = bench.AddModule(registeredType(u"Oscillator"));
    ug_base* b = bench.AddModule(registeredType(u"Oscillator"));
    bench.SetValue(bench.Input(a, u"Waveform"), 0, int32_t{ug_oscillator2::kWhiteNoise});
    bench.SetValue(bench.Input(b, u"Waveform"), 0, int32_t{ug_oscillator2::kWhiteNoise});
    const BenchCapture& outA = bench.Probe(a, u"Audio Out");
    const BenchCapture& outB = bench.Probe(b, u"Audio Out");
    bench.Run(3 * kBenchBlockSize);

    // Each block: a draws 96 values, then b the next 96.
    std::vector<float> drawn;
    for (int64_t block = 0; block < 3; ++block)
    {
        for (const BenchCapture* out : {&outA, &outB})
        {
            for (int64_t i = 0; i < kBenchBlockSize; ++i)
                drawn.push_back(sampleAt(*out, block * kBenchBlockSize + i));
        }
    }
    EXPECT_EQ(noiseBits(drawn[0]), nextNoiseBits(0)); // a fresh instance starts from 0
    for (size_t i = 1; i < drawn.size(); ++i)
    {
        ASSERT_EQ(noiseBits(drawn[i]), nextNoiseBits(noiseBits(drawn[i - 1]))) << i;
        ASSERT_GE(drawn[i], -0.5f);
        ASSERT_LT(drawn[i], 0.5f);
    }
}

TEST(OscillatorNoise, EachInstanceHasItsOwnSequence)
{
    auto whiteNoise = [](ModuleTestBench& bench)
    {
        ug_base* osc = bench.AddModule(registeredType(u"Oscillator"));
        bench.SetValue(bench.Input(osc, u"Waveform"), 0, int32_t{ug_oscillator2::kWhiteNoise});
        return &bench.Probe(osc, u"Audio Out");
    };
    ModuleTestBench first(kRate);
    ModuleTestBench second(kRate);
    const BenchCapture* a = whiteNoise(first);
    const BenchCapture* b = whiteNoise(second);
    first.Run(kBenchBlockSize);
    second.Run(kBenchBlockSize);
    // The second instance does not continue the first one's sequence: it starts its own.
    EXPECT_EQ(a->samples, b->samples);
}

TEST(OscillatorNoise, PinkNoiseFiltersTheWhiteSequence)
{
    OscillatorBench b;
    b.bench.SetValue(b.Input(u"Waveform"), 0, int32_t{ug_oscillator2::kPinkNoise});
    b.bench.Run(200);
    uint32_t s = 0;
    float p[6] = {};
    for (int64_t t = 0; t < 200; ++t)
    {
        s = s * 1664525u + 1013904223u;
        const float w = std::bit_cast<float>(0x3F800000u | (s & 0x7FFFFFu)) - 1.5f;
        p[0] = 0.997f * p[0] + 0.029591f * w;
        p[1] = 0.985f * p[1] + 0.032534f * w;
        p[2] = 0.95f * p[2] + 0.048056f * w;
        p[3] = 0.85f * p[3] + 0.090579f * w;
        p[4] = 0.62f * p[4] + 0.10899f * w;
        p[5] = 0.25f * p[5] + 0.255784f * w;
        ASSERT_EQ(sampleAt(*b.out, t), p[0] + p[1] + p[2] + p[3] + p[4] + p[5]) << t;
    }
}

TEST(Oscillator, DescribesItsPins)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Oscillator"));
    EXPECT_EQ(
        describedPins(*module),
        (std::vector<PinRow>{
            {u"Pitch", 0, DT_VOLTS, u"5", u"100, 0, 10, 0", 1},
            {u"Pulse Width", 0, DT_VOLTS, u"5", u"", 1},
            {u"Waveform", 0, DT_ENUM, u"1", u"Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 1},
            {u"Audio Out", 1, DT_VOLTS, u"0", u"", 0},
            {u"Sync", 0, DT_VOLTS, u"0", u"100, 0, 5, -5", 1},
            {u"Phase Mod", 0, DT_VOLTS, u"0", u"100, 0, 10, 0", 1},
            {u"Freq Scale", 0, DT_ENUM, u"0", u"1 Volt/Octave, 1 Volt/kHz ", 0x40000},
            {u"PM Depth", 0, DT_VOLTS, u"5", u"100, 0, 10, 0", 1},
            {u"Smooth Peaks (Gibbs Effect)", 0, DT_BOOL, u"1", u"", 0x40000},
            {u"Sync X-Fade (Anti Alias)", 0, DT_BOOL, u"1", u"", 0x40000},
        }));
}

TEST(Oscillator, AWaveChangeDuringACrossfadeIsNotLost)
{
    OscillatorBench b;
    UPlug* waveform = b.Input(u"Waveform");
    b.bench.SetValue(waveform, 0, int32_t{ug_oscillator2::kSaw});
    b.bench.SetValue(waveform, 200, int32_t{ug_oscillator2::kSine});
    b.bench.SetValue(waveform, 205, int32_t{ug_oscillator2::kTriangle});
    b.bench.Run(400);

    // The sine fade finishes, then the triangle's table fades in.
    const uint32_t increment = b.osc->IncrementFor(0.5f);
    int32_t index = 0;
    auto triangleTable = [&] { return findWaveTable("TsOsc2Wave5H" + std::to_string(index) + "G0", 44100); };
    while (upperLimit(triangleTable()) < increment)
        ++index;
    const float* triangle = cycle(triangleTable());
    for (int64_t t = 240; t < 400; ++t)
        ASSERT_NEAR(sampleAt(*b.out, t), readCycle(triangle, static_cast<uint32_t>(t) * increment), 1e-6f)
            << t;
}

} // namespace oscillator_test
