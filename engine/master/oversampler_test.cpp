// The oversampler inside built patches: its set-up and wiring, the inner run and its clocks,
// events across the rate boundary, the resampling filters and the latency they bring.
#include "engine/master/testing/built_master.h"
#include "engine/master/testing/shell_test_patch.h"

#include "engine/core/module_flags.h"
#include "engine/core/plug_path.h"
#include "engine/master/oversampler_io.h"
#include "engine/master/ug_oversampler.h"
#include "engine/util/datatypes.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr int kInner = 10; // the oversampled container
constexpr int kInnerIo = 11;

// The first container's audio input enters container 10, oversampled `factor` times with filter
// setting `filter`, and its output leaves as the first container's audio output. Inside, "IO Mod"
// 11 has plug 0 (the container's input) and plug 1 (its output); `innerLines` join them, by
// default straight through.
std::string oversampledFirstContainer(int factor, int filter, std::string_view inner = {},
                                      const std::string& innerLines = LineElement(kInnerIo, 0, kInnerIo, 1),
                                      std::string_view outer = {}, const std::string& outerLines = {})
{
    std::string container = "<Module Type=\"Container\" Id=\"10\" ExpandInline=\"0\" Oversample=\"" +
                            std::to_string(factor) + "\" OversampleFilter=\"" + std::to_string(filter) +
                            "\"><Plugs><Plug Direction=\"0\" Datatype=\"5\"/><Plug Direction=\"1\" "
                            "Datatype=\"5\"/></Plugs><Modules><Module Type=\"IO Mod\" Id=\"11\"><Plugs>"
                            "<Plug Direction=\"1\" Datatype=\"5\" TiedTo=\"10\" TiedToPinIdx=\"3\"/>"
                            "<Plug Direction=\"0\" Datatype=\"5\" TiedTo=\"10\" TiedToPinIdx=\"4\"/>"
                            "</Plugs></Module>";
    container += inner;
    container += "</Modules><Lines>" + innerLines + "</Lines></Module>";
    container += outer;
    const std::string lines = LineElement(3, 0, kInner, 3) + LineElement(kInner, 4, 3, 1) + outerLines;
    return FirstContainer(1, 1, false, false, container, lines);
}

std::string oversampledDocument(int factor, int filter, std::string_view inner = {},
                                const std::string& innerLines = LineElement(kInnerIo, 0, kInnerIo, 1),
                                std::string_view outer = {}, const std::string& outerLines = {})
{
    return PatchDocument(oversampledFirstContainer(factor, filter, inner, innerLines, outer, outerLines));
}

ug_oversampler* oversamplerOf(BuiltMaster& built)
{
    ug_base* container = built.Module(kInner);
    return container ? dynamic_cast<ug_oversampler*>(container->audioMaster) : nullptr;
}

// `input` through the built patch in host blocks of `hostBlock` frames.
std::vector<float> render(BuiltMaster& built, const std::vector<float>& input, int hostBlock)
{
    std::vector<float> output(input.size(), 0.0f);
    for (size_t at = 0; at < input.size(); at += static_cast<size_t>(hostBlock))
    {
        const auto frames =
            static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(hostBlock), input.size() - at));
        built.Process(frames, {input.data() + at}, {output.data() + at});
    }
    return output;
}

std::vector<float> sine(size_t length, double cyclesPerSample, float amplitude)
{
    std::vector<float> samples(length);
    for (size_t n = 0; n < length; ++n)
        samples[n] =
            amplitude *
            static_cast<float>(std::sin(2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(n)));
    return samples;
}

struct FilterShapeCase
{
    int factor;
    int filter;
    int order; // 0: the FIR
    int taps;  // 0: the IIR
    int latency;
};

class OversamplerFilterShape : public testing::TestWithParam<FilterShapeCase>
{
};
} // namespace

