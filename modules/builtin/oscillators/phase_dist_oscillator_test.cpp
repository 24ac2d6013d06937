/*
 * Drives the registered "Phase Dist Osc" module on a 48 kHz test bench and checks its output
 * sample by sample against values computed here, read through the shared cosine table. The
 * expected values come from the transfer-curve corners or, for the resonant programs, from the
 * resonant formula. The module's output passes an offset follower, so valuesBeforeFollower first
 * rebuilds the values ahead of it. Phases advance by the 32-bit step that incrementOf gives for
 * pitch 0.5, which is 440 Hz. cosineTable finds the table only while a bench holds the oscillator,
 * so each test builds its bench before reading it.
 */
#include "modules/builtin/oscillators/phase_dist_oscillator.h"

#include "modules/builtin/common/testing/module_test_bench.h"
#include "modules/builtin/oscillators/oscillator_tables.h"

#include "engine/core/lookup_table.h"
#include "engine/core/shared_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace phase_dist_oscillator_test
{

using namespace osc_tables;

namespace
{
constexpr float kRate = 48000.0f;

struct Point
{
    float x;
    float y;
};

const float* cosineTable()
{
    LookupTable* table = attachSharedTable(nullptr, u"TsOsc2Wave1H0G1", -1, kWaveTableEntries, false, false);
    // Null when attachSharedTable yields no table; the tests read it only after a bench has built
    // and run the oscillator.
    return table ? table->FloatData() : nullptr;
}

uint32_t incrementOf(float pitch)
{
    // Counts 10 x pitch - 5 octaves from 440 Hz, scaled to a 32-bit phase step per sample and
    // rounded; pitch 0.5 gives exp2(0) x 440 = 440 Hz, a step of about 39.37 million.
    return static_cast<uint32_t>(std::exp2(10.0f * pitch - 5.0f) * 440.0f * (4294967296.0f / kRate) + 0.5f);
}

// The transfer curve at f, by linear interpolation between the corners.
float transfer(const std::vector<Point>& corners, float f)
{
    // Corners must be sorted by x. An f at or past the last corner's x falls through to that
    // corner's y. For example, corners {0,0},{0.25,0.5},{1,1} with f = 0.125 give 0 + 0.5 x 0.5 =
    // 0.25.
    for (size_t k = 0; k + 1 < corners.size(); ++k)
    {
        if (f >= corners[k].x && f < corners[k + 1].x)
            return corners[k].y +
                   (f - corners[k].x) / (corners[k + 1].x - corners[k].x) * (corners[k + 1].y - corners[k].y);
    }
    return corners.back().y;
}

// The oscillator's values before the offset follower: value = output + tracked offset.
std::vector<float> valuesBeforeFollower(const std::vector<float>& output)
{
    // The follower's coefficient, used as a step fraction: each sample the offset moves that
    // fraction of the way toward the value.
    const float rate = 2.0f * std::sin(21.99115f / kRate);
    std::vector<float> values;
    float offset = 0.0f;
    for (float out : output)
    {
        // The module outputs value minus offset, so adding back the offset tracked so far undoes
        // it. The offset is updated only afterwards, because sample t was output with the offset
        // from before t.
        const float value = out + offset;
        values.push_back(value);
        offset -= (offset - value) * rate;
    }
    return values;
}

struct PhaseDistBench
{
    // Sets both waves and the depth at sample 0, and the pitch to 5 V, which matches the 440 Hz of
    // incrementOf(0.5) that the tests compare with.
    explicit PhaseDistBench(int32_t wave1, int32_t wave2, float depthVolts) : bench(kRate)
    {
        module = bench.AddModule(registeredType(u"Phase Dist Osc"));
        bench.SetValue(bench.Input(module, u"Wave1"), 0, wave1);
        bench.SetValue(bench.Input(module, u"Wave2"), 0, wave2);
        bench.SetVolts(bench.Input(module, u"Modulation Depth"), 0, depthVolts);
        pitch = bench.Input(module, u"Pitch");
        bench.SetVolts(pitch, 0, 5.0f);
        out = &bench.Probe(module, u"Audio Out");
    }

    ModuleTestBench bench;
    ug_base* module;
    UPlug* pitch;
    // Points into the bench's capture, so it is valid only while this object lives.
    const BenchCapture* out;
};
} // namespace

TEST(PhaseDistOscillator, SawAtDepthZeroIsAPlainCosine)
{
    PhaseDistBench b(0, -1, 0.0f);
    b.bench.Run(2000);
    const float* cosine = cycle(cosineTable());
    const uint32_t d = incrementOf(0.5f);
    const std::vector<float> values = valuesBeforeFollower(b.out->samples);
    for (int64_t t = 0; t < 2000; ++t)
    {
        // Unsigned multiplication wraps modulo 2^32, like an accumulator that adds d each sample.
        const uint32_t phase = static_cast<uint32_t>(t) * d;
        // At depth 0 the saw curve is the identity, so the value is the cosine at the plain phase.
        ASSERT_NEAR(values[static_cast<size_t>(t)], readCycle(cosine, phase), 1e-5f) << t;
    }
    EXPECT_EQ(b.out->states.front(), (CapturedState{0, 2}));
}

TEST(PhaseDistOscillator, TwoWavesAlternateCycleByCycle)
{
    constexpr float kDepth = 0.5f;
    // The depth is volts x 0.1, so 5 V gives the depth 0.5 used in the corners below.
    PhaseDistBench b(0, 1, 10.0f * kDepth);
    b.bench.Run(3000);
    // At depth 0.5 the saw's middle corner moves to x = 0.25, so the first half of the read phase
    // passes twice as fast. The square stays flat at 0.5 from 0.375 to 0.625, and at 0 or 1 for
    // 0.125 at each end.
    const std::vector<Point> saw = {{0, 0}, {0.5f - 0.5f * kDepth, 0.5f}, {1, 1}};
    const std::vector<Point> square = {{0, 0},
                                       {0.25f * kDepth, 0},
                                       {0.5f - 0.25f * kDepth, 0.5f},
                                       {0.5f + 0.25f * kDepth, 0.5f},
                                       {1 - 0.25f * kDepth, 1},
                                       {1, 1}};
    const float* cosine = cycle(cosineTable());
    const uint32_t d = incrementOf(0.5f);
    const std::vector<float> values = valuesBeforeFollower(b.out->samples);
    uint32_t phase = 0;
    int cycles = 0;
    for (int64_t t = 0; t < 3000; ++t)
    {
        // Takes the top 23 bits of the phase as an exact float fraction in [0, 1); phase 2^31
        // gives 0.5.
        const float f = static_cast<float>(phase >> 9) / 8388608.0f;
        // Even cycles, counted from 0, use the saw curve and odd ones the square, as Wave1 and
        // Wave2 take turns.
        const float y = transfer(cycles % 2 == 0 ? saw : square, f);
        const auto readPhase =
            static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(y) * 4294967296.0));
        ASSERT_NEAR(values[static_cast<size_t>(t)], readCycle(cosine, readPhase), 2e-5f) << t;
        const uint32_t before = phase;
        phase += d;
        // A wrap of the unsigned phase marks a new cycle. At 440 Hz, 3000 samples hold 27 of them,
        // hence the check for more than 20.
        cycles += phase < before ? 1 : 0;
    }
    EXPECT_GT(cycles, 20);
}

