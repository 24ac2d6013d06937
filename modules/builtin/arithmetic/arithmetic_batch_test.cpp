#include "modules/builtin/arithmetic/arithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// A two-input module whose buffers a test sets.
template <typename Module> struct Exposed : Module
{
    using Module::input1_;
    using Module::input2_;
    using Module::output_;
    using Module::PerSampleRoutines;
};

// Room for a slice anywhere in a block, the groups that reach past it and the spare bytes after it.
constexpr int32_t kRoom = 256 + 16;
constexpr int32_t kModules = 7;

template <typename Module> struct Rig
{
    Rig()
    {
        for (int32_t m = 0; m < kModules; ++m)
        {
            in1[m].resize(kRoom);
            in2[m].resize(kRoom);
            out[m].resize(kRoom);
            modules[m].input1_ = in1[m].data();
            modules[m].input2_ = in2[m].data();
            modules[m].output_ = out[m].data();
            pointers[m] = &modules[m];
        }
    }
    Exposed<Module> modules[kModules];
    ug_base* pointers[kModules];
    std::vector<float> in1[kModules] = {};
    std::vector<float> in2[kModules] = {};
    std::vector<float> out[kModules] = {};
};

// What a routine writes: its rule on whole groups of four from `start`, the last one reaching up to
// three samples past the slice; a static input is its slice's first sample.
template <typename Module>
void expectedSlice(const float* a, const float* b, float* out, int32_t start, int32_t count, bool aStatic,
                   bool bStatic)
{
    using sample_groups::Float4;
    for (int32_t i = start; i < start + count; i += 4)
    {
        Float4 x;
        Float4 y;
        for (int32_t k = 0; k < 4; ++k)
        {
            x[k] = aStatic ? a[start] : a[i + k];
            y[k] = bStatic ? b[start] : b[i + k];
        }
        const Float4 result = Module::Combine(x, y);
        std::memcpy(out + i, &result, sizeof result);
    }
}

// Each routine's batch form against the rule applied to each module alone, bit for bit, over random
// inputs at every slice length from 0 to 200 and starts on and off a 16-byte boundary; samples past
// the last group stay as they were.
template <typename Module> void checkBatches()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-2.0f, 2.0f);
    Rig<Module> rig;
    const auto& routines = rig.modules[0].PerSampleRoutines();
    struct Form
    {
        ug_base::ProcessRoutine routine;
        bool aStatic;
        bool bStatic;
    };
    const Form forms[] = {{routines.bothStreaming, false, false},
                          {routines.input2Static, false, true},
                          {routines.input1Static, true, false}};
    for (const Form& form : forms)
    {
        const ug_base::BatchRoutine batch = rig.modules[0].BatchFormOf(form.routine);
        ASSERT_NE(batch, nullptr);
        for (int32_t count = 0; count <= 200; ++count)
        {
            for (int32_t start : {0, 3, 32, 40})
            {
                SCOPED_TRACE(testing::Message()
                             << "count " << count << " start " << start << " form " << (&form - forms));
                std::vector<std::vector<float>> expected(kModules);
                for (int32_t m = 0; m < kModules; ++m)
                {
                    for (int32_t i = 0; i < kRoom; ++i)
                    {
                        rig.in1[m][i] = sample(random);
                        rig.in2[m][i] = sample(random) + 3.0f;
                        rig.out[m][i] = sample(random);
                    }
                    expected[m] = rig.out[m];
                    expectedSlice<Module>(rig.in1[m].data(), rig.in2[m].data(), expected[m].data(), start,
                                          count, form.aStatic, form.bStatic);
                }
                batch(rig.pointers, kModules, start, count);
                for (int32_t m = 0; m < kModules; ++m)
                {
                    for (int32_t i = 0; i < kRoom; ++i)
                        ASSERT_EQ(std::bit_cast<uint32_t>(rig.out[m][i]),
                                  std::bit_cast<uint32_t>(expected[m][i]))
                            << "module " << m << " sample " << i;
                }
            }
        }
    }
}
} // namespace

TEST(ArithmeticBatch, EveryRoutinesBatchGivesEachModulesRuleBitForBit)
{
    checkBatches<ug_multiplier>();
    checkBatches<ug_math_mult>();
    checkBatches<ug_math_sub>();
}
