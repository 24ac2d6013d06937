/*
 * Checks ModuleTestBench against Recorder, a module that logs every slice it is run for and every
 * input state change it gets, and outputs its audio input plus 1.0. Each test builds a bench, adds
 * a Recorder through the type held by BenchTest, and drives or probes pins as needed. It then runs
 * a number of samples and compares the logs and captures with values worked out from the block
 * sizes and the schedule.
 */
#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_creation.h"
#include "engine/util/datatypes.h"
#include "registry/module_info.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A module that records the slices it runs and the input events it gets, and writes its audio
// input plus 1.0 to its output.
class Recorder : public ug_base
{
public:
    // One call of Run: the bench clock at the slice's start, the offset into the block buffers and
    // the sample count.
    struct Slice
    {
        int64_t clock;
        int32_t position;
        int32_t count;
        bool operator==(const Slice&) const = default;
    };
    struct Change
    {
        int64_t time;
        int32_t plug;
        int32_t state;
        float sample; // the audio input's sample at that time
        float value;  // the float input's value at that time
        bool operator==(const Change&) const = default;
    };

    // Run is made the process routine at construction, since Recorder has no Start of its own.
    Recorder() { processRoutine = static_cast<ProcessRoutine>(&Recorder::Run); }
    ug_base* CreateInstance() override { return new Recorder(); }
    // The pin order fixes the plug indices: In is 0, Value 1 and Out 2, which InputStateChanged
    // reads through plugs[0] and plugs[2].
    void DescribePins(PinDescriptionList& pins) override
    {
        AddPinDescription(pins, nullptr, u"In", DIR_IN, DT_VOLTS, u"3", u"", 0, u"", &in_);
        AddPinDescription(pins, &value_, u"Value", DIR_IN, DT_FLOAT, u"2.5", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &out_);
    }
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override
    {
        // Forwarding each state to Out is what puts the input changes into a probe's out.states.
        changes.push_back({time, input->index, state, plugs[0]->CurrentSample(), value_});
        plugs[2]->SendStreamState(time, state);
    }

    std::vector<Slice> slices;
    std::vector<Change> changes;

private:
    void Run(int32_t position, int32_t count)
    {
        slices.push_back({clock, position, count});
        for (int32_t i = 0; i < count; ++i)
            out_[position + i] = in_[position + i] + 1.0f;
    }

    float* in_ = nullptr;
    float value_ = 0.0f;
    float* out_ = nullptr;
};

ug_base* createRecorder()
{
    return new Recorder();
}

class BenchTest : public ::testing::Test
{
protected:
    std::unique_ptr<Module_Info> recorderType = WithPrototypePins(
        std::make_unique<Module_Info>(u"Bench Recorder", 0, 0, nullptr, &createRecorder, 0));
    Module_Info& type = *recorderType;
};
} // namespace

TEST_F(BenchTest, SlicesStopAtHostAndInternalBlockBoundaries)
{
    ModuleTestBench bench;
    bench.hostBlockSize = 100;
    auto* module = static_cast<Recorder*>(bench.AddModule(type));
    // Host blocks of 100 are cut at the internal boundaries 96, 192 and 288, so 0-100 becomes 96 +
    // 4, 100-200 becomes 92 + 8 and 200-300 becomes 88 + 12. The position is the clock modulo 96.
    bench.Run(300);

    EXPECT_EQ(module->slices,
              (std::vector<Recorder::Slice>{
                  {0, 0, 96}, {96, 0, 4}, {100, 4, 92}, {192, 0, 8}, {200, 8, 88}, {288, 0, 12}}));
}

TEST_F(BenchTest, UndrivenInputsTakeTheirDefaultsAtTimeZero)
{
    ModuleTestBench bench;
    auto* module = static_cast<Recorder*>(bench.AddModule(type));
    const BenchCapture& out = bench.Probe(module, u"Out");
    bench.Run(10);

    ASSERT_EQ(module->changes.size(), 2u);
    // Change 1 is the Value pin (index 1) taking a single value. The In default "3" reads as the
    // sample 0.3, so the output is 0.3 + 1.0 = 1.3.
    EXPECT_EQ(module->changes[1], (Recorder::Change{0, 1, 1, 0.3f, 2.5f}));
    EXPECT_FLOAT_EQ(out.samples[9], 1.3f);
}

TEST_F(BenchTest, ScheduledInputsArriveAtTheirSamples)
{
    ModuleTestBench bench;
    auto* module = static_cast<Recorder*>(bench.AddModule(type));
    UPlug* in = bench.Input(module, u"In");
    UPlug* value = bench.Input(module, u"Value");
    const BenchCapture& out = bench.Probe(module, u"Out");
    bench.SetVolts(in, 0, 1.0f);
    bench.SetValue(value, 0, 4.0f);
    bench.SetStream(in, 150, [](int64_t t) { return 0.001f * static_cast<float>(t); });
    bench.SetValue(value, 170, -1.0f);
    bench.SetVolts(in, 250, 2.0f);
    bench.Run(300);
    bench.SetVolts(in, 333, 5.0f); // scheduled while running
    bench.Run(100);

    // Volts read as a tenth (1 V as 0.1, 5 V as 0.5) and the stream gives 0.001 * t. So the sample
    // at 170 is 0.17, and output 200 is 0.2 + 1.0 = 1.2.
    EXPECT_EQ(module->changes, (std::vector<Recorder::Change>{{0, 0, 1, 0.1f, 4.0f},
                                                              {0, 1, 1, 0.1f, 4.0f},
                                                              {150, 0, 2, 0.15f, 4.0f},
                                                              {170, 1, 1, 0.17f, -1.0f},
                                                              {250, 0, 1, 0.2f, -1.0f},
                                                              {333, 0, 1, 0.5f, -1.0f}}));
    // The two changes at time 0 are expected as a single {0, 1}.
    EXPECT_EQ(out.states, (std::vector<CapturedState>{{0, 1}, {150, 2}, {170, 1}, {250, 1}, {333, 1}}));
    EXPECT_FLOAT_EQ(out.samples[149], 1.1f);
    EXPECT_FLOAT_EQ(out.samples[200], 1.2f);
    EXPECT_FLOAT_EQ(out.samples[399], 1.5f);
}

TEST_F(BenchTest, ActionsRunBeforeTheModulesInTheirSlice)
{
    ModuleTestBench bench;
    auto* module = static_cast<Recorder*>(bench.AddModule(type));
    // The action runs in the driver's turn of the slice 96-192, ahead of the Recorder, so the
    // queued not-streaming event reaches it stamped 130.
    bench.At(130,
             [&](int64_t time) { module->QueueEvent(new TimedEvent(time, event_kind::kNotStreaming, 0)); });
    bench.Run(200);
    ASSERT_FALSE(module->changes.empty());
    EXPECT_EQ(module->changes.back().time, 130);
}