TEST_P(OversamplerFilterShape, TheFilterSettingChoosesTheFilterAndItsDelay)
{
    const FilterShapeCase c = GetParam();
    BuiltMaster built(oversampledDocument(c.factor, c.filter));
    ug_oversampler* oversampler = oversamplerOf(built);
    ASSERT_NE(oversampler, nullptr);
    EXPECT_EQ(oversampler->Factor(), c.factor);
    ug_oversampler_out* out = oversampler->Out();
    EXPECT_EQ(out->EllipticOrder(), c.order);
    EXPECT_EQ(out->TapCount(), c.taps);
    EXPECT_EQ(out->latency, c.latency);
    EXPECT_EQ(oversampler->In()->latency, 4 * c.factor);
    EXPECT_EQ(oversampler->In()->SettleCount(), 4 * c.factor + 96 + 16);
    if (c.order == 0)
        return;
    // The passband edge lies at 0.46 / F of the inner rate (0.23 at x2).
    const BiquadCascade expected = DesignEllipticLowPass(c.order, 0.46 / c.factor);
    ASSERT_EQ(out->Design().sectionCount, expected.sectionCount);
    for (int32_t i = 0; i < expected.sectionCount; ++i)
    {
        EXPECT_EQ(out->Design().sections[i].b0, expected.sections[i].b0);
        EXPECT_EQ(out->Design().sections[i].a1, expected.sections[i].a1);
        EXPECT_EQ(out->Design().sections[i].a2, expected.sections[i].a2);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, OversamplerFilterShape,
                         testing::Values(FilterShapeCase{2, 7, 7, 0, 2}, FilterShapeCase{2, 3, 3, 0, 2},
                                         FilterShapeCase{2, 0, 3, 0, 2}, FilterShapeCase{4, 10, 10, 0, 4},
                                         FilterShapeCase{2, 11, 0, 32, 18},
                                         FilterShapeCase{4, 12, 0, 128, 68},
                                         FilterShapeCase{4, 20, 0, 40, 24},
                                         FilterShapeCase{2, 20, 0, 20, 12}));

TEST(Oversampler, InnerModulesRunAtTheFactorTimesTheHostRateWithTheHostsBlockSize)
{
    BuiltMaster built(oversampledDocument(4, 7, ModuleElement("Test Audio 1x1", 12)),
                      {.sampleRate = 48000.0f});
    ug_base* inner = built.Module(12);
    ASSERT_NE(inner, nullptr);
    EXPECT_FLOAT_EQ(inner->SampleRate(), 192000.0f);
    EXPECT_EQ(inner->audioMaster->BlockSize(), 96);
    // The patch's own master (and so the DAW's rate) is found through the oversampler.
    TsAudioMaster* master = FindTsAudioMaster(*inner);
    ASSERT_EQ(master, &built.Master());
    EXPECT_FLOAT_EQ(master->SampleRate(), 48000.0f);
}

TEST(Oversampler, HighHostRatesOversampleLessOrNotAtAll)
{
    BuiltMaster at96(oversampledDocument(4, 7), {.sampleRate = 96000.0f});
    ASSERT_NE(oversamplerOf(at96), nullptr);
    EXPECT_EQ(oversamplerOf(at96)->Factor(), 2);
    BuiltMaster at192(oversampledDocument(4, 7), {.sampleRate = 192000.0f});
    EXPECT_EQ(oversamplerOf(at192), nullptr);
    EXPECT_EQ(at192.Module(kInner)->audioMaster, &at192.Master());
}

TEST(Oversampler, TheInnerSideIsWiredThroughInAndOut)
{
    BuiltMaster built(oversampledDocument(2, 7, ModuleElement("Test Audio 1x1", 12),
                                          LineElement(kInnerIo, 0, 12, 0) + LineElement(12, 1, kInnerIo, 1)));
    ug_oversampler* oversampler = oversamplerOf(built);
    ASSERT_NE(oversampler, nullptr);
    ug_base* inner = built.Module(12);
    // A signal entering the container passes the interpolator ...
    ASSERT_EQ(inner->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(inner->plugs[0]->connections.front()->owner, oversampler->In());
    // ... and leaves through the decimating filter.
    ASSERT_EQ(oversampler->Out()->plugs.size(), 1u);
    ASSERT_EQ(oversampler->Out()->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(oversampler->Out()->plugs[0]->connections.front(), inner->plugs[1]);
    // The output's inner side is gone, and the container plug no longer points at it.
    auto* container = dynamic_cast<ug_container*>(built.Module(kInner));
    EXPECT_EQ(container->plugs[4]->proxy, nullptr);
    ug_base* io = built.Module(kInnerIo);
    ASSERT_EQ(io->plugs.size(), 1u);
    EXPECT_EQ(io->plugs[0]->index, 0);
    // Outside, the lines reach the oversampler's plugs.
    EXPECT_EQ(container->plugs[3]->redirect, oversampler->plugs[0]);
    EXPECT_EQ(oversampler->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(oversampler->plugs[1]->connections.size(), 1u);
}

TEST(Oversampler, AnInnerRunIsCutAtInnerBlockBoundaries)
{
    BuiltMaster built(oversampledDocument(4, 7, ModuleElement("Test Audio 1x1", 12),
                                          LineElement(kInnerIo, 0, 12, 0) + LineElement(12, 1, kInnerIo, 1)),
                      {.blockSize = 128});
    auto* inner = dynamic_cast<TestModule*>(built.Module(12));
    ASSERT_NE(inner, nullptr);
    std::vector<float> in(64, 0.0f);
    std::vector<float> out(64, 0.0f);
    // Aligned: a parent slice of 32 is one inner slice of 128.
    built.Process(32, {in.data()}, {out.data()});
    ASSERT_FALSE(inner->spans.empty());
    EXPECT_EQ(inner->spans.back().clock, 0);
    EXPECT_EQ(inner->spans.back().count, 128);
    // 16 more: 64 inner samples; then 32 from inner clock 192 cross the inner block at 256.
    built.Process(16, {in.data()}, {out.data()});
    inner->spans.clear();
    built.Process(32, {in.data()}, {out.data()});
    ASSERT_EQ(inner->spans.size(), 2u);
    EXPECT_EQ(inner->spans[0].clock, 192);
    EXPECT_EQ(inner->spans[0].position, 64);
    EXPECT_EQ(inner->spans[0].count, 64);
    EXPECT_EQ(inner->spans[1].clock, 256);
    EXPECT_EQ(inner->spans[1].position, 0);
    EXPECT_EQ(inner->spans[1].count, 64);
}

TEST(Oversampler, AConstantPassesAtItsLevel)
{
    for (int filter : {7, 8, 12})
    {
        BuiltMaster built(oversampledDocument(2, filter));
        const std::vector<float> output = render(built, std::vector<float>(2000, 0.5f), 100);
        // The odd elliptic orders and the FIR pass DC at 0 dB, the even ones at -1 dB.
        const float expected = filter == 8 ? 0.5f * std::pow(10.0f, -1.0f / 20.0f) : 0.5f;
        EXPECT_NEAR(output.back(), expected, 2e-3f) << "filter " << filter;
    }
}

TEST(Oversampler, TheLinearPhaseFilterDelaysByTheReportedLatency)
{
    // In 4 parent samples, out E / F: filter 12 at x4 gives 4 + 68 / 4 = 21.
    BuiltMaster built(oversampledDocument(4, 12), {.latencyMode = 1});
    EXPECT_EQ(built.Master().PatchLatency(), 21);
    const std::vector<float> input = sine(3000, 0.01, 0.5f);
    const std::vector<float> output = render(built, input, 96);
    for (size_t n = 500; n < input.size(); ++n)
        ASSERT_NEAR(output[n], input[n - 21], 2e-3f) << "at " << n;
}

TEST(Oversampler, TheEllipticFilterAddsTheFactorToTheLatency)
{
    // In 4 parent samples, out F inner samples: (4 x 2 + 2) / 2 = 5.
    BuiltMaster built(oversampledDocument(2, 7), {.latencyMode = 1});
    EXPECT_EQ(built.Master().PatchLatency(), 5);
    BuiltMaster off(oversampledDocument(2, 7));
    EXPECT_EQ(off.Master().PatchLatency(), 0);
}

TEST(Oversampler, AnOddBlockSizeGivesTheSameSamplesAsAnEvenOne)
{
    const std::vector<float> input = sine(1500, 0.037, 0.8f);
    for (int filter : {7, 11})
    {
        BuiltMaster even(oversampledDocument(3, filter), {.blockSize = 96});
        BuiltMaster odd(oversampledDocument(3, filter), {.blockSize = 97});
        const std::vector<float> a = render(even, input, 100);
        const std::vector<float> b = render(odd, input, 100);
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_EQ(a[n], b[n]) << "filter " << filter << " at " << n;
    }
}

TEST(Oversampler, AnInputThatStopsStreamingSettlesBeforeItTurnsToASingleValue)
{
    BuiltMaster built(oversampledDocument(2, 7, ModuleElement("Test Audio 1x1", 12),
                                          LineElement(kInnerIo, 0, 12, 0) + LineElement(12, 1, kInnerIo, 1)));
    ug_oversampler* oversampler = oversamplerOf(built);
    auto* inner = dynamic_cast<TestModule*>(built.Module(12));
    std::vector<float> in(100, 0.0f);
    std::vector<float> out(100, 0.0f);
    built.Process(100, {in.data()}, {out.data()});
    inner->inputChanges.clear();
    oversampler->QueueEvent(new TimedEvent(150, event_kind::kNotStreaming, 0));
    for (int i = 0; i < 4; ++i)
        built.Process(100, {in.data()}, {out.data()});
    const int64_t settle = oversampler->In()->SettleCount();
    ASSERT_EQ(settle, 4 * 2 + 96 + 16);
    bool turnedSingle = false;
    for (const TestModule::InputChange& change : inner->inputChanges)
    {
        if (change.plugIndex == 0 && change.state == stream_state::kSingleValue)
        {
            EXPECT_EQ(change.time, 2 * 150 + settle);
            turnedSingle = true;
        }
    }
    EXPECT_TRUE(turnedSingle);
}

// A step at parent sample 100 from `before` to the constant `after`, the input ceasing to stream at
// the step, through an oversampler with `filter`, for `length` parent samples; beside it what the
// filter makes of the same input streamed throughout.
struct StoppedStep
{
    StoppedStep(int factor, int filter, float before = 0.0f, float after = kLevel, size_t length = 5000)
    {
        std::vector<float> input(length, after);
        std::fill(input.begin(), input.begin() + 100, before);
        BuiltMaster streamed(oversampledDocument(factor, filter));
        reference = render(streamed, input, 100);
        BuiltMaster stopped(oversampledDocument(factor, filter));
        oversamplerOf(stopped)->QueueEvent(new TimedEvent(100, event_kind::kNotStreaming, 0));
        output = render(stopped, input, 100);
        state = oversamplerOf(stopped)->Out()->StateOf(0);
    }

    static constexpr float kLevel = 0.7f;
    std::vector<float> reference;
    std::vector<float> output;
    ug_oversampler_out::PlugState state;
};

struct SettleCase
{
    int factor;
    int order;
};

class OversamplerSettle : public testing::TestWithParam<SettleCase>
{
};

// Whatever the elliptic order and factor (even orders pass DC at -1 dB), the output side settles on
// its filter's own state, holds the filter's settled value without a jump and turns still.
TEST_P(OversamplerSettle, AStepThenAConstantSettlesHoldsAndTurnsStill)
{
    const SettleCase c = GetParam();
    const StoppedStep run(c.factor, c.order);
    EXPECT_EQ(run.state, ug_oversampler_out::PlugState::kStill);
    const float gain = c.order % 2 == 0 ? std::pow(10.0f, -1.0f / 20.0f) : 1.0f;
    EXPECT_NEAR(run.output.back(), StoppedStep::kLevel * gain, 1e-4f);
    // Held within -80 dB of what the filter goes on making of the constant; and once its sections
    // stand still, within the float filter's own noise on a constant, which grows with the factor
    // (up to 3e-6 of the level per step of the factor): a hold that began while they still moved
    // lands up to ten times further off.
    const float noise = 6e-6f * static_cast<float>(c.factor) * StoppedStep::kLevel;
    for (size_t n = 0; n < run.output.size(); ++n)
    {
        ASSERT_NEAR(run.output[n], run.reference[n], 1e-4f * StoppedStep::kLevel) << "at " << n;
        ASSERT_NEAR(run.output[n], run.reference[n], noise) << "at " << n;
    }
}

// A signal stepping down to silence settles too, though its size falls toward nothing: the settle
// rule counts sizes below a floor as that floor. The output turns still once the filter has rung
// out (by about 1,050 parent samples after the stop at the highest order), with silence's own
// filter noise held.
TEST_P(OversamplerSettle, AStepDownToSilenceSettlesHoldsAndTurnsStill)
{
    const SettleCase c = GetParam();
    const StoppedStep run(c.factor, c.order, StoppedStep::kLevel, 0.0f, 1300);
    EXPECT_EQ(run.state, ug_oversampler_out::PlugState::kStill);
    for (size_t n = 0; n < run.output.size(); ++n)
        ASSERT_NEAR(run.output[n], run.reference[n], 1e-4f * StoppedStep::kLevel) << "at " << n;
}

INSTANTIATE_TEST_SUITE_P(EveryOrderAndFactor, OversamplerSettle,
                         testing::ValuesIn(
                             []
                             {
                                 std::vector<SettleCase> cases;
                                 for (int factor : {2, 4, 8, 16})
                                 {
                                     for (int order = kEllipticMinOrder; order <= kEllipticMaxOrder; ++order)
                                         cases.push_back({factor, order});
                                 }
                                 return cases;
                             }()),
                         [](const auto& info) {
                             return "X" + std::to_string(info.param.factor) + "Order" +
                                    std::to_string(info.param.order);
                         });

// The linear-phase filter turns still only once its whole window holds the constant: a window longer
// than the filter's delay still holds the step when that delay has passed.
TEST(Oversampler, TheLinearPhaseFilterSettlesOnceItsWindowHoldsTheConstant)
{
    for (int filter : {12, 13, 20})
    {
        const StoppedStep run(4, filter);
        EXPECT_EQ(run.state, ug_oversampler_out::PlugState::kStill) << filter;
        EXPECT_NEAR(run.output.back(), StoppedStep::kLevel, 2e-3f) << filter;
        for (size_t n = 0; n < run.output.size(); ++n)
            ASSERT_EQ(run.output[n], run.reference[n]) << "filter " << filter << " at " << n;
    }
}

// Callbacks and notifications of the oversampler act at their own time inside a parent slice, with
// the inner clock at the matching inner sample.
TEST(Oversampler, ACallbackDueInsideAParentSliceActsWhenItsTimeComes)
{
    static int64_t outerClock = -1;
    static int64_t innerClock = -1;
    outerClock = innerClock = -1;
    BuiltMaster built(oversampledDocument(4, 7));
    ug_oversampler* oversampler = oversamplerOf(built);
    std::vector<float> in(100, 0.0f);
    std::vector<float> out(100, 0.0f);
    built.Process(100, {in.data()}, {out.data()});
    oversampler->QueueCallbackEvent(130,
                                    [](ug_base* module, const TimedEvent*)
                                    {
                                        auto* self = static_cast<ug_oversampler*>(module);
                                        outerClock = self->clock;
                                        innerClock = self->SampleClock();
                                    });
    built.Process(100, {in.data()}, {out.data()});
    EXPECT_EQ(outerClock, 130);
    EXPECT_EQ(innerClock, 4 * 130);
}

TEST(Oversampler, ConnectionsAcrossTheBoundaryAreMadeAndEventsReTimed)
{
    // A float output outside (20) feeds a float input inside (12): the connection passes through a
    // new plug of the oversampler and a new output of "in".
    BuiltMaster built(oversampledDocument(4, 7, ModuleElement("Test Float 1x1", 12),
                                          LineElement(kInnerIo, 0, kInnerIo, 1),
                                          ModuleElement("Test Float 1x1", 20)));
    ug_oversampler* oversampler = oversamplerOf(built);
    ug_base* outside = built.Module(20);
    auto* inside = dynamic_cast<TestModule*>(built.Module(12));
    ASSERT_NE(inside, nullptr);
    ug_base::ConnectPlugsAcrossOversamplers(outside, outside->plugs[1], inside->plugs[0]);
    ASSERT_EQ(inside->plugs[0]->connections.size(), 1u);
    UPlug* inPlug = inside->plugs[0]->connections.front();
    EXPECT_EQ(inPlug->owner, oversampler->In());
    ASSERT_EQ(outside->plugs[1]->connections.size(), 1u);
    UPlug* boundary = outside->plugs[1]->connections.front();
    EXPECT_EQ(boundary->owner, oversampler);
    EXPECT_EQ(oversampler->InnerPlugFor(boundary->index), inPlug);

    // A value sent at parent time 130 reaches "in" at 4 x 130 and leaves it 4 x 4 inner samples later.
    std::vector<float> in(100, 0.0f);
    std::vector<float> out(100, 0.0f);
    built.Process(100, {in.data()}, {out.data()});
    inside->inputChanges.clear();
    const float value = 0.25f;
    outside->plugs[1]->SendValue(130, 4, &value);
    built.Process(100, {in.data()}, {out.data()});
    ASSERT_EQ(inside->inputChanges.size(), 1u);
    EXPECT_EQ(inside->inputChanges[0].time, 4 * 130 + 16);
    float received = 0.0f;
    std::memcpy(&received, inside->plugs[0]->valuePointer, sizeof received);
    EXPECT_EQ(received, value);
}

TEST(Oversampler, TwoOversamplersWithOneTapCountAndFactorShareTheirKernel)
{
    BuiltMaster first(oversampledDocument(4, 12));
    BuiltMaster second(oversampledDocument(4, 12));
    const float* kernel = oversamplerOf(first)->Out()->Kernel();
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(oversamplerOf(second)->Out()->Kernel(), kernel);
    BuiltMaster other(oversampledDocument(2, 12));
    EXPECT_NE(oversamplerOf(other)->Out()->Kernel(), kernel);
}

TEST(Oversampler, AModuleWokenDuringTheInnerRunResumesByTheWakeRule)
{
    // 12 feeds 13, so 12 stands before 13 in the running order.
    BuiltMaster built(
        oversampledDocument(2, 7, ModuleElement("Test Audio 1x1", 12) + ModuleElement("Test Audio 1x1", 13),
                            LineElement(kInnerIo, 0, kInnerIo, 1) + LineElement(12, 1, 13, 0)));
    ug_oversampler* oversampler = oversamplerOf(built);
    auto* before = dynamic_cast<TestModule*>(built.Module(12));
    auto* after = dynamic_cast<TestModule*>(built.Module(13));
    ASSERT_GT(before->sortOrder, after->sortOrder);
    int64_t beforeResumedAt = -1;
    int64_t afterResumedAt = -1;
    int64_t sliceStart = -1;
    int64_t sliceEnd = -1;
    // Woken by the one behind it, the module in front (its turn over) resumes at the slice end;
    // woken by the one in front, the module behind resumes at the slice start.
    after->onProcess = [&](TestModule&, int32_t, int32_t)
    {
        oversampler->WakeModule(before);
        beforeResumedAt = before->clock;
        sliceEnd = oversampler->SubBlockEnd();
    };
    before->onProcess = [&](TestModule&, int32_t, int32_t)
    {
        const int64_t clock = after->clock;
        oversampler->WakeModule(after);
        afterResumedAt = after->clock;
        sliceStart = oversampler->SampleClock();
        EXPECT_EQ(clock, afterResumedAt);
    };
    std::vector<float> in(50, 0.0f);
    std::vector<float> out(50, 0.0f);
    built.Process(50, {in.data()}, {out.data()});
    EXPECT_EQ(beforeResumedAt, sliceEnd);
    EXPECT_EQ(afterResumedAt, sliceStart);
    EXPECT_NE(sliceStart, sliceEnd);
}

TEST(Oversampler, AVoiceCloneRunsItsOwnCopyOfTheInnerPatch)
{
    std::unique_ptr<ug_base> clone; // outlives the master whose run list it joins
    BuiltMaster built(oversampledDocument(2, 12, ModuleElement("Test Audio 1x1", 12),
                                          LineElement(kInnerIo, 0, 12, 0) + LineElement(12, 1, kInnerIo, 1)));
    ug_oversampler* prototype = oversamplerOf(built);
    std::map<ug_base*, ug_base*> clones;
    clone.reset(prototype->CloneIntoMap(prototype->audioMaster, clones));
    clone->AllocateAudioBuffers();
    auto* copy = dynamic_cast<ug_oversampler*>(clone.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->InnerContainer(), nullptr);
    EXPECT_NE(copy->InnerContainer(), prototype->InnerContainer());
    ASSERT_NE(copy->In(), nullptr);
    ASSERT_NE(copy->Out(), nullptr);
    EXPECT_EQ(copy->InnerContainer()->audioMaster, copy);
    EXPECT_EQ(copy->Factor(), 2);
    EXPECT_EQ(copy->Out()->latency, prototype->Out()->latency);
    // The plug map follows the prototype's order onto the clone's own "in" and "out".
    ASSERT_EQ(copy->plugs.size(), prototype->plugs.size());
    EXPECT_EQ(copy->InnerPlugFor(0), copy->In()->plugs[0]);
    EXPECT_EQ(copy->InnerPlugFor(1), copy->Out()->plugs[0]);
    EXPECT_EQ(copy->In()->OuterPlug(0), copy->plugs[0]);
    EXPECT_EQ(copy->Out()->OuterPlug(0), copy->plugs[1]);
    // The inner wiring is copied between the clones: "in" -> 12 -> "out".
    ASSERT_EQ(copy->In()->plugs[0]->connections.size(), 1u);
    ug_base* innerCopy = copy->In()->plugs[0]->connections.front()->owner;
    EXPECT_NE(innerCopy, built.Module(12));
    ASSERT_EQ(copy->Out()->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(copy->Out()->plugs[0]->connections.front()->owner, innerCopy);

    clone->Start();
    std::vector<float> in(200, 0.25f);
    std::vector<float> out(200, 0.0f);
    built.Process(200, {in.data()}, {out.data()});
    EXPECT_GT(copy->RunListSize(), 2u);
}

TEST(Oversampler, ThePolyphonyWalkLooksInsideAndNamesTheContainersPlugOnItsPath)
{
    BuiltMaster built(oversampledDocument(2, 7, ModuleElement("Test Audio 1x1", 12),
                                          LineElement(kInnerIo, 0, 12, 0) + LineElement(12, 1, kInnerIo, 1)));
    ug_oversampler* oversampler = oversamplerOf(built);
    ASSERT_NE(oversampler, nullptr);
    ug_base* inside = built.Module(12);
    inside->flags |= module_flags::kPolyphonicSource;
    UPlug* entry = oversampler->plugs[0];
    ASSERT_EQ(entry->connections.size(), 1u);
    UPlug* feeding = entry->connections.front();

    std::unique_ptr<PlugPath> path = entry->QueryPolyphonicSource();
    ASSERT_NE(path, nullptr) << "the source inside is found through \"in\"";
    path->Add(feeding, entry);
    ASSERT_EQ(path->pairs.size(), 2u);
    EXPECT_EQ(path->pairs[0].first, oversampler->In()->plugs[0]);
    EXPECT_EQ(path->pairs[0].second, inside->plugs[0]);
    // The oversampler's plug is recorded as the container plug it stands for.
    auto* container = dynamic_cast<ug_container*>(built.Module(kInner));
    EXPECT_EQ(path->pairs[1].first, feeding);
    EXPECT_EQ(path->pairs[1].second, container->plugs[3]);
    EXPECT_NE(oversampler->flags & module_flags::kVisited, 0);
}

TEST(Oversampler, AParameterOutsideReachesAModuleInsideThroughThePatchManagerProxy)
{
    RegisterShellTestTypes();
    BuiltMaster built(PatchWithParameters(
        ParameterElement(105, kFloatParameter, "0.25", "Module=\"12\" ModuleParamId=\"0\""),
        oversampledFirstContainer(2, 7, ModuleElement("Test Param In", 12))));
    ug_oversampler* oversampler = oversamplerOf(built);
    ASSERT_NE(oversampler, nullptr);
    auto* container = dynamic_cast<ug_container*>(built.Module(kInner));
    EXPECT_NE(dynamic_cast<DspPatchManagerProxy*>(container->PatchManager()), nullptr);
    StoredTestModule* inside = built.Test(12);
    ASSERT_EQ(inside->plugs[0]->connections.size(), 1u);
    // The inner container's own setter feeds it, at the inner rate.
    EXPECT_EQ(inside->plugs[0]->connections.front()->owner->audioMaster, oversampler);
    std::vector<float> in(96, 0.0f);
    std::vector<float> out(96, 0.0f);
    built.Process(96, {in.data()}, {out.data()});
    EXPECT_EQ(*static_cast<const float*>(inside->plugs[0]->valuePointer), 0.25f);
}

TEST(Oversampler, TheDawSampleRateModuleInsideReportsTheHostsRate)
{
    BuiltMaster built(oversampledDocument(
                          4, 7, ModuleElement("TS DAW Sample Rate", 12) + ModuleElement("Test Float 1x1", 13),
                          LineElement(kInnerIo, 0, kInnerIo, 1) + LineElement(12, 0, 13, 0)),
                      {.sampleRate = 48000.0f});
    StoredTestModule* reader = built.Test(13);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->plugs[0]->connections.size(), 1u);
    std::vector<float> in(96, 0.0f);
    std::vector<float> out(96, 0.0f);
    built.Process(96, {in.data()}, {out.data()});
    EXPECT_EQ(*static_cast<const float*>(reader->plugs[0]->valuePointer), 48000.0f);
}

TEST(Oversampler, NestedOversamplersMultiplyTheirFactors)
{
    const std::string nested =
        "<Module Type=\"Container\" Id=\"30\" ExpandInline=\"0\" Oversample=\"2\" OversampleFilter=\"12\">"
        "<Plugs><Plug Direction=\"0\" Datatype=\"5\"/><Plug Direction=\"1\" Datatype=\"5\"/></Plugs>"
        "<Modules><Module Type=\"IO Mod\" Id=\"31\"><Plugs>"
        "<Plug Direction=\"1\" Datatype=\"5\" TiedTo=\"30\" TiedToPinIdx=\"3\"/>"
        "<Plug Direction=\"0\" Datatype=\"5\" TiedTo=\"30\" TiedToPinIdx=\"4\"/></Plugs></Module>" +
        ModuleElement("Test Audio 1x1", 32) + "</Modules><Lines>" + LineElement(31, 0, 31, 1) +
        "</Lines></Module>";
    BuiltMaster built(
        oversampledDocument(2, 12, nested, LineElement(kInnerIo, 0, 30, 3) + LineElement(30, 4, kInnerIo, 1)),
        {.sampleRate = 44100.0f});
    ug_base* innermost = built.Module(32);
    ASSERT_NE(innermost, nullptr);
    EXPECT_FLOAT_EQ(innermost->SampleRate(), 4 * 44100.0f);
    EXPECT_EQ(FindTsAudioMaster(*innermost), &built.Master());
    const std::vector<float> output = render(built, std::vector<float>(3000, 0.5f), 128);
    EXPECT_NEAR(output.back(), 0.5f, 2e-3f);
}

TEST(Oversampler, AnOversampledFirstContainerTakesTheHostsChannels)
{
    std::string first = FirstContainer(1, 1, false, false, {}, LineElement(3, 0, 3, 1));
    first.replace(first.find("ExpandInline"), 0, "Oversample=\"2\" ");
    BuiltMaster built(PatchDocument(first));
    ASSERT_NE(dynamic_cast<ug_oversampler*>(built.Module(2)->audioMaster), nullptr);
    EXPECT_EQ(built.Master().PluginInputChannelCount(), 1);
    EXPECT_EQ(built.Master().PluginOutputChannelCount(), 1);
    EXPECT_NE(built.Master().TopPatchManager(), nullptr);
    const std::vector<float> output = render(built, std::vector<float>(2000, -0.25f), 64);
    EXPECT_NEAR(output.back(), -0.25f, 1e-4f);
}

TEST(CubicInterpolation, AConstantAndARampComeOutExactlyFourParentSamplesLate)
{
    constexpr int kFactor = 4;
    // A ramp that starts at 1 (history 0 before it); the cubic reproduces straight lines.
    std::vector<float> ramp(64);
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = 1.0f + 0.5f * static_cast<float>(k);
    CubicHistory history;
    std::vector<float> line(8 + 256);
    std::vector<float> out(ramp.size() * kFactor);
    // In calls of odd lengths, so that calls start at every phase.
    int32_t phase = 0;
    size_t parent = 0;
    for (size_t done = 0; done < out.size();)
    {
        const auto count = static_cast<int32_t>(std::min<size_t>(7, out.size() - done));
        history.Interpolate(ramp.data() + parent, count, phase, kFactor, line.data(), out.data() + done);
        parent += static_cast<size_t>((phase + count) / kFactor);
        phase = (phase + count) % kFactor;
        done += static_cast<size_t>(count);
    }
    // Inner sample F k + q lies between parent samples k - 4 and k - 3; from k = 6 on the cubic's
    // four points all lie on the ramp.
    for (size_t k = 6; k < ramp.size(); ++k)
    {
        for (int q = 0; q < kFactor; ++q)
        {
            const float expected = ramp[k - 4] + 0.5f * static_cast<float>(q) / kFactor;
            EXPECT_FLOAT_EQ(out[k * kFactor + static_cast<size_t>(q)], expected) << k << " " << q;
        }
    }
    // Until the ramp's first sample enters the window (as its fourth point) the output is the
    // history's zeros.
    for (size_t n = 0; n < 2 * kFactor; ++n)
        EXPECT_EQ(out[n], 0.0f) << n;
}
