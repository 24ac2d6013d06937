/*
 * Tests how the master cuts host blocks into slices, orders the run list, puts modules to sleep
 * and wakes them, delivers timed events and pin values, groups modules of one class into batches,
 * and sets the float mode while modules run. Most tests build a patch from document text with
 * BuiltMaster and read back StoredTestModule spans. Each span is a clock, a position within the
 * internal block, and a sample count. Other tests drive FakeAudioMaster or TsAudioMaster directly
 * with modules built by hand. The globals seenValues, loopRuns, batchRuns and batchCalls record
 * what callbacks and routines did, and each test clears or resets what it reads before the
 * processing it checks.
 */
#include "engine/master/testing/built_master.h"

#include "engine/core/audio_master_base.h"
#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Lets EXPECT_EQ compare vectors of spans field by field and print a span that does not match in
// readable form.
bool operator==(const TestModule::Span& a, const TestModule::Span& b)
{
    return a.clock == b.clock && a.position == b.position && a.count == b.count;
}

void PrintTo(const TestModule::Span& span, std::ostream* os)
{
    *os << "{clock " << span.clock << ", position " << span.position << ", count " << span.count << "}";
}

namespace
{
using Span = TestModule::Span;

std::string documentWith(std::string_view modules, std::string_view lines = {})
{
    // The first container has no audio inputs or outputs and no MIDI, and holds only the given
    // modules and lines.
    return PatchDocument(FirstContainer(0, 0, false, false, modules, lines));
}

// Values a callback event saw, in the order it ran.
std::vector<float> seenValues;

void recordFloatInput(ug_base* module, const TimedEvent* event)
{
    // Reads the float in the module's input plug as it stands when the callback runs, so it shows
    // whether a pin value at the same sample was already written.
    seenValues.push_back(*static_cast<const float*>(module->plugs[0]->valuePointer));
}

TimedEvent* callbackAt(int64_t time, EventCallback routine)
{
    auto* event = new TimedEvent(time, event_kind::kCallback);
    event->SetRoutine(routine);
    return event;
}

// A loop without delay: every run queues the next at the same sample.
int64_t loopRuns = 0;

void runAgainAtTheSameSample(ug_base* module, const TimedEvent* event)
{
    ++loopRuns;
    // The next event has the same timestamp as this one, so the loop never reaches a later sample
    // by itself.
    module->QueueEvent(callbackAt(event->timestamp, runAgainAtTheSameSample));
}
} // namespace

TEST(Scheduling, HostBlocksAreSlicedOnTheInternalBlockGridFromClockZero)
{
    BuiltMaster built(documentWith(ModuleElement("Test Int Out", 10)), {.blockSize = 128});
    StoredTestModule* module = built.Test(10);
    ASSERT_NE(module, nullptr);

    for (int i = 0; i < 3; ++i)
        built.Process(100, {}, {});

    // Slices break at each multiple of 128 counted from clock 0. The second host block, at clock
    // 100, runs 28 samples up to 128 and then 72 more. The third, at 200, runs 56 up to 256 and
    // then 44. Position is the offset within the current 128-sample block.
    const std::vector<Span> expected = {
        {0, 0, 100}, {100, 100, 28}, {128, 0, 72}, {200, 72, 56}, {256, 0, 44}};
    EXPECT_EQ(module->spans, expected);
    EXPECT_EQ(built.Master().SampleClock(), 300);
    EXPECT_EQ(built.Master().BlockStartClock(), 256);
}

TEST(Scheduling, AHostBlockWithoutFramesRunsNothingAndAZeroMaximumStillAdvances)
{
    BuiltMaster built(documentWith(ModuleElement("Test Int Out", 10)), {.blockSize = 0});
    // A host block of zero frames records no span. A five-frame block still moves the clock by 5,
    // and the master settles on a block size of at least 1.
    built.Process(0, {}, {});
    EXPECT_TRUE(built.Test(10)->spans.empty());
    built.Process(5, {}, {});
    EXPECT_EQ(built.Master().SampleClock(), 5);
    EXPECT_GE(built.Master().BlockSize(), 1);
}

