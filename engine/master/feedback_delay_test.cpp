/*
 * Checks that a feedback-delay pair either vanishes when it closes no loop, or stays and delays
 * control values, audio samples and stream-state changes by exactly one internal block. When it
 * vanishes, its source is wired straight to its targets, or the targets get defaults if there is
 * no source. Most tests build a patch from a PatchDocument string through BuiltMaster. They drive
 * it with run in host blocks of chosen sizes, then read what the TestModule inputs recorded.
 * PairWithListener builds a pair outside any patch, so its receiving half can be started, fed
 * events or cloned directly. One test checks that plain modules refuse pin values shorter than
 * their datatype.
 */
#include "engine/master/feedback_delay.h"

#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/test_module.h"
#include "engine/events/samp_block.h"
#include "engine/master/engine_module_types.h"
#include "engine/master/testing/built_master.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Runs `frames` samples in host blocks whose sizes repeat `sizes`.
void run(BuiltMaster& built, int64_t frames, const std::vector<int32_t>& sizes)
{
    // Index into `sizes`, taken modulo its length so the pattern repeats; `sizes` must not be
    // empty. With 1024 frames and {37, 91, 5}, the blocks run 37, 91, 5, 37, … and the last block
    // is clipped to what is left.
    size_t next = 0;
    while (frames > 0)
    {
        // The min keeps the final block from running past `frames`, so the clock ends exactly at
        // the requested sample.
        const int32_t count = static_cast<int32_t>(std::min<int64_t>(frames, sizes[next++ % sizes.size()]));
        built.Process(count, {}, {});
        frames -= count;
    }
}

// The clocks at which a module's input took a value or state.
std::vector<int64_t> changeTimes(const TestModule& module)
{
    std::vector<int64_t> times;
    // Times come out in the order the module recorded them, so tests can compare whole sequences.
    for (const auto& change : module.inputChanges)
        times.push_back(change.time);
    return times;
}

// An audio loop through a feedback delay, R -> Y -> X -> S ~> R: X is module 10, Y module 11, the
// pair module 20.
std::string audioLoopDocument()
{
    // Each line runs from a module's pin to another module's pin. The only way from module 11 back
    // to module 10 passes through the pair, so the pair really closes a loop and is kept.
    return PatchDocument(ModuleElement("Test Audio 1x1", 10) + ModuleElement("Test Audio 1x1", 11) +
                             ModuleElement("Feedback Delay", 20),
                         LineElement(10, 1, 20, 0) + LineElement(20, 1, 11, 0) + LineElement(11, 1, 10, 0));
}

// A feedback-delay pair made by `create` in a container of its own, the sending half's output
// feeding a listener of `datatype`.
struct PairWithListener
{
    // Order matters here. The audio master is set before `create`, and the sending half is in the
    // container before CreateHelperModules, which makes the partner that `receiving` reads back.
    // `create` must return a FeedbackDelayHalf, or the dynamic_cast yields null.
    PairWithListener(ug_base* (*create)(), int8_t datatype)
    {
        container.audioMaster = &master;
        sending = create();
        container.AddModule(sending);
        sending->AttachHelperModule(&container);
        sending->CreateHelperModules();
        receiving = dynamic_cast<FeedbackDelayHalf*>(sending)->partner;
        listener = new TestModule({{u"In", DIR_IN, datatype}});
        container.AddModule(listener);
        listener->AttachHelperModule(&container);
        // Without a partner no line is made, and the tests' ASSERT on `receiving` stops them
        // before anything is dispatched. The line is drawn from the sending half's output, yet
        // ControlPairsStartFromTheirDatatypesZero expects it to land on the receiving half.
        if (receiving)
            ug_base::ConnectPlugs(sending, sending->plugs[1], listener->plugs[0]);
    }

    FakeAudioMaster master;
    ug_container container;
    ug_base* sending = nullptr;
    ug_base* receiving = nullptr;
    TestModule* listener = nullptr;
};
} // namespace

