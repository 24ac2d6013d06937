// Every built-in module that keeps state from sample to sample, run through the engine with inf and
// NaN on one of its inputs: once the input is finite again the output is finite, and a module whose
// inputs then rest goes to sleep.
#include "engine/core/ug_base.h"
#include "engine/master/engine_driver.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float kSampleRate = 48000.0f;
constexpr int32_t kBlock = 128;
constexpr int kSource = 10; // the module that carries the values in
constexpr int kTested = 11;
constexpr int kFloatCarrier = 12;

struct StatefulCase
{
    const char* type;
    std::vector<int> fedPins; // the tested module's inputs that carry the values
    int outputPin;
    std::string plugs;     // document defaults of the other inputs
    bool sleeps;           // false for modules that never sleep (oscillators)
    bool floatOut = false; // the output is a float, carried out by a "FloatToVolts" (Id 12)
};

std::string plugDefault(int index, const char* value)
{
    return "<Plug Idx=\"" + std::to_string(index) + "\" Default=\"" + value + "\"/>";
}

const std::vector<StatefulCase>& statefulCases()
{
    static const std::vector<StatefulCase> cases = {
        {"Peak Follower", {0}, 3, "", true},
        {"Peak Follower", {1, 2}, 3, plugDefault(0, "3"), true},
        {"Sample and Hold", {0, 1}, 2, "", true},
        {"1 Pole LP", {0}, 2, "", true},
        {"1 Pole LP", {1}, 2, plugDefault(0, "3"), true},
        {"1 Pole HP", {0}, 2, "", true},
        {"1 Pole HP", {1}, 2, plugDefault(0, "3"), true},
        {"All Pass", {0}, 3, "", true},
        {"All Pass", {1}, 3, plugDefault(0, "3"), true},
        {"All Pass", {2}, 3, plugDefault(0, "3"), true},
        {"Moog Filter", {0}, 3, "", true},
        {"Moog Filter", {1}, 3, plugDefault(0, "3"), true},
        {"Moog Filter", {2}, 3, plugDefault(0, "3"), true},
        {"SV Filter", {0}, 3, "", true},
        {"SV Filter", {0}, 5, "", true},
        {"SV Filter", {1}, 3, plugDefault(0, "3"), true},
        {"SV Filter", {2}, 6, plugDefault(0, "3"), true},
        {"ADSR", {0}, 6, "", true},
        {"ADSR", {1, 2, 4}, 6, "", true},
        {"ADSR", {3}, 6, "", true},
        {"ADSR", {5}, 6, "", true},
        {"Delay", {0}, 2, plugDefault(3, "0.01") + plugDefault(5, "0.5"), true},
        {"Delay", {1}, 2, plugDefault(0, "3") + plugDefault(3, "0.01"), false},
        {"Delay", {5}, 2, plugDefault(3, "0.01"), true},
        {"Delay2", {0}, 2, plugDefault(3, "0.01") + plugDefault(5, "0.5"), true},
        {"Pan", {1}, 2, plugDefault(0, "3"), true},
        {"Pan", {4}, 3, plugDefault(0, "3"), true},
        {"X-Mix", {2}, 3, plugDefault(0, "3"), true},
        {"VCA", {1}, 2, plugDefault(0, "3"), true},
        {"Oscillator", {0}, 3, "", false},
        {"Oscillator", {1}, 3, "", false},
        {"Phase Dist Osc", {0}, 2, "", false},
        {"Phase Dist Osc", {1}, 2, "", false},
        {"VoltsToFloat", {0}, 3, "", true, true},
        {"VoltsToFloat", {0}, 3, plugDefault(1, "5"), true, true},
        {"VoltsToFloat", {0}, 3, plugDefault(1, "6"), true, true},
        {"VoltsToFloat", {0}, 3, plugDefault(1, "2"), true, true},
    };
    return cases;
}

std::string caseName(const StatefulCase& c)
{
    std::string name = std::string(c.type) + " fed on";
    for (int pin : c.fedPins)
        name += " " + std::to_string(pin);
    return name;
}