TEST(Scheduling, SourcesRunBeforeWhatTheyFeed)
{
    // C is listed first, A last: the chain A -> B -> C still runs A, B, C.
    BuiltMaster built(documentWith(ModuleElement("Test Float 1x1", 12) + ModuleElement("Test Float 1x1", 11) +
                                       ModuleElement("Test Float 1x1", 10),
                                   LineElement(10, 1, 11, 0) + LineElement(11, 1, 12, 0)));
    ug_base* a = built.Module(10);
    ug_base* b = built.Module(11);
    ug_base* c = built.Module(12);
    // Sort order grows toward the sources. C, with nothing downstream, gets 0, and each step
    // upstream adds one. Higher sort orders are placed first in the run list.
    EXPECT_EQ(a->sortOrder, 2);
    EXPECT_EQ(b->sortOrder, 1);
    EXPECT_EQ(c->sortOrder, 0);
    EXPECT_LT(a->runListIndex, b->runListIndex);
    EXPECT_LT(b->runListIndex, c->runListIndex);
}

TEST(Scheduling, RunOrderPutsModulesThatRunFirstThenHigherSortOrderThenLowerVoice)
{
    StoredTestModule voice1;
    StoredTestModule voice2;
    StoredTestModule higher;
    StoredTestModule neverRuns;
    voice1.sortOrder = voice2.sortOrder = 3;
    voice1.voice = 1;
    voice2.voice = 2;
    higher.sortOrder = 4;
    higher.voice = 7;
    neverRuns.sortOrder = 9;
    neverRuns.flags |= module_flags::kNeverRuns;

    // At equal sort order, the lower voice runs first.
    EXPECT_TRUE(AudioMasterBase::RunOrderBefore(&voice1, &voice2));
    EXPECT_FALSE(AudioMasterBase::RunOrderBefore(&voice2, &voice1));
    // A higher sort order wins even against a lower voice: 4 with voice 7 comes before 3 with
    // voice 1.
    EXPECT_TRUE(AudioMasterBase::RunOrderBefore(&higher, &voice1));
    // kNeverRuns puts a module after every other module despite its sort order of 9.
    EXPECT_TRUE(AudioMasterBase::RunOrderBefore(&voice2, &neverRuns));
    // The order is strict, so a module never comes before itself, as std::sort requires.
    EXPECT_FALSE(AudioMasterBase::RunOrderBefore(&voice1, &voice1));
}

TEST(Scheduling, SortingDropsModulesThatNeverRunFromTheEndOfTheRunList)
{
    TsAudioMaster master(48000.0f, nullptr, 0);
    master.Start();
    StoredTestModule runs;
    StoredTestModule skipped;
    skipped.flags |= module_flags::kNeverRuns;
    for (ug_base* module : {static_cast<ug_base*>(&skipped), static_cast<ug_base*>(&runs)})
        master.WakeModule(module);
    // The skipped module was woken first, yet sorting leaves it out of the list. It is left with
    // index -1, and the only entry is the module that runs.
    master.SortRunList();
    ASSERT_EQ(master.RunListSize(), 1u);
    EXPECT_EQ(master.RunListEntry(0), &runs);
    EXPECT_EQ(runs.runListIndex, 0);
    EXPECT_EQ(skipped.runListIndex, -1);
}

TEST(Scheduling, AModuleWokenByAnUpstreamModuleRunsLaterInTheSamePassAtItsEventsSample)
{
    BuiltMaster built(documentWith(ModuleElement("Test Float 1x1", 10) + ModuleElement("Test Float 1x1", 11),
                                   LineElement(10, 1, 11, 0)));
    StoredTestModule* up = built.Test(10);
    StoredTestModule* down = built.Test(11);
    // The first pass lets both modules settle before down is put to sleep and its spans are
    // cleared.
    built.Process(96, {}, {});
    built.Master().SleepModule(down);
    down->sleeping = true;
    down->spans.clear();

    up->onProcess = [down](TestModule& self, int32_t, int32_t)
    {
        if (self.clock == 96)
            down->QueueEvent(new TimedEvent(96 + 30, event_kind::kNotification, 7, 0));
    };
    built.Process(96, {}, {});

    // up runs before down in the same pass and queues the event while at clock 96. Down then wakes
    // and runs from 96 up to its event at 126 (30 samples), and then the last 66.
    const std::vector<Span> expected = {{96, 0, 30}, {126, 30, 66}};
    EXPECT_EQ(down->spans, expected);
    ASSERT_EQ(down->notifications.size(), 1u);
}

