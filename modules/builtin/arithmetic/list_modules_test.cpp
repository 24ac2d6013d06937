/*
 * Tests the list modules through ModuleTestBench. The voltage tests stream a stepped input and
 * then switch it to a static value at 600, and check every (time, value) the output sent. The
 * remaining tests cover entry values taken from the list, repeated values, out-of-range inputs,
 * empty lists, static inputs, clones, index clamping and the pin tables.
 */
#include "engine/core/module_creation.h"
#include "modules/builtin/arithmetic/list_modules.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace list_modules_test
{

namespace
{
constexpr int32_t kBlock = kBenchBlockSize;

// (time, value) pairs of the values a list output sent.
std::vector<std::pair<int64_t, int32_t>> sent(const BenchCapture& capture)
{
    std::vector<std::pair<int64_t, int32_t>> values;
    for (const CapturedValue& value : capture.values)
        values.emplace_back(value.time, value.As<int32_t>());
    return values;
}

// A streaming input that steps through `steps` (time, sample) and holds each sample.
std::function<float(int64_t)> steps(std::vector<std::pair<int64_t, float>> points)
{
    // Before the first point the sample is 0; after that, the last point in list order whose time
    // is not after t gives the sample.
    return [points = std::move(points)](int64_t t)
    {
        float sample = 0.0f;
        for (const auto& [time, value] : points)
        {
            if (t >= time)
                sample = value;
        }
        return sample;
    };
}

struct ListRun
{
    std::vector<std::pair<int64_t, int32_t>> values;
    bool asleep;
    int64_t sleepTime;
};

// Runs a voltage list module on `list` with a stepped streaming input that turns static at 600.
ListRun runVoltageList(const char16_t* id, const char* list, std::vector<std::pair<int64_t, float>> points,
                       float finalVolts)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(id), std::string("<Plug EnumList=\"") + list + "\"/>");
    UPlug* in = bench.Input(module, u"Signal in");
    const BenchCapture& out = bench.Probe(module, u"List Out");
    // Stream samples are in units of 10 V (0.3 is 3 V), while SetVolts takes volts, so a final 5.0
    // V reads as 0.5.
    bench.SetStream(in, 0, steps(std::move(points)));
    bench.SetVolts(in, 600, finalVolts);
    bench.Run(1000);
    return {sent(out), bench.IsAsleep(module), bench.SleepTime(module)};
}
} // namespace

TEST(VoltageToList2, SwitchesAtTheWidenedRoundingBoundaries)
{
    // Three entries 0, 1, 2: up at 3.33 V and 8.33 V, down at 6.67 V and 1.67 V.
    const ListRun run = runVoltageList(u"Voltage To List2", "a,b,c",
                                       {{0, 0.0f},
                                        {100, 0.30f},
                                        {150, 0.34f},
                                        {200, 0.18f},
                                        {250, 0.16f},
                                        {300, 0.84f},
                                        {350, 0.68f},
                                        {400, 0.66f},
                                        {450, 0.80f},
                                        {500, 0.86f}},
                                       5.0f);
    // Trace: 0.34 passes entry 0's upper 0.333 (entry 1), 0.16 drops below 0.167 (entry 0), 0.84
    // gives entry 2, and 0.66 falls below 0.667 (entry 1). Then 0.80 stays under 0.833, 0.86
    // passes it (entry 2), and 5 V at 600 gives entry 1.
    EXPECT_EQ(run.values, (std::vector<std::pair<int64_t, int32_t>>{
                              {0, 0}, {150, 1}, {250, 0}, {300, 2}, {400, 1}, {500, 2}, {600, 1}}));
    EXPECT_TRUE(run.asleep);
    EXPECT_EQ(run.sleepTime, 576);
}