// The tested module (Id 11) fed on each of its fed pins by the container's input or by a value
// source (Id 10), its output to the container's output. The container has one input either way: it
// gives the render its length.
std::string statefulPatch(const StatefulCase& c, bool fromHost)
{
    std::string modules = ModuleElement(c.type, kTested, c.plugs);
    std::string lines;
    const int from = fromHost ? 3 : kSource;
    const int fromPin = fromHost ? 0 : 2;
    if (!fromHost)
        modules += ModuleElement("FloatToVolts", kSource, "<Plug Idx=\"0\" Default=\"0\"/>");
    for (int pin : c.fedPins)
        lines += LineElement(from, fromPin, kTested, pin);
    if (c.floatOut)
    {
        modules += ModuleElement("FloatToVolts", kFloatCarrier);
        lines += LineElement(kTested, c.outputPin, kFloatCarrier, 1) + LineElement(kFloatCarrier, 2, 3, 1);
    }
    else
    {
        lines += LineElement(kTested, c.outputPin, 3, 1);
    }
    return PatchDocument(FirstContainer(1, 1, false, false, modules, lines));
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Index of the first sample from `from` on that is not finite, or -1.
int64_t firstNonFinite(const std::vector<float>& samples, size_t from)
{
    for (size_t i = from; i < samples.size(); ++i)
    {
        if (!std::isfinite(samples[i]))
            return static_cast<int64_t>(i);
    }
    return -1;
}
} // namespace

// A value source ("FloatToVolts" without smoothing) sends 3 V, then NaN, -inf and +inf, then 0 V and
// rests. The output is finite from two blocks after the last non-finite value, and the module
// sleeps once its inputs have rested.
TEST(NonFiniteRecovery, StatefulModulesRecoverFromNonFiniteValuesAndSleep)
{
    RegisterMasterTestTypes();
    const size_t length = static_cast<size_t>(3 * kSampleRate);
    const std::vector<std::pair<int64_t, float>> values = {
        {0, 0.3f}, {1000, kNaN}, {1200, -kInf}, {1400, kInf}, {1600, 0.0f}};
    for (const StatefulCase& c : statefulCases())
    {
        SCOPED_TRACE(caseName(c));
        EngineDriver driver(statefulPatch(c, false), {.sampleRate = kSampleRate, .maxBlockSize = kBlock});
        auto* source = dynamic_cast<ug_base*>(driver.Master().FindByHandle(kSource));
        auto* tested = dynamic_cast<ug_base*>(driver.Master().FindByHandle(kTested));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(tested, nullptr);
        for (const auto& [time, value] : values)
            ug_base::QueuePinEvent(source, time, 1, DT_FLOAT, &value, 4);

        const auto outputs = driver.Render({std::vector<float>(length)}, {});
        ASSERT_EQ(outputs.size(), 1u);
        ASSERT_EQ(outputs[0].size(), length);
        EXPECT_EQ(firstNonFinite(outputs[0], 1600 + 2 * kBlock), -1);
        if (c.sleeps)
        {
            EXPECT_TRUE(tested->sleeping);
        }
    }
}

// The same modules fed a streaming signal with a few non-finite samples in it.
TEST(NonFiniteRecovery, StatefulModulesRecoverFromNonFiniteSamplesInAStream)
{
    RegisterMasterTestTypes();
    const size_t length = 24000;
    std::vector<float> input(length);
    for (size_t i = 0; i < length; ++i)
        input[i] = 0.3f * std::sin(static_cast<float>(i) * 0.01f);
    input[1000] = kNaN;
    input[1001] = kInf;
    input[1002] = -kInf;
    input[1003] = kNaN;
    for (const StatefulCase& c : statefulCases())
    {
        SCOPED_TRACE(caseName(c));
        EngineDriver driver(statefulPatch(c, true), {.sampleRate = kSampleRate, .maxBlockSize = kBlock});
        const auto outputs = driver.Render({input}, {});
        ASSERT_EQ(outputs.size(), 1u);
        ASSERT_EQ(outputs[0].size(), length);
        EXPECT_EQ(firstNonFinite(outputs[0], 1004 + 2 * kBlock), -1);
    }
}