TEST(Scheduling, AModuleWokenByADownstreamModuleResumesAtTheEndOfTheSlice)
{
    BuiltMaster built(documentWith(ModuleElement("Test Float 1x1", 10) + ModuleElement("Test Float 1x1", 11),
                                   LineElement(10, 1, 11, 0)));
    StoredTestModule* up = built.Test(10);
    StoredTestModule* down = built.Test(11);
    built.Process(96, {}, {});
    built.Master().SleepModule(up);
    up->sleeping = true;
    up->spans.clear();

    down->onProcess = [up](TestModule& self, int32_t, int32_t)
    {
        if (self.clock == 96)
            up->QueueEvent(new TimedEvent(96 + 30, event_kind::kNotification, 7, 0));
    };
    // up has already run this slice when down queues the event, so up does not run again in this
    // slice.
    built.Process(96, {}, {});
    EXPECT_TRUE(up->spans.empty());
    EXPECT_TRUE(up->notifications.empty());

    built.Process(96, {}, {});
    // The event stamped inside the passed slice is moved to the slice end: it acts at 192.
    ASSERT_EQ(up->notifications.size(), 1u);
    const std::vector<Span> expected = {{192, 0, 96}};
    EXPECT_EQ(up->spans, expected);
}

TEST(Scheduling, ModulesOfOneClassAtOneSortOrderRunAsABatchThatAnEventSplits)
{
    // Five unconnected modules of two classes, the classes interleaved in the document.
    BuiltMaster built(documentWith(ModuleElement("Test Float 1x1", 10) + ModuleElement("Test Int Out", 20) +
                                   ModuleElement("Test Float 1x1", 11) + ModuleElement("Test Int Out", 21) +
                                   ModuleElement("Test Float 1x1", 12)));
    const AudioMasterBase& master = built.Master();
    std::vector<StoredTestModule*> floats = {built.Test(10), built.Test(11), built.Test(12)};
    // Document order does not fix run-list order, so the three are sorted by their place in the
    // run list.
    std::sort(floats.begin(), floats.end(),
              [](const ug_base* a, const ug_base* b) { return a->runListIndex < b->runListIndex; });
    // The modules of a class stand side by side and form one batch; the other class is not in it.
    const auto first = static_cast<size_t>(floats[0]->runListIndex);
    EXPECT_EQ(floats[1]->runListIndex, floats[0]->runListIndex + 1);
    EXPECT_EQ(floats[2]->runListIndex, floats[0]->runListIndex + 2);
    // BatchEnd gives one past the last entry of the batch from any member: from the first member
    // and from the last member alike it is first + 3.
    EXPECT_EQ(master.BatchEnd(first), first + 3);
    EXPECT_EQ(master.BatchEnd(first + 2), first + 3);
    const auto ints =
        static_cast<size_t>(std::min(built.Test(20)->runListIndex, built.Test(21)->runListIndex));
    EXPECT_EQ(master.BatchEnd(ints), ints + 2);

    built.Process(96, {}, {});
    std::vector<std::pair<const TestModule*, Span>> ran;
    for (StoredTestModule* module : floats)
    {
        module->spans.clear();
        // Records each run together with the span it just added, in the order the modules actually
        // run.
        module->onProcess = [&ran](TestModule& self, int32_t, int32_t)
        { ran.emplace_back(&self, self.spans.back()); };
    }
    // The middle one has an event inside the next slice: it leaves the batch for that slice and
    // runs up to its event's sample and on from there; the others run the slice whole, all of them
    // in the running order.
    floats[1]->QueueEvent(new TimedEvent(96 + 40, event_kind::kNotification, 7, 0));
    built.Process(96, {}, {});

    // floats[1] runs 40 samples up to its event at 136 and then the remaining 56. The other two
    // run all 96 samples, and all keep run-list order.
    const std::vector<std::pair<const TestModule*, Span>> expected = {{floats[0], {96, 0, 96}},
                                                                      {floats[1], {96, 0, 40}},
                                                                      {floats[1], {136, 40, 56}},
                                                                      {floats[2], {96, 0, 96}}};
    EXPECT_EQ(ran, expected);
    ASSERT_EQ(floats[1]->notifications.size(), 1u);
    // Split or not, each module ends the slice at clock 192.
    for (const StoredTestModule* module : floats)
        EXPECT_EQ(module->clock, 192);
}

