/*
 * Tests the fixed value modules through ModuleTestBench. Each test builds a module from its
 * registered type and a string of "Plug" elements with defaults, probes every plug, runs the
 * bench, then checks what each plug sent and whether the module sleeps. The volts test checks
 * stream states and samples, and the typed suite checks each plug's single value as raw bytes. The
 * clone test compares the storage and values of a module with those of its clone.
 */
#include "modules/builtin/arithmetic/fixed_values.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// One "Spare Value" plug per default, each with its "Default" text, as the patch document lists them.
std::string plugsWithDefaults(const std::vector<std::string>& defaults)
{
    std::string xml;
    // Idx is the position in `defaults`, so {"10", "-5"} gives plugs 0 and 1 with those Default
    // texts.
    for (size_t i = 0; i < defaults.size(); ++i)
        xml += "<Plug AutoCopy=\"0\" Idx=\"" + std::to_string(i) + "\" Default=\"" + defaults[i] + "\"/>";
    return xml;
}

std::vector<uint8_t> bytesOf(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
}

// Copies the value's bytes in memory order, so an expected value compares with a captured one byte
// for byte.
template <typename T> std::vector<uint8_t> bytesOf(T value)
{
    return bytesOf(&value, sizeof value);
}

struct TypedCase
{
    // The registered type name, which also names each instantiated test through testNameOf.
    const char16_t* id;
    std::vector<std::string> defaults;
    std::vector<std::vector<uint8_t>> sent; // the bytes each plug sends, in plug order
};

class TypedFixedValues : public testing::TestWithParam<TypedCase>
{
};
} // namespace

TEST(FixedValues, AnnouncesEachVoltageOnceAtTimeZeroAndNeverWakes)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Fixed Values"), plugsWithDefaults({"10", "-5", "0"}));
    ASSERT_EQ(module->plugs.size(), 3u);
    std::vector<const BenchCapture*> outs;
    for (UPlug* plug : module->plugs)
        outs.push_back(&bench.Probe(plug));
    bench.Run(2000);

    // Defaults are written in volts and samples are in units of 10 V, so 10 V gives 1.0 and -5 V
    // gives -0.5.
    const float expected[] = {1.0f, -0.5f, 0.0f};
    for (size_t i = 0; i < outs.size(); ++i)
    {
        // Exactly one stream state, captured at time 0, and all 2000 samples at the plug's value.
        EXPECT_EQ(outs[i]->states, (std::vector<CapturedState>{{0, 1}})) << i;
        EXPECT_EQ(outs[i]->samples, std::vector<float>(2000, expected[i])) << i;
    }
    EXPECT_TRUE(bench.IsAsleep(module));
    // A sleep time of 0: nothing after time 0 wakes the module.
    EXPECT_EQ(bench.SleepTime(module), 0);
}

TEST_P(TypedFixedValues, SendEachValueOnceAtTimeZero)
{
    const TypedCase& row = GetParam();
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(row.id), plugsWithDefaults(row.defaults));
    ASSERT_EQ(module->plugs.size(), row.sent.size());
    std::vector<const BenchCapture*> outs;
    for (UPlug* plug : module->plugs)
        outs.push_back(&bench.Probe(plug));
    bench.Run(500);

    for (size_t i = 0; i < outs.size(); ++i)
    {
        // Each plug sends exactly one value, at time 0, however long the run.
        ASSERT_EQ(outs[i]->values.size(), 1u) << i;
        EXPECT_EQ(outs[i]->values[0].time, 0) << i;
        EXPECT_EQ(outs[i]->values[0].bytes, row.sent[i]) << i;
    }
    EXPECT_EQ(bench.SleepTime(module), 0);
}

// Bool plugs send an int32 0 or 1, "-1e3" checks exponent notation, text plugs send UTF-16 code
// units with no terminator, and an empty text sends no bytes.
INSTANTIATE_TEST_SUITE_P(
    Datatypes, TypedFixedValues,
    testing::Values(
        TypedCase{u"TS:Fixed Values_Bool", {"1", "0"}, {bytesOf(int32_t{1}), bytesOf(int32_t{0})}},
        TypedCase{u"TS:Fixed Values_Float", {"2.5", "-1e3"}, {bytesOf(2.5f), bytesOf(-1000.0f)}},
        TypedCase{u"TS:Fixed Values_Int", {"7", "-3"}, {bytesOf(int32_t{7}), bytesOf(int32_t{-3})}},
        TypedCase{u"TS:Fixed Values_Text", {"abc", ""}, {bytesOf(u"abc", 3 * sizeof(char16_t)), {}}}),
    [](const auto& info) { return testNameOf(info.param.id); });

TEST(FixedValues, ACloneHasTheValuesOfItsPrototypeInStorageOfItsOwn)
{
    for (const char16_t* id : {u"Fixed Values", u"TS:Fixed Values_Text"})
    {
        ModuleTestBench bench;
        ug_base* module = bench.AddModule(registeredType(id), plugsWithDefaults({"3", "4"}));
        std::unique_ptr<ug_base> clone(module->Clone());
        ASSERT_EQ(clone->plugs.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            UPlug* original = module->plugs[i];
            UPlug* copy = clone->plugs[i];
            ASSERT_NE(copy->valuePointer, nullptr);
            EXPECT_NE(copy->valuePointer, original->valuePointer);
            // Volts plugs are compared by the first sample of their block, the others as UTF-16
            // strings, which fits the text type used here.
            if (original->datatype == DT_VOLTS)
                EXPECT_EQ(copy->SampleBlock()->samples[0], original->SampleBlock()->samples[0]);
            else
                EXPECT_EQ(*static_cast<std::u16string*>(copy->valuePointer),
                          *static_cast<std::u16string*>(original->valuePointer));
        }
        // Both nextClone links are cleared before the unique_ptr deletes the clone and the bench
        // tears down the prototype.
        clone->nextClone = nullptr;
        module->nextClone = nullptr;
    }
}