// Source 10 reaches target 11 only through the pair, with no path back, so building the patch
// removes the pair.
TEST(FeedbackDelay, APairThatClosesNoLoopIsGoneAndItsSourceFeedsItsTarget)
{
    BuiltMaster built(PatchDocument(ModuleElement("Test Float 1x1", 10) +
                                        ModuleElement("TS Feedback Delay - Float", 20) +
                                        ModuleElement("Test Float 1x1", 11),
                                    LineElement(10, 1, 20, 0) + LineElement(20, 1, 11, 0)));
    EXPECT_EQ(built.Module(20), nullptr) << "the sending half is deleted and unregistered";
    ug_base* source = built.Module(10);
    ug_base* target = built.Module(11);
    // Both ends are checked, because a one-sided rewiring would leave the target listening to
    // nothing.
    ASSERT_EQ(source->plugs[1]->connections.size(), 1u);
    EXPECT_EQ(source->plugs[1]->connections.front(), target->plugs[0]);
    ASSERT_EQ(target->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(target->plugs[0]->connections.front(), source->plugs[1]);
    // Both halves are checked, not just module 20: a leftover receiving half would still delay the
    // signal.
    for (ug_base* module : built.Master().TopContainer()->Modules())
        EXPECT_EQ(dynamic_cast<FeedbackDelayHalf*>(module), nullptr) << "no half remains in the container";
}

TEST(FeedbackDelay, APairWithoutASourceLeavesItsTargetsTheirDefaults)
{
    // Both an audio pair and a float pair with no line into them, each feeding one test module.
    BuiltMaster built(PatchDocument(
        ModuleElement("Feedback Delay", 20) + ModuleElement("Test Audio 1x1", 11) +
            ModuleElement("TS Feedback Delay - Float", 21) + ModuleElement("Test Float 1x1", 12),
        LineElement(20, 1, 11, 0) + LineElement(21, 1, 12, 0)));
    EXPECT_EQ(built.Module(20), nullptr);
    EXPECT_EQ(built.Module(21), nullptr);
    for (ug_base* target : {built.Module(11), built.Module(12)})
    {
        UPlug* input = target->plugs[0];
        ASSERT_EQ(input->connections.size(), 1u) << target->handle;
        // The single connection belongs to a module flagged kDefaultSetter, so the target reads a
        // default rather than a removed half.
        EXPECT_NE(input->connections.front()->owner->flags & module_flags::kDefaultSetter, 0)
            << target->handle;
    }
    // The audio target still gets a sample block, so processing it below has storage to read.
    EXPECT_NE(built.Module(11)->plugs[0]->SampleBlock(), nullptr);
    run(built, 256, {128});
}

// Module 10 feeds 11, 11 feeds the pair, and the pair feeds back into 10, so the pair stays.
TEST(FeedbackDelay, AControlLoopDeliversEachValueOneInternalBlockLater)
{
    // A -> B -> delay -> A, block size 128.
    MasterSettings settings;
    settings.blockSize = 128;
    BuiltMaster built(
        PatchDocument(ModuleElement("Test Float 1x1", 10) + ModuleElement("Test Float 1x1", 11) +
                          ModuleElement("TS Feedback Delay - Float", 20),
                      LineElement(10, 1, 11, 0) + LineElement(11, 1, 20, 0) + LineElement(20, 1, 10, 0)),
        settings);
    ASSERT_NE(built.Module(20), nullptr) << "a pair in a loop stays";
    StoredTestModule* a = built.Test(10);
    StoredTestModule* b = built.Test(11);

    // Running to clock 1000 first puts the send in the middle of the run rather than at the start.
    run(built, 1000, {100});
    const float value = 0.75f;
    // Sent by B at clock 1000, the value must reach A at 1000 + 128 = 1128, one internal block
    // later, whatever the host blocks of 100.
    b->plugs[1]->SendValue(1000, sizeof value, &value);
    run(built, 300, {100});

    // The start's zero at 0, then the value one block after it was sent.
    EXPECT_EQ(changeTimes(*a), (std::vector<int64_t>{0, 1128}));
    // A's stored input holds the delayed value once it has arrived.
    EXPECT_EQ(*static_cast<const float*>(a->plugs[0]->valuePointer), 0.75f);
}

TEST(FeedbackDelay, DelayTimeOutReadsTheBlockInALoopAndZeroWhenBypassed)
{
    MasterSettings settings;
    settings.blockSize = 128;
    // In a loop: X -> delay -> X; the delay time goes to a float listener.
    BuiltMaster looped(
        PatchDocument(ModuleElement("Test Audio 1x1", 10) + ModuleElement("Feedback Delay", 20) +
                          ModuleElement("Test Float 1x1", 30),
                      LineElement(10, 1, 20, 0) + LineElement(20, 1, 10, 0) + LineElement(20, 2, 30, 0)),
        settings);
    run(looped, 256, {128});
    // In the loop, the delay-time output reports a value derived from the 128-sample block.
    EXPECT_FLOAT_EQ(*static_cast<const float*>(looped.Test(30)->plugs[0]->valuePointer), 2.6666667f);

    BuiltMaster bypassed(
        PatchDocument(ModuleElement("Test Audio 1x1", 10) + ModuleElement("Feedback Delay", 20) +
                          ModuleElement("Test Audio 1x1", 11) + ModuleElement("Test Float 1x1", 30),
                      LineElement(10, 1, 20, 0) + LineElement(20, 1, 11, 0) + LineElement(20, 2, 30, 0)),
        settings);
    run(bypassed, 256, {128});
    // With no path back from 11 to 10 the pair is removed, and its delay-time listener is left at
    // zero.
    EXPECT_EQ(bypassed.Module(20), nullptr);
    EXPECT_EQ(*static_cast<const float*>(bypassed.Test(30)->plugs[0]->valuePointer), 0.0f);
}

TEST(FeedbackDelay, AnAudioLoopIsExactlyOneBlockLateWhateverTheHostBlocks)
{
    // X writes the sample clock, Y records what it reads from the pair. The
    // pair copies exactly its span, so a split block never lets a sample through early.
    for (const std::vector<int32_t>& hostBlocks :
         {std::vector<int32_t>{128}, std::vector<int32_t>{100}, std::vector<int32_t>{37, 91, 5}})
    {
        MasterSettings settings;
        settings.blockSize = 128;
        // Each host-block pattern gets a fresh master, so clocks and the `heard` map start at
        // zero.
        BuiltMaster built(audioLoopDocument(), settings);
        StoredTestModule* x = built.Test(10);
        StoredTestModule* y = built.Test(11);
        std::map<int64_t, float> heard;
        x->onProcess = [](TestModule& module, int32_t position, int32_t count)
        {
            UPlug* out = module.plugs[1];
            // The output is switched to streaming once, on the first call, and stays that way.
            if (out->streamState != stream_state::kStreaming)
                out->SendStreamState(module.clock, stream_state::kStreaming);
            // Like an adder, it writes up to three samples past its span (the block's spare room).
            for (int32_t i = 0; i < count + 3; ++i)
                out->SampleBlock()->samples[position + i] = static_cast<float>(module.clock + i);
        };
        y->onProcess = [&heard](TestModule& module, int32_t position, int32_t count)
        {
            for (int32_t i = 0; i < count; ++i)
                heard[module.clock + i] = module.plugs[0]->SampleBlock()->samples[position + i];
        };
        run(built, 1024, hostBlocks);

        int mismatches = 0;
        // Samples before 128 are not checked: in that first block Y hears the pair's starting
        // content, not anything X wrote. From then on, sample t must carry X's clock t - 128.
        for (int64_t t = 128; t < 1024; ++t)
        {
            // The counter rises on every mismatch, but only the first four are reported, so one
            // broken run does not flood the log.
            if (heard.at(t) != static_cast<float>(t - 128) && ++mismatches < 5)
                ADD_FAILURE() << "sample " << t << " heard " << heard.at(t) << " with host blocks of "
                              << hostBlocks[0];
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(FeedbackDelay, StreamChangesReachTheLoopOneBlockLater)
{
    // X stops streaming at 500 (holding a value) and streams again at 800.
    MasterSettings settings;
    settings.blockSize = 128;
    BuiltMaster built(audioLoopDocument(), settings);
    StoredTestModule* x = built.Test(10);
    StoredTestModule* y = built.Test(11);
    // X streams from clock 0, holds 0.5 from 500, and streams again from 800; each change should
    // reach Y 128 samples later.
    x->onProcess = [](TestModule& module, int32_t position, int32_t count)
    {
        UPlug* out = module.plugs[1];
        for (int32_t i = 0; i < count; ++i)
        {
            const int64_t t = module.clock + i;
            if (t == 0 || t == 800)
                out->SendStreamState(t, stream_state::kStreaming);
            else if (t == 500)
                out->SendStreamState(t, stream_state::kSingleValue);
            // During the held stretch the block carries the held value; elsewhere it carries the
            // clock.
            out->SampleBlock()->samples[position + i] = t >= 500 && t < 800 ? 0.5f : static_cast<float>(t);
        }
    };
    run(built, 1200, {100});

    std::vector<std::pair<int64_t, int32_t>> changes; // (time, state) of Y's input after the start
    for (const auto& change : y->inputChanges)
    {
        // Time 0 is skipped because it is the start state Y receives, not one passed through the
        // pair. The streaming state X sends at 0 arrives at 128.
        if (change.time > 0)
            changes.emplace_back(change.time, change.state);
    }
    const std::vector<std::pair<int64_t, int32_t>> expected = {
        {128, stream_state::kStreaming}, {628, stream_state::kSingleValue}, {928, stream_state::kStreaming}};
    EXPECT_EQ(changes, expected);
}

TEST(FeedbackDelay, ControlPairsStartFromTheirDatatypesZero)
{
    struct Case
    {
        int8_t datatype;
        ug_base* (*create)();
        int32_t zeroBytes; // -1: nothing is sent (MIDI)
    };
    // Expected first-event sizes: 0 bytes for text and blob (an empty value), 8 for double and
    // int64, 1 for bool, 4 for float and int, and no event at all for MIDI.
    const Case cases[] = {
        {DT_TEXT, &CreateFeedbackDelay<DT_TEXT>, 0},     {DT_BLOB, &CreateFeedbackDelay<DT_BLOB>, 0},
        {DT_DOUBLE, &CreateFeedbackDelay<DT_DOUBLE>, 8}, {DT_INT64, &CreateFeedbackDelay<DT_INT64>, 8},
        {DT_BOOL, &CreateFeedbackDelay<DT_BOOL>, 1},     {DT_FLOAT, &CreateFeedbackDelay<DT_FLOAT>, 4},
        {DT_INT, &CreateFeedbackDelay<DT_INT>, 4},       {DT_MIDI, &CreateFeedbackDelay<DT_MIDI>, -1}};
    for (const Case& c : cases)
    {
        PairWithListener pair(c.create, c.datatype);
        ASSERT_NE(pair.receiving, nullptr) << static_cast<int>(c.datatype);
        ASSERT_EQ(pair.listener->plugs[0]->connections.front()->owner, pair.receiving)
            << "connections land on the receiving half";

        // Starting the receiving half sends the listener its datatype's zero. That is what the
        // loop hears during its first block, before anything has come round.
        pair.receiving->Start();
        const TimedEvent* first = pair.listener->EarliestEvent();
        if (c.zeroBytes < 0)
        {
            EXPECT_EQ(first, nullptr) << "MIDI starts from nothing";
            continue;
        }
        ASSERT_NE(first, nullptr) << static_cast<int>(c.datatype);
        EXPECT_EQ(first->size, c.zeroBytes) << "datatype " << static_cast<int>(c.datatype);
    }
}

// A 4-byte payload sent to a double pair is dropped, while the full 8 bytes is passed on.
TEST(FeedbackDelay, AValueShorterThanItsDatatypeIsRefused)
{
    PairWithListener pair(&CreateFeedbackDelay<DT_DOUBLE>, DT_DOUBLE);
    ASSERT_NE(pair.receiving, nullptr);

    const float shortValue = 1.0f;
    std::unique_ptr<TimedEvent> tooShort(
        TimedEvent::WithPayload(10, event_kind::kPinValue, 0, &shortValue, 4));
    pair.receiving->DispatchEvent(tooShort.get());
    EXPECT_FALSE(pair.listener->HasQueuedEvents());

    const double value = 2.5;
    std::unique_ptr<TimedEvent> whole(TimedEvent::WithPayload(10, event_kind::kPinValue, 0, &value, 8));
    pair.receiving->DispatchEvent(whole.get());
    ASSERT_TRUE(pair.listener->HasQueuedEvents());
    EXPECT_EQ(pair.listener->EarliestEvent()->size, 8);
}

TEST(FeedbackDelay, ModulesRefuseValuesShorterThanTheirPinsDatatype)
{
    FakeAudioMaster master;
    // Three inputs of different widths, each given a nonzero value so an overwrite would show.
    TestModule module(
        {{u"Flag", DIR_IN, DT_BOOL}, {u"Choice", DIR_IN, DT_ENUM}, {u"Number", DIR_IN, DT_DOUBLE}});
    module.audioMaster = &master;
    module.CreatePlugsFromDescription();
    module.CreateAllPlugStorage();
    *static_cast<uint8_t*>(module.plugs[0]->valuePointer) = 1;
    *static_cast<int16_t*>(module.plugs[1]->valuePointer) = 7;
    *static_cast<double*>(module.plugs[2]->valuePointer) = 1.5;

    const int32_t zero = 0;
    // Each pin gets a payload too short for its type: 0 bytes for the 1-byte bool, 1 byte for the
    // 2-byte enum, and 4 for the 8-byte double.
    for (int32_t pin = 0; pin < 3; ++pin)
    {
        // Shorter than the datatype: one byte short for enum and double, nothing for bool.
        const int32_t size = pin == 0 ? 0 : (pin == 1 ? 1 : 4);
        std::unique_ptr<TimedEvent> event(
            TimedEvent::WithPayload(0, event_kind::kPinValue, pin, &zero, size));
        module.ApplyPinValueEvent(event.get());
    }
    // All three values are unchanged, so every short payload was refused rather than partly
    // copied.
    EXPECT_EQ(*static_cast<uint8_t*>(module.plugs[0]->valuePointer), 1);
    EXPECT_EQ(*static_cast<int16_t*>(module.plugs[1]->valuePointer), 7);
    EXPECT_EQ(*static_cast<double*>(module.plugs[2]->valuePointer), 1.5);
}

TEST(FeedbackDelay, EachVoicesClonesOfAPairArePartners)
{
    // Cloning a pair for two voices: each clone's partner is the other half's clone of its own
    // voice, never the prototype or another voice's clone.
    struct Case
    {
        int8_t datatype;
        ug_base* (*create)();
    };
    // Both the volts pair and a float pair are checked, since they are made by different create
    // functions.
    for (const Case& c :
         {Case{DT_VOLTS, &CreateFeedbackDelayVolts}, Case{DT_FLOAT, &CreateFeedbackDelay<DT_FLOAT>}})
    {
        PairWithListener pair(c.create, c.datatype);
        ASSERT_NE(pair.receiving, nullptr);
        std::vector<ug_base*> made;
        for (int voice = 0; voice < 2; ++voice)
        {
            // A new map for each voice: both halves of one voice are cloned into the same map, and
            // each clone must end up partnered with the other rather than with a clone from the
            // previous voice.
            std::map<ug_base*, ug_base*> clones;
            ug_base* sendingClone = pair.sending->CloneIntoMap(&pair.master, clones);
            ug_base* receivingClone = pair.receiving->CloneIntoMap(&pair.master, clones);
            EXPECT_EQ(dynamic_cast<FeedbackDelayHalf*>(sendingClone)->partner, receivingClone)
                << "datatype " << static_cast<int>(c.datatype) << " voice " << voice;
            EXPECT_EQ(dynamic_cast<FeedbackDelayHalf*>(receivingClone)->partner, sendingClone);
            made.push_back(sendingClone);
            made.push_back(receivingClone);
        }
        // Cloning must not rewire the prototypes themselves.
        EXPECT_EQ(dynamic_cast<FeedbackDelayHalf*>(pair.sending)->partner, pair.receiving)
            << "prototypes stay paired";
        // The clones join the container alongside the prototypes.
        for (ug_base* clone : made)
            pair.container.AddModule(clone);
    }
}