TEST(PhaseDistOscillator, SilentAboveTheTableLimit)
{
    PhaseDistBench b(2, -1, 3.0f);
    b.bench.SetVolts(b.pitch, 0, 10.0f);   // 14 kHz: plays
    b.bench.SetVolts(b.pitch, 500, 10.7f); // 22.9 kHz: silent
    // From sample 1000 the pitch is given per sample: 1.07, matching the 10.7 V step above, until
    // 1500, then 0.9.
    b.bench.SetStream(b.pitch, 1000, [](int64_t t) { return t < 1500 ? 1.07f : 0.9f; });
    b.bench.Run(2000);
    const auto& s = b.out->samples;
    EXPECT_TRUE(std::any_of(s.begin() + 10, s.begin() + 500, [](float v) { return v != 0.0f; }));
    // Silence must hold from the very sample of the step to 10.7 V until the stream drops back.
    EXPECT_TRUE(std::all_of(s.begin() + 500, s.begin() + 1500, [](float v) { return v == 0.0f; }));
    // A streaming pitch is looked at per range: silence ends at the first range below the limit.
    EXPECT_TRUE(std::any_of(s.begin() + 1536, s.end(), [](float v) { return v != 0.0f; }));
}

TEST(PhaseDistOscillator, ResonantProgramsStayWithinTheirWindow)
{
    // Waves 5 to 7 are the resonant rows of the table further down. Every rebuilt value must stay
    // within ±0.5, with a float tolerance of 1e-5.
    for (int32_t wave = 5; wave <= 7; ++wave)
    {
        PhaseDistBench b(wave, -1, 6.0f);
        b.bench.Run(1000);
        const std::vector<float> values = valuesBeforeFollower(b.out->samples);
        for (float v : values)
        {
            ASSERT_GE(v, -0.5f - 1e-5f) << wave;
            ASSERT_LE(v, 0.5f + 1e-5f) << wave;
        }
    }
}