TEST(Scheduling, PinValuesAtASampleAreWrittenBeforeThatSamplesEventsWhichRunInQueueOrder)
{
    BuiltMaster built(documentWith(ModuleElement("Test Float 1x1", 10)));
    StoredTestModule* module = built.Test(10);
    built.Process(96, {}, {});
    module->spans.clear();

    seenValues.clear();
    const float value = 0.75f;
    // The first callback is queued before the pin value at the same sample 150, yet it sees 0.75,
    // because pin values at a sample are written before that sample's events.
    module->QueueEvent(callbackAt(150, &recordFloatInput));
    ug_base::QueuePinEvent(module, 150, 0, DT_FLOAT, &value, 4);
    module->QueueEvent(callbackAt(150, [](ug_base*, const TimedEvent*) { seenValues.push_back(-1.0f); }));
    built.Process(96, {}, {});

    EXPECT_EQ(seenValues, (std::vector<float>{0.75f, -1.0f}));
    // The run splits at 150: 54 samples from block start 96, then 42 to finish the 96-sample
    // slice.
    const std::vector<Span> expected = {{96, 0, 54}, {150, 54, 42}};
    EXPECT_EQ(module->spans, expected);
}

TEST(Scheduling, AMidiLoopIsCutAtItsFeedbackDelayAndAnAudioLoopRunsLast)
{
    // MIDI: feedback delay 10 -> 11 -> back into 10. Audio: 20 <-> 21, beside a lone module 22.
    const std::string modules = ModuleElement("Test MIDI Feedback", 10) + ModuleElement("Test MIDI 1x1", 11) +
                                ModuleElement("Test Audio 1x1", 20) + ModuleElement("Test Audio 1x1", 21) +
                                ModuleElement("Test Audio 1x1", 22);
    const std::string lines = LineElement(10, 1, 11, 0) + LineElement(11, 1, 10, 0) +
                              LineElement(20, 1, 21, 0) + LineElement(21, 1, 20, 0);
    BuiltMaster built(documentWith(modules, lines));

    ug_base* delay = built.Module(10);
    ug_base* other = built.Module(11);
    // The MIDI line from the delay's output into 11 is removed, while the line back from 11 into
    // the delay stays. This cuts the loop so both modules get real sort orders.
    EXPECT_TRUE(delay->plugs[1]->connections.empty());
    EXPECT_TRUE(other->plugs[0]->connections.empty());
    EXPECT_EQ(other->plugs[1]->connections.size(), 1u);
    EXPECT_GE(delay->sortOrder, 0);
    EXPECT_GE(other->sortOrder, 0);

    // The audio loop has no delay to cut at. Both of its modules keep sort order -1 and run after
    // the lone module and the MIDI modules.
    EXPECT_EQ(built.Module(20)->sortOrder, -1);
    EXPECT_EQ(built.Module(21)->sortOrder, -1);
    EXPECT_GT(built.Module(20)->runListIndex, built.Module(22)->runListIndex);
    EXPECT_GT(built.Module(21)->runListIndex, built.Module(11)->runListIndex);
}