TEST(VoltageToList, ReEvaluatesOnlyOutsideItsThresholds)
{
    // From entry 0 it looks again above 4.44 V; from entry 1 below 2.22 V or above 7.78 V.
    const ListRun run = runVoltageList(u"Voltage To List", "a,b,c",
                                       {{0, 0.0f},
                                        {100, 0.40f},
                                        {150, 0.45f},
                                        {200, 0.23f},
                                        {250, 0.77f},
                                        {300, 0.79f},
                                        {350, 0.30f},
                                        {400, 0.21f}},
                                       10.0f);
    // Trace: 0.40 stays under 0.444 and 0.45 passes it (entry 1), and 0.23 and 0.77 stay inside
    // 0.222 to 0.778. Then 0.79 gives entry 2, 0.30 falls below 0.556 (entry 1), 0.21 below 0.222
    // (entry 0), and 10 V at 600 gives entry 2.
    EXPECT_EQ(run.values, (std::vector<std::pair<int64_t, int32_t>>{
                              {0, 0}, {150, 1}, {300, 2}, {350, 1}, {400, 0}, {600, 2}}));
}

TEST(VoltageToList, EntryValuesComeFromTheList)
{
    const ListRun run = runVoltageList(u"Voltage To List", "low=-5,mid=7,high=300", {{0, 0.5f}}, 0.0f);
    // 0.5 selects the middle of three entries and sends its value 7, and 0 V sends the first
    // entry's -5: values come from the list, not from the index.
    EXPECT_EQ(run.values, (std::vector<std::pair<int64_t, int32_t>>{{0, 7}, {600, -5}}));
}

TEST(VoltageToList, EntriesWithTheSameValueSendNoChange)
{
    for (const char16_t* id : {u"Voltage To List", u"Voltage To List2"})
    {
        const ListRun run =
            runVoltageList(id, "a=3,b=3", {{0, 0.0f}, {100, 1.0f}, {200, 0.0f}, {300, 0.9f}}, 10.0f);
        // Both entries have the value 3, so later evaluations find no change and nothing more is
        // sent.
        EXPECT_EQ(run.values, (std::vector<std::pair<int64_t, int32_t>>{{0, 3}}));
    }
}

TEST(VoltageToList, InputsBeyondTheRangeSelectTheEnds)
{
    for (const char16_t* id : {u"Voltage To List", u"Voltage To List2"})
    {
        // Inputs far past either end, including 1e30 and -1e9 V, select the first or last entry.
        const ListRun run = runVoltageList(id, "a,b,c", {{0, 1.5f}, {100, -0.5f}, {200, 1e30f}}, -1e9f);
        EXPECT_EQ(run.values,
                  (std::vector<std::pair<int64_t, int32_t>>{{0, 2}, {100, 0}, {200, 2}, {600, 0}}));
    }
}

TEST(VoltageToList, AnEmptyListGivesTheValueZero)
{
    for (const char16_t* id : {u"Voltage To List", u"Voltage To List2"})
    {
        ModuleTestBench bench;
        ug_base* module = bench.AddModule(registeredType(id));
        UPlug* in = bench.Input(module, u"Signal in");
        const BenchCapture& out = bench.Probe(module, u"List Out");
        // The ramp only reaches 0.5 in 500 samples, and a single entry's thresholds are plus or
        // minus 1e8, so nothing after time 0 is evaluated again.
        bench.SetStream(in, 0, [](int64_t t) { return 0.001f * static_cast<float>(t); });
        bench.Run(500);
        EXPECT_EQ(sent(out), (std::vector<std::pair<int64_t, int32_t>>{{0, 0}}));
    }
}

TEST(VoltageToList, StaticInputIsEvaluatedOnceAndTheModuleSleeps)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Voltage To List2"), R"(<Plug EnumList="a,b,c"/>)");
    UPlug* in = bench.Input(module, u"Signal in");
    const BenchCapture& out = bench.Probe(module, u"List Out");
    bench.SetVolts(in, 0, 0.0f);
    // 9 V reads as 0.9, which selects the last of three entries, so 2 is sent at 250 without any
    // streaming in between.
    bench.SetVolts(in, 250, 9.0f);
    bench.Run(600);
    EXPECT_EQ(sent(out), (std::vector<std::pair<int64_t, int32_t>>{{0, 0}, {250, 2}}));
    EXPECT_EQ(bench.SleepTime(module), 192);
}