namespace
{
// One row of the reference test: the wave to select, the depth in volts, and a lambda with no
// captures, which converts to the function pointer, giving the corners for depth e.
struct ProgramCase
{
    const char* name;
    int32_t wave;
    float depthVolts;
    bool resonant;
    // Plain programs: the transfer curve's corners at depth e; resonant ones: the window's corners.
    std::vector<Point> (*corners)(float e);
};

// The value of one cycle at phase position f (0..1) with depth e, before the offset follower.
float programValue(const ProgramCase& row, const float* cosine, float f, float e)
{
    const std::vector<Point> corners = row.corners(e);
    if (!row.resonant)
    {
        // The cosine is read at the transferred phase, so DblSine's y, which goes up to 2, wraps
        // and reads two cycles.
        const double y = transfer(corners, f);
        return readCycle(cosine, static_cast<uint32_t>(static_cast<int64_t>(y * 4294967296.0)));
    }
    // 0.5 - 0.5 g + g x cos at (10 e + 1) f cycles, g the window.
    const float g = transfer(corners, f);
    // The resonant cosine runs 10 e + 1 times per cycle; e = 0.6 gives 7 cycles, so f = 0.5 reads
    // 3.5 cycles in.
    const double cycles = (10.0 * e + 1.0) * f;
    const auto phase = static_cast<uint32_t>(static_cast<int64_t>(cycles * 4294967296.0));
    return 0.5f - 0.5f * g + g * readCycle(cosine, phase);
}
} // namespace

// Reference values of the programs the other tests leave out, computed from their breakpoints
// (x = base + e x slope, e the depth limited to 0.97) and from the resonant formula.
TEST(PhaseDistOscillator, ProgramsFollowTheirBreakpointsAndTheResonantFormula)
{
    const std::vector<ProgramCase> cases = {
        {"Pulse", 2, 4.0f, false,
         [](float e) {
             // At 4 V, e = 0.4: the phase holds at 0 until f = 0.2, rises to 1 at f = 0.8, then
             // holds.
             return std::vector<Point>{{0, 0}, {0.5f * e, 0}, {1 - 0.5f * e, 1}, {1, 1}};
         }},
        {"PulseDepthLimited", 2, 10.0f, false,
         [](float e) {
             // 10 V asks for e = 1, which is limited to 0.97, so the rise still has a width of
             // 0.03.
             return std::vector<Point>{{0, 0}, {0.5f * e, 0}, {1 - 0.5f * e, 1}, {1, 1}};
         }},
        {"DblSine", 3, 7.0f, false,
         [](float e) {
             // The curve reaches 1 at the middle corner and 2 at the end, so one cycle reads the
             // cosine twice.
             return std::vector<Point>{{0, 0}, {0.5f - 0.5f * e, 1}, {1, 2}};
         }},
        {"SawPulse", 4, 6.0f, false,
         [](float e) {
             return std::vector<Point>{{0, 0}, {0.5f, 0.5f}, {1 - 0.5f * e, 1}, {1, 1}};
         }},
        {"Reso1", 5, 6.0f, true,
         [](float) {
             return std::vector<Point>{{0, 1}, {1, 0}};
         }},
        {"Reso2", 6, 3.0f, true,
         [](float) {
             return std::vector<Point>{{0, 0}, {0.5f, 1}, {1, 0}};
         }},
        {"Reso3", 7, 6.0f, true,
         [](float) {
             return std::vector<Point>{{0, 1}, {0.5f, 1}, {1, 0}};
         }},
    };
    const uint32_t d = incrementOf(0.5f);
    for (const ProgramCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        PhaseDistBench b(row.wave, -1, row.depthVolts);
        b.bench.Run(400);
        ASSERT_NE(cosineTable(), nullptr); // attached by the oscillator while its bench lives
        const float* cosine = cycle(cosineTable());
        // Depth is volts x 0.1, limited to 0.97: 4 V gives 0.4 and 10 V gives 0.97.
        const float e = std::min(row.depthVolts * 0.1f, 0.97f);
        const std::vector<float> values = valuesBeforeFollower(b.out->samples);
        // Every third of 400 samples is checked; the phase restarts at 0 because each row builds a
        // new bench.
        for (int64_t t = 0; t < 400; t += 3)
        {
            const uint32_t phase = static_cast<uint32_t>(t) * d;
            const float f = static_cast<float>(phase >> 9) / 8388608.0f;
            ASSERT_NEAR(values[static_cast<size_t>(t)], programValue(row, cosine, f, e), 2e-5f) << t;
        }
    }
}

} // namespace phase_dist_oscillator_test