TEST(Scheduling, ASleepingModuleCostsNothingUntilAnEventWakesIt)
{
    BuiltMaster built(documentWith(ModuleElement("Test Float 1x1", 10)));
    StoredTestModule* module = built.Test(10);
    built.Process(96, {}, {});
    // SleepWhenIdle puts the module to sleep during this pass.
    module->processRoutine = &ug_base::SleepWhenIdle;
    built.Process(96, {}, {});
    EXPECT_FALSE(built.Master().IsAwake(module));

    const int32_t clockBefore = static_cast<int32_t>(module->clock);
    built.Process(96, {}, {});
    // While the module is asleep its clock does not move, so a pass costs it no run.
    EXPECT_EQ(module->clock, clockBefore);

    module->processRoutine = static_cast<ug_base::ProcessRoutine>(&TestModule::Record);
    module->spans.clear();
    // Queuing an event wakes the module at once, before any processing.
    module->QueueEvent(new TimedEvent(300, event_kind::kNotification, 7, 0));
    EXPECT_TRUE(built.Master().IsAwake(module));
    built.Process(96, {}, {});
    // The waking pass starts at 288. The module runs from there 12 samples up to its event at 300,
    // then 84 more to 384.
    const std::vector<Span> expected = {{288, 0, 12}, {300, 12, 84}};
    EXPECT_EQ(module->spans, expected);
}

TEST(Scheduling, ModulesRunWithDenormalsFlushedAndTheCallersModeIsRestored)
{
    constexpr unsigned kFlushBits = 0x8040; // flush-to-zero and denormals-are-zero
    BuiltMaster built(documentWith(ModuleElement("Test Float 1x1", 10)));
    unsigned seen = 0;
    built.Test(10)->onProcess = [&seen](TestModule&, int32_t, int32_t) { seen = _mm_getcsr(); };

    const unsigned callers = _mm_getcsr();
    // The flush bits are cleared before processing, so the bits seen inside the module can only
    // come from the master.
    _mm_setcsr(callers & ~kFlushBits);
    built.Process(32, {}, {});
    const unsigned after = _mm_getcsr();
    // The test's own original mode is put back, so later tests run as they would without this one.
    _mm_setcsr(callers);

    EXPECT_EQ(seen & kFlushBits, kFlushBits);
    // After Process returns, the cleared bits are back, meaning the master restored the caller's
    // mode.
    EXPECT_EQ(after & kFlushBits, 0u);
}

TEST(Scheduling, AnEventLoopWithoutDelayEndsEachSliceAndGoesOnInTheNext)
{
    BuiltMaster built(documentWith(ModuleElement("Test Int Out", 10)), {.blockSize = 128});
    StoredTestModule* module = built.Test(10);
    ASSERT_NE(module, nullptr);
    // The first 128-sample pass moves the clock to 128, so an event at 130 falls inside the next
    // slice.
    built.Process(128, {}, {});
    loopRuns = 0;
    module->QueueEvent(callbackAt(130, runAgainAtTheSameSample));

    built.Process(128, {}, {});
    const int64_t inFirstSlice = loopRuns;
    // Within one slice the loop keeps running at sample 130 until the slice is ended. The next
    // pass then goes on with it.
    EXPECT_GT(inFirstSlice, 1000);
    built.Process(128, {}, {});
    EXPECT_GT(loopRuns, inFirstSlice);
    // Three slices of 128 still end at 384 despite the endless loop.
    EXPECT_EQ(built.Master().SampleClock(), 384);
    EXPECT_EQ(module->spans.back().count, 128); // the module still runs its slices whole
}