TEST(VoltageToList, CloneKeepsTheList)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Voltage To List"), R"(<Plug EnumList="a=4,b=5"/>)");
    std::unique_ptr<ug_base> clone(module->Clone());
    // The clone knows the list when it starts: the input's default (0 V) picks the first entry's value.
    auto* list = dynamic_cast<ug_voltage_to_enum*>(clone.get());
    ASSERT_NE(list, nullptr);
    // Start builds values_ from the copied list text, so the clone needs only what Clone copied.
    clone->Start();
    clone->InputStateChanged(0, clone->plugs[0], 1);
    // Plug 1's storage is current_, an int16, hence the int16_t read.
    EXPECT_EQ(*static_cast<int16_t*>(clone->plugs[1]->valuePointer), 4);
    // Both nextClone links are cleared before the unique_ptr deletes the clone and the bench tears
    // down the prototype.
    clone->nextClone = nullptr;
    module->nextClone = nullptr;
}

namespace
{
struct IntCase
{
    int32_t index;
    int32_t value;
};
} // namespace

TEST(IntToList, IndexIsLimitedToTheList)
{
    ModuleTestBench bench;
    ug_base* module =
        bench.AddModule(registeredType(u"TS Int To List"), R"(<Plug EnumList="x=10,y=20,z=30"/>)");
    UPlug* in = bench.Input(module, u"Signal in");
    const BenchCapture& out = bench.Probe(module, u"List Out");
    // At times 0, 130, 260, 390 and 520: index 7 clamps to entry 2 (30) and -2 to entry 0 (10),
    // and the 0 at 390 repeats 10, so nothing is sent then.
    const IntCase cases[] = {{1, 20}, {7, 30}, {-2, 10}, {0, 10}, {2, 30}};
    int64_t time = 0;
    for (const IntCase& c : cases)
    {
        bench.SetValue(in, time, c.index);
        time += 130;
    }
    bench.Run(time);
    // Unchanged values are not sent again.
    EXPECT_EQ(sent(out),
              (std::vector<std::pair<int64_t, int32_t>>{{0, 20}, {130, 30}, {260, 10}, {520, 30}}));
    EXPECT_TRUE(bench.IsAsleep(module));
}

TEST(IntToList, AnEmptyListGivesTheValueZero)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"TS Int To List"));
    UPlug* in = bench.Input(module, u"Signal in");
    const BenchCapture& out = bench.Probe(module, u"List Out");
    // With no list the only entry is 0, so index 5 clamps to it and 0 is sent once.
    bench.SetValue(in, 0, int32_t{5});
    bench.Run(kBlock * 2);
    EXPECT_EQ(sent(out), (std::vector<std::pair<int64_t, int32_t>>{{0, 0}}));
}

TEST(ListModules, PinTables)
{
    for (const char16_t* id : {u"Voltage To List", u"Voltage To List2"})
    {
        std::unique_ptr<ug_base> module(CreateModule(registeredType(id)));
        // The two voltage modules share one pin table; TS Int To List differs in its int input,
        // which has no flags.
        EXPECT_EQ(describedPins(*module), (std::vector<PinRow>{{u"Signal in", 0, DT_VOLTS, u"0", u"", 0x200},
                                                               {u"List Out", 1, DT_ENUM, u"0", u"", 0}}));
    }
    std::unique_ptr<ug_base> module(CreateModule(registeredType(u"TS Int To List")));
    EXPECT_EQ(describedPins(*module), (std::vector<PinRow>{{u"Signal in", 0, DT_INT, u"0", u"", 0},
                                                           {u"List Out", 1, DT_ENUM, u"0", u"", 0}}));
}

} // namespace list_modules_test