namespace
{
// A module class whose routine has a batch form; every run is recorded: the module, whether its
// routine ran in the batch form ('b'), alone ('m'), or its other routine ran ('o'), and the run's
// sample count.
struct BatchRun
{
    int module;
    char how;
    int32_t count;
    // The defaulted equality lets EXPECT_EQ compare expected and recorded runs field by field.
    bool operator==(const BatchRun&) const = default;
};
std::vector<BatchRun> batchRuns;
std::vector<int32_t> batchCalls; // the modules each call of the batch form ran

void PrintTo(const BatchRun& run, std::ostream* os)
{
    *os << "{" << run.module << " '" << run.how << "' " << run.count << "}";
}

class BatchedModule : public ug_base
{
public:
    explicit BatchedModule(int id = 0) : id_(id)
    {
        // Every instance starts on Main with sort order 0, so modules woken together share one
        // routine and one sort order and can form one batch.
        processRoutine = static_cast<ProcessRoutine>(&BatchedModule::Main);
        sortOrder = 0;
    }
    // Instances made this way get id 0.
    ug_base* CreateInstance() override { return new BatchedModule(); }
    BatchRoutine BatchFormOf(ProcessRoutine routine) const override
    {
        // Only Main has a batch form. A module on Other gets nullptr, so it always runs by itself.
        return routine == static_cast<ProcessRoutine>(&BatchedModule::Main) ? &RunMain : nullptr;
    }
    // Chosen by the module as it runs next, as a module that turns static does.
    ProcessRoutine next = nullptr;

private:
    void Main(int32_t /*position*/, int32_t count) { Record('m', count); }
    void Other(int32_t /*position*/, int32_t count) { Record('o', count); }
    static void RunMain(ug_base* const* modules, int32_t count, int32_t /*position*/, int32_t samples)
    {
        // One entry per call, giving how many modules that call ran. Every one of them records 'b'
        // with the call's sample count.
        batchCalls.push_back(count);
        for (int32_t i = 0; i < count; ++i)
            static_cast<BatchedModule*>(modules[i])->Record('b', samples);
    }
    void Record(char how, int32_t count)
    {
        batchRuns.push_back({id_, how, count});
        // A routine chosen through next takes effect only after the current run is recorded, so it
        // shows from the following slice on.
        if (next)
            processRoutine = std::exchange(next, nullptr);
    }

    int id_;

public:
    static ProcessRoutine OtherRoutine() { return static_cast<ProcessRoutine>(&BatchedModule::Other); }
    static ProcessRoutine MainRoutine() { return static_cast<ProcessRoutine>(&BatchedModule::Main); }
};
} // namespace

// A batch found in one slice is kept for the next while it holds; whatever changed since, each
// slice runs what a batch found afresh would: a member with an event runs alone up to it (also one
// queued slices before it falls due), a member asleep does not run, a member that chose another
// routine runs that one, and one woken or back on the batch's routine rejoins it.
TEST(Scheduling, AKeptBatchIsFoundAgainWhenAMemberGainsAnEventSleepsWakesOrChangesRoutine)
{
    FakeAudioMaster master;
    master.blockSize = 96;
    std::vector<std::unique_ptr<BatchedModule>> modules;
    for (int i = 0; i < 4; ++i)
    {
        modules.push_back(std::make_unique<BatchedModule>(i));
        modules.back()->audioMaster = &master;
        master.WakeModule(modules.back().get());
    }
    master.SortRunList();
    // Four woken modules of one routine and one sort order sort into a single batch of four.
    ASSERT_EQ(master.BatchEnd(0), 4u);
    BatchedModule& c = *modules[2];

    struct Step
    {
        const char* what;
        std::function<void()> before;
        std::vector<BatchRun> runs;
        std::vector<int32_t> calls; // the modules of each call of the batch form
    };
    const auto all = std::vector<BatchRun>{{0, 'b', 96}, {1, 'b', 96}, {2, 'b', 96}, {3, 'b', 96}};
    // Each step changes something, runs one slice, and lists the runs it expects. For example, c's
    // event at +40 splits c into runs of 40 and 56. Entries 0 and 1 still run as a batch of two,
    // and 3, after the split, runs Main by itself.
    const std::vector<Step> steps = {
        {"found", [] {}, all, {4}},
        {"kept", [] {}, all, {4}},
        {"a member's event inside the slice",
         [&] { c.QueueEvent(new TimedEvent(master.sampleClock + 40, event_kind::kNotification, 7, 0)); },
         {{0, 'b', 96}, {1, 'b', 96}, {2, 'm', 40}, {2, 'm', 56}, {3, 'm', 96}},
         {2}},
        {"found again once the event is past", [] {}, all, {4}},
        {"a member's event queued for the slice after",
         [&] { c.QueueEvent(new TimedEvent(master.sampleClock + 96 + 40, event_kind::kNotification, 7, 0)); },
         all,
         {4}},
        {"the member's event due, with nothing queued since",
         [] {},
         {{0, 'b', 96}, {1, 'b', 96}, {2, 'm', 40}, {2, 'm', 56}, {3, 'm', 96}},
         {2}},
        {"found again once that event is past", [] {}, all, {4}},
        {"a member choosing another routine as it runs",
         [&] { c.next = BatchedModule::OtherRoutine(); },
         all,
         {4}},
        {"the member on its new routine",
         [] {},
         {{0, 'b', 96}, {1, 'b', 96}, {2, 'o', 96}, {3, 'm', 96}},
         {2}},
        {"a member asleep",
         [&] { master.SleepModule(modules[1].get()); },
         {{0, 'b', 96}, {2, 'o', 96}, {3, 'm', 96}},
         {1}},
        {"the member woken, another back on the batch's routine as it runs",
         [&]
         {
             master.WakeModule(modules[1].get());
             c.next = BatchedModule::MainRoutine();
         },
         {{0, 'b', 96}, {1, 'b', 96}, {2, 'o', 96}, {3, 'm', 96}},
         {2}},
        {"all in one batch again", [] {}, all, {4}},
        {"a member asleep at the batch's end",
         [&] { master.SleepModule(modules[3].get()); },
         {{0, 'b', 96}, {1, 'b', 96}, {2, 'b', 96}},
         {3}},
    };
    for (const Step& step : steps)
    {
        step.before();
        batchRuns.clear();
        batchCalls.clear();
        // Each step runs exactly one 96-sample slice, so the steps see state carried over from the
        // slices before them.
        master.RunSlice(96);
        EXPECT_EQ(batchRuns, step.runs) << step.what;
        EXPECT_EQ(batchCalls, step.calls) << step.what;
        for (int i = 0; i < 4; ++i)
        {
            const BatchedModule& module = *modules[static_cast<size_t>(i)];
            // After each slice, every awake module must have reached the master's clock, so a
            // split run adds up to the whole slice. Sleeping modules are skipped.
            if (master.IsAwake(&module))
            {
                EXPECT_EQ(module.clock, master.sampleClock) << step.what << ", module " << i;
            }
        }
    }
}

// Leads of one group far enough apart keep their batches in one slot: each pass still runs every
// member of both batches, each batch found afresh where the other replaced it.
TEST(Scheduling, BatchesOfALargeGroupSharingAKeptSlotRunWhatAPassFindingThemAfreshRuns)
{
    FakeAudioMaster master;
    master.blockSize = 96;
    constexpr int kModules = 18;
    std::vector<std::unique_ptr<BatchedModule>> modules;
    for (int i = 0; i < kModules; ++i)
    {
        modules.push_back(std::make_unique<BatchedModule>(i));
        modules.back()->audioMaster = &master;
        master.WakeModule(modules.back().get());
    }
    master.SortRunList();
    // All 18 modules start in one batch.
    ASSERT_EQ(master.BatchEnd(0), static_cast<size_t>(kModules));
    // Entry 15 runs another routine: two batches of one routine, led by entries 0 and 16.
    modules[15]->next = BatchedModule::OtherRoutine();
    // In this slice module 15 still runs Main and switches to Other as it runs. From the next
    // slice the group splits into entries 0 to 14 and 16 to 17.
    master.RunSlice(96);
    std::vector<BatchRun> expected;
    for (int i = 0; i < kModules; ++i)
        expected.push_back({i, i == 15 ? 'o' : 'b', 96});
    // Three passes make the batches get kept and reused, not only found once. Every pass must run
    // all 18 modules exactly once.
    for (int pass = 0; pass < 3; ++pass)
    {
        batchRuns.clear();
        master.RunSlice(96);
        EXPECT_EQ(batchRuns, expected) << "pass " << pass;
    }
}
