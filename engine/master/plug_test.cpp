/*
 * Exercises UPlug storage, value conversion, default values, event sending and connection
 * handling, using modules built inside a ug_container driven by a fake audio master and shell. The
 * fixture adds TestModules from pin descriptions, creates their plugs and storage, and connects
 * them through ug_base::ConnectPlugs or by writing both connection lists directly. Checks read
 * plug storage and sample blocks, or the timed events queued on a receiving module, either walked
 * with EarliestEvent/LaterEvent or taken and freed with Drain. Defaults for inputs go through the
 * container's DefaultSetter module, whose outputs become the inputs' sources.
 */
#include "engine/core/plug.h"

#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/core/testing/test_module.h"
#include "engine/events/samp_block.h"
#include "engine/util/conversions.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class PlugTest : public ::testing::Test
{
protected:
    // The container's audio master is set first, so every module added later belongs to a
    // container that already reports to the fake master.
    PlugTest() { container.audioMaster = &master; }

    // A module in the container with the given pins, each with storage.
    TestModule* AddModule(std::vector<TestPin> pins)
    {
        auto* module = new TestModule(std::move(pins));
        container.AddModule(module);
        // The audio master is set before plugs and storage are created, because audio storage
        // takes its length from the master's blockSize, as StorageFollowsDatatypeAndDirection
        // checks.
        module->audioMaster = &master;
        module->CreatePlugsFromDescription();
        module->CreateAllPlugStorage();
        return module;
    }

    // A container output X with its proxy P inside, and an input outside that X feeds.
    struct Boundary
    {
        UPlug* x;
        UPlug* p;
        UPlug* outer;
    };
    Boundary AddBoundaryFeedingOutside()
    {
        UPlug* p = AddModule({{u"P", DIR_IN, DT_FLOAT}})->plugs[0];
        TestModule* box = AddModule({{u"X", DIR_OUT, DT_FLOAT}});
        UPlug* outer = AddModule({{u"in", DIR_IN, DT_FLOAT}})->plugs[0];
        UPlug* x = box->plugs[0];
        // X and P point at each other as proxies. Only X gets a real connection, to the outside
        // input, so each test decides what feeds P from inside.
        x->proxy = p;
        p->proxy = x;
        ug_base::ConnectPlugs(box, x, outer);
        return {x, p, outer};
    }

    // Takes every event queued on `module`, as (kind, size) pairs.
    static std::vector<std::pair<int32_t, int32_t>> Drain(ug_base& module)
    {
        std::vector<std::pair<int32_t, int32_t>> taken;
        // The clock is set far beyond every timestamp these tests send (at most 10), so
        // TakeDueEvent hands over the whole queue. Each taken event is deleted here, since the
        // caller now holds it.
        module.clock = 1'000'000;
        while (TimedEvent* e = module.TakeDueEvent())
        {
            taken.emplace_back(e->kind, e->size);
            delete e;
        }
        return taken;
    }

    // Members are initialised in declaration order, so the shell must stay declared before the
    // master that takes its address.
    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    ug_container container;
};

TEST_F(PlugTest, StorageFollowsDatatypeAndDirection)
{
    struct Case
    {
        int8_t datatype;
        int8_t direction;
        bool hasValue;
        bool owned;
    };
    // Each row gives a datatype, a direction, whether the plug gets a value pointer, and whether
    // it owns that storage. Int, float and bool outputs get a value without owning it. Volts
    // inputs also get one without owning it, and MIDI inputs get none.
    const Case cases[] = {
        {DT_VOLTS, DIR_OUT, true, true},  {DT_VOLTS, DIR_IN, true, false},
        {DT_ENUM, DIR_IN, true, false},   {DT_BOOL, DIR_OUT, true, false},
        {DT_FLOAT, DIR_IN, true, false},  {DT_INT, DIR_OUT, true, false},
        {DT_TEXT, DIR_IN, true, true},    {DT_DOUBLE, DIR_OUT, true, true},
        {DT_BLOB, DIR_IN, true, true},    {DT_MIDI, DIR_OUT, true, true},
        {DT_MIDI, DIR_IN, false, false},  {DT_INT64, DIR_OUT, false, false},
        {DT_CLASS, DIR_IN, false, false}, {DT_TEXT_UTF8, DIR_OUT, false, false},
    };
    for (const Case& c : cases)
    {
        TestModule* m = AddModule({{u"p", c.direction, c.datatype}});
        UPlug* plug = m->plugs[0];
        SCOPED_TRACE(testing::Message()
                     << "datatype " << int(c.datatype) << " direction " << int(c.direction));
        EXPECT_EQ(plug->valuePointer != nullptr, c.hasValue);
        EXPECT_EQ((plug->flags & plug_flags::kOwnsStorage) != 0, c.owned);
    }

    TestModule* m =
        AddModule({{u"midi", DIR_OUT, DT_MIDI}, {u"audio", DIR_OUT, DT_VOLTS}, {u"in", DIR_IN, DT_VOLTS}});
    // A MIDI output with no connections holds a null plug pointer. Once it is connected, it holds
    // the output plug itself (see DisconnectRemovesOneLinkBothWays).
    EXPECT_EQ(*static_cast<UPlug**>(m->plugs[0]->valuePointer), nullptr);
    ASSERT_NE(m->plugs[1]->SampleBlock(), nullptr);
    EXPECT_EQ(m->plugs[1]->SampleBlock()->Count(), master.blockSize);
    // An audio input gets a block only by sharing its source's block when connected, as
    // ConnectingFollowsRedirectsAndTakesTheCurrentValue checks.
    EXPECT_EQ(m->plugs[2]->SampleBlock(), nullptr); // until connected
}

TEST_F(PlugTest, SetValueFromTextByDatatype)
{
    TestModule* m = AddModule({{u"enum", DIR_OUT, DT_ENUM},
                               {u"text", DIR_OUT, DT_TEXT},
                               {u"double", DIR_OUT, DT_DOUBLE},
                               {u"bool", DIR_OUT, DT_BOOL},
                               {u"float", DIR_OUT, DT_FLOAT},
                               {u"int", DIR_OUT, DT_INT},
                               {u"volts", DIR_OUT, DT_VOLTS}});
    m->plugs[0]->SetValueFromText("300");
    // The text arrives as UTF-8 and is stored as a UTF-16 string, as the expected value below
    // shows.
    m->plugs[1]->SetValueFromText("h\xC3\xA9llo");
    m->plugs[2]->SetValueFromText("0.25");
    // The bool plug reads "2" and stores 1 in a one-byte value.
    m->plugs[3]->SetValueFromText("2");
    m->plugs[4]->SetValueFromText("1.5");
    m->plugs[5]->SetValueFromText("-7");
    // For volts, "5" fills every sample with 0.5, one tenth of the volts given.
    m->plugs[6]->SetValueFromText("5");

    EXPECT_EQ(*static_cast<int16_t*>(m->plugs[0]->valuePointer), 300);
    EXPECT_EQ(*static_cast<std::u16string*>(m->plugs[1]->valuePointer), u"h\u00e9llo");
    EXPECT_EQ(*static_cast<double*>(m->plugs[2]->valuePointer), 0.25);
    EXPECT_EQ(*static_cast<uint8_t*>(m->plugs[3]->valuePointer), 1);
    EXPECT_EQ(*static_cast<float*>(m->plugs[4]->valuePointer), 1.5f);
    EXPECT_EQ(*static_cast<int32_t*>(m->plugs[5]->valuePointer), -7);
    const USampBlock* block = m->plugs[6]->SampleBlock();
    for (int32_t i = 0; i < block->Count(); ++i)
        ASSERT_EQ(block->samples[i], 0.5f);
}

TEST_F(PlugTest, CopyValueFromSpreadsTheFirstAudioSample)
{
    TestModule* a = AddModule({{u"v", DIR_OUT, DT_VOLTS}, {u"t", DIR_OUT, DT_TEXT}});
    TestModule* b = AddModule({{u"v", DIR_OUT, DT_VOLTS}, {u"t", DIR_OUT, DT_TEXT}});
    // Only sample 0 of the source counts: 0.75 is spread across the whole destination block, and
    // the 0.1 in sample 1 is ignored.
    a->plugs[0]->SampleBlock()->samples[0] = 0.75f;
    a->plugs[0]->SampleBlock()->samples[1] = 0.1f;
    *static_cast<std::u16string*>(a->plugs[1]->valuePointer) = u"copied";

    b->plugs[0]->CopyValueFrom(*a->plugs[0]);
    b->plugs[1]->CopyValueFrom(*a->plugs[1]);

    const USampBlock* block = b->plugs[0]->SampleBlock();
    for (int32_t i = 0; i < block->Count(); ++i)
        ASSERT_EQ(block->samples[i], 0.75f);
    EXPECT_EQ(*static_cast<std::u16string*>(b->plugs[1]->valuePointer), u"copied");
}

TEST_F(PlugTest, VoltsInputDefaultGivesATenthOfTheVoltsInEverySample)
{
    TestModule* m = AddModule({{u"in", DIR_IN, DT_VOLTS}});
    // A default on an audio input connects it to an output of the container's default setter. That
    // output carries the value, and its kValueChanged flag marks it for sending.
    m->plugs[0]->ApplyDefaultText("5");

    ASSERT_EQ(m->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(m->plugs[0]->connections[0]->owner, container.DefaultSetter());
    const USampBlock* block = m->plugs[0]->SampleBlock();
    ASSERT_NE(block, nullptr);
    for (int32_t i = 0; i < block->Count(); ++i)
        ASSERT_EQ(block->samples[i], 0.5f);
    EXPECT_TRUE(m->plugs[0]->connections[0]->flags & plug_flags::kValueChanged);
}

TEST_F(PlugTest, DefaultSetterSharesOutputsOnlyForEqualAudioDefaults)
{
    struct Input
    {
        int8_t datatype;
        const char* text;
    };
    struct Case
    {
        std::vector<Input> inputs;
        std::vector<int> sourceOf; // which setter output feeds each input, in order of creation
    };
    // Rows list the inputs in creation order and the setter output each one ends up on. In the
    // second row, 5 gets output 0, 3 gets output 1, and the later 5 reuses output 0. Equal int
    // defaults still get separate outputs.
    const Case cases[] = {
        {{{DT_VOLTS, "5"}, {DT_VOLTS, "5"}}, {0, 0}},
        {{{DT_VOLTS, "5"}, {DT_VOLTS, "3"}, {DT_VOLTS, "5"}}, {0, 1, 0}},
        {{{DT_INT, "5"}, {DT_INT, "5"}}, {0, 1}},
    };
    for (const Case& c : cases)
    {
        // Each case builds its own master and container, so its setter's outputs are numbered from
        // 0.
        FakeAudioMaster m;
        ug_container box;
        box.audioMaster = &m;
        std::vector<UPlug*> inputs;
        for (const Input& in : c.inputs)
        {
            auto* module = new TestModule({{u"in", DIR_IN, in.datatype}});
            box.AddModule(module);
            module->audioMaster = &m;
            module->CreatePlugsFromDescription();
            module->CreateAllPlugStorage();
            module->plugs[0]->ApplyDefaultText(in.text);
            inputs.push_back(module->plugs[0]);
        }
        const ug_base* setter = box.DefaultSetter();
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            ASSERT_EQ(inputs[i]->connections.size(), 1u);
            EXPECT_EQ(inputs[i]->connections[0], setter->plugs[static_cast<size_t>(c.sourceOf[i])])
                << "input " << i;
        }
    }
}

TEST_F(PlugTest, DefaultTextGoesToAnOutputItselfAndSkipsMidiAndHostConnectPlugs)
{
    TestModule* m = AddModule({{u"out", DIR_OUT, DT_INT},
                               {u"midi", DIR_IN, DT_MIDI},
                               {u"host", DIR_IN, DT_FLOAT, u"", PF_HOST_CONNECT}});
    // A default on an output is written into the output's own storage and flagged as changed, with
    // no setter involved.
    m->plugs[0]->ApplyDefaultText("12");
    m->plugs[1]->ApplyDefaultText("1");
    m->plugs[2]->ApplyDefaultText("1");

    EXPECT_EQ(*static_cast<int32_t*>(m->plugs[0]->valuePointer), 12);
    EXPECT_TRUE(m->plugs[0]->flags & plug_flags::kValueChanged);
    // The MIDI input and the PF_HOST_CONNECT input both ignore a default and stay unconnected.
    EXPECT_TRUE(m->plugs[1]->connections.empty());
    EXPECT_TRUE(m->plugs[2]->connections.empty());
}

TEST_F(PlugTest, DefaultTextFollowsTheSourceOfAConnectedInput)
{
    TestModule* source = AddModule({{u"out", DIR_OUT, DT_FLOAT}});
    TestModule* sink = AddModule({{u"in", DIR_IN, DT_FLOAT}});
    ug_base::ConnectPlugs(source, source->plugs[0], sink->plugs[0]);

    // When the input already has a source, the default is written into that source output, and no
    // setter link is added beside it.
    sink->plugs[0]->ApplyDefaultText("2.5");

    EXPECT_EQ(*static_cast<float*>(source->plugs[0]->valuePointer), 2.5f);
    EXPECT_EQ(sink->plugs[0]->connections.size(), 1u);
}

// Each send is drained before the next, so the receiving list's replacement rule does not hide a
// second event.
TEST_F(PlugTest, SendStreamStateSendsOnlyChangesAndNewSingleValues)
{
    struct Send
    {
        int64_t time;
        int32_t state;
    };
    struct Case
    {
        std::vector<Send> sends;
        std::vector<int32_t> kinds;
        int8_t finalState;
        int64_t lastSingleValueTime;
    };
    // never is the lastSingleValueTime expected when no single value has been sent.
    const int64_t never = std::numeric_limits<int64_t>::max();
    // Rows show that a repeated streaming state (2) sends nothing. A single value (1) sends
    // kNotStreaming and leaves streamState 0, and it is sent again only at a new time or after
    // streaming. State 0 sends kNotStreaming only after streaming, and alone it sends nothing. In
    // the first row, a streaming send at time 0 leaves lastSingleValueTime at 0.
    const Case cases[] = {
        {{{0, 2}, {10, 2}}, {event_kind::kStreaming}, 2, 0},
        {{{5, 1}, {5, 1}}, {event_kind::kNotStreaming}, 0, 5},
        {{{5, 1}, {6, 1}}, {event_kind::kNotStreaming, event_kind::kNotStreaming}, 0, 6},
        {{{5, 2}, {5, 1}}, {event_kind::kStreaming, event_kind::kNotStreaming}, 0, 5},
        {{{0, 2}, {10, 0}}, {event_kind::kStreaming, event_kind::kNotStreaming}, 0, 0},
        {{{3, 0}}, {}, 0, never},
    };
    for (const Case& c : cases)
    {
        TestModule* from = AddModule({{u"out", DIR_OUT, DT_VOLTS}});
        TestModule* to = AddModule({{u"in", DIR_IN, DT_VOLTS}});
        ug_base::ConnectPlugs(from, from->plugs[0], to->plugs[0]);
        std::vector<int32_t> kinds;
        for (const Send& s : c.sends)
        {
            from->plugs[0]->SendStreamState(s.time, s.state);
            for (const auto& [kind, size] : Drain(*to))
                kinds.push_back(kind);
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(from->plugs[0]->streamState, c.finalState);
        EXPECT_EQ(from->plugs[0]->lastSingleValueTime, c.lastSingleValueTime);
    }
}

TEST_F(PlugTest, SuspendedReceiverOfStreamStatesKeepsOnlyTheNewest)
{
    TestModule* from = AddModule({{u"out", DIR_OUT, DT_VOLTS}});
    TestModule* to = AddModule({{u"in", DIR_IN, DT_VOLTS}});
    ug_base::ConnectPlugs(from, from->plugs[0], to->plugs[0]);
    // The suspended receiver is never drained here, so all five sends target one queue.
    to->flags |= module_flags::kSuspended;

    std::vector<int64_t> sent;
    for (int64_t block = 0; block < 5; ++block)
    {
        master.blockStartClock = block * master.blockSize;
        sent.push_back(master.blockStartClock);
        // Each send is timed at its block start, with states alternating 1, 2, 1, 2, 1 from block
        // 0.
        from->plugs[0]->SendStreamState(master.blockStartClock, block % 2 ? 2 : 1);
    }

    // Each send first drops what lies before the latest event at or before the block start.
    std::vector<int64_t> kept;
    for (const TimedEvent* e = to->EarliestEvent(); e; e = to->LaterEvent(e))
        kept.push_back(e->timestamp);
    // At the last send the block starts at 4·blockSize. The latest queued event at or before that
    // is sent[3], so sent[0] to sent[2] are dropped and sent[4] joins.
    EXPECT_EQ(kept, (std::vector<int64_t>{sent[3], sent[4]}));
}

TEST_F(PlugTest, SendPlugValueWidthsByDatatype)
{
    struct Case
    {
        int8_t datatype;
        const char* value;
        std::vector<uint8_t> bytes;
    };
    // The enum and bool values go out as four bytes each, int and float as four, and double as
    // eight. Text goes as two bytes per character with no terminator. The blob and volts rows
    // expect events with no payload.
    const Case cases[] = {
        {DT_ENUM, "300", {0x2C, 0x01, 0, 0}},
        {DT_BOOL, "1", {1, 0, 0, 0}},
        {DT_INT, "-2", {0xFE, 0xFF, 0xFF, 0xFF}},
        {DT_FLOAT, "1", {0, 0, 0x80, 0x3F}},
        {DT_DOUBLE, "2", {0, 0, 0, 0, 0, 0, 0, 0x40}},
        {DT_TEXT, "ab", {'a', 0, 'b', 0}},
        {DT_BLOB, "", {}},
        {DT_VOLTS, "5", {}},
    };
    for (const Case& c : cases)
    {
        TestModule* from = AddModule({{u"out", DIR_OUT, c.datatype}});
        TestModule* to = AddModule({{u"in", DIR_IN, c.datatype}});
        ug_base::ConnectPlugs(from, from->plugs[0], to->plugs[0]);
        from->plugs[0]->SetValueFromText(c.value);

        // The value leaves as a kPinValue event on the receiver, carrying the given timestamp 7.
        ug_base::SendPlugValue(from, 7, from->plugs[0]);

        const TimedEvent* e = to->EarliestEvent();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, event_kind::kPinValue);
        EXPECT_EQ(e->timestamp, 7);
        ASSERT_EQ(static_cast<size_t>(e->size), c.bytes.size()) << "datatype " << int(c.datatype);
        const auto* data = static_cast<const uint8_t*>(e->Data());
        EXPECT_EQ(std::vector<uint8_t>(data, data + e->size), c.bytes) << "datatype " << int(c.datatype);
    }
}

// A line reaches an input that follows lines as one ramp event from its first sample, and every
// other input as the value on the line's last sample.
TEST_F(PlugTest, SendRampGivesFollowersTheLineAndOthersItsEnd)
{
    TestModule* from = AddModule({{u"out", DIR_OUT, DT_FLOAT}});
    TestModule* follower = AddModule({{u"in", DIR_IN, DT_FLOAT}});
    TestModule* other = AddModule({{u"in", DIR_IN, DT_FLOAT}});
    follower->plugs[0]->flags |= plug_flags::kFollowsRamps;
    for (TestModule* to : {follower, other})
        ug_base::ConnectPlugs(from, from->plugs[0], to->plugs[0]);

    from->plugs[0]->SendRamp(100, 0.5f, 32);

    const struct
    {
        TestModule* module;
        int64_t timestamp;
        int32_t kind;
    } expected[] = {{follower, 100, event_kind::kPinRamp}, {other, 131, event_kind::kPinValue}};
    for (const auto& e : expected)
    {
        const TimedEvent* event = e.module->EarliestEvent();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->timestamp, e.timestamp);
        EXPECT_EQ(event->kind, e.kind);
        float value = 0.0f;
        std::memcpy(&value, event->Data(), sizeof value);
        EXPECT_EQ(value, 0.5f);
        EXPECT_EQ(e.module->LaterEvent(event), nullptr);
    }
    EXPECT_EQ(follower->EarliestEvent()->size, 32); // the line's samples
}

TEST_F(PlugTest, SendValueToVoiceReachesOnlyThatVoice)
{
    TestModule* from = AddModule({{u"out", DIR_OUT, DT_FLOAT}});
    TestModule* voice1 = AddModule({{u"in", DIR_IN, DT_FLOAT}});
    TestModule* voice2 = AddModule({{u"in", DIR_IN, DT_FLOAT}});
    TestModule* shared = AddModule({{u"in", DIR_IN, DT_FLOAT}});
    voice1->flags |= module_flags::kPolyphonic;
    voice1->voice = 1;
    voice2->flags |= module_flags::kPolyphonic;
    voice2->voice = 2;
    shared->voice = 1;
    for (TestModule* to : {voice1, voice2, shared})
    {
        // Links are written into both lists directly rather than through ConnectPlugs.
        from->plugs[0]->connections.push_back(to->plugs[0]);
        to->plugs[0]->connections.push_back(from->plugs[0]);
    }

    const float value = 1.0f;
    // Voice 2 at time 0. Of the three receivers, only the polyphonic module whose voice is 2 gets
    // an event.
    from->plugs[0]->SendValueToVoice(0, 2, sizeof value, &value);

    EXPECT_FALSE(voice1->HasQueuedEvents());
    EXPECT_TRUE(voice2->HasQueuedEvents());
    EXPECT_FALSE(shared->HasQueuedEvents());
}

TEST_F(PlugTest, DisconnectRemovesOneLinkBothWays)
{
    TestModule* from = AddModule({{u"out", DIR_OUT, DT_MIDI}});
    TestModule* a = AddModule({{u"in", DIR_IN, DT_MIDI}});
    TestModule* b = AddModule({{u"in", DIR_IN, DT_MIDI}});
    ug_base::ConnectPlugs(from, from->plugs[0], a->plugs[0]);
    ug_base::ConnectPlugs(from, from->plugs[0], b->plugs[0]);
    // MIDI is sent through the output plug itself.
    EXPECT_EQ(*static_cast<UPlug**>(from->plugs[0]->valuePointer), from->plugs[0]);

    // Disconnecting one input removes the link from both lists and leaves the output's other link
    // in place.
    from->plugs[0]->Disconnect(a->plugs[0]);
    EXPECT_EQ(from->plugs[0]->connections.ToVector(), std::vector<UPlug*>{b->plugs[0]});
    EXPECT_TRUE(a->plugs[0]->connections.empty());

    // DisconnectAll also clears the link on each former partner's side.
    from->plugs[0]->DisconnectAll();
    EXPECT_TRUE(from->plugs[0]->connections.empty());
    EXPECT_TRUE(b->plugs[0]->connections.empty());
}

TEST_F(PlugTest, BypassProxyConnectsBothSidesDirectly)
{
    TestModule* inner = AddModule({{u"out", DIR_OUT, DT_FLOAT}});
    const Boundary b = AddBoundaryFeedingOutside();
    ug_base::ConnectPlugs(inner, inner->plugs[0], b.p);

    // Before the bypass, inner feeds P and X feeds outer. Afterwards inner feeds outer directly,
    // neither proxy keeps a link, and P redirects to outer, so later connections to P reach outer.
    b.x->BypassProxy();

    EXPECT_EQ(inner->plugs[0]->connections.ToVector(), std::vector<UPlug*>{b.outer});
    EXPECT_EQ(b.outer->connections.ToVector(), std::vector<UPlug*>{inner->plugs[0]});
    EXPECT_TRUE(b.x->connections.empty());
    EXPECT_TRUE(b.p->connections.empty());
    EXPECT_EQ(b.p->redirect, b.outer);
}

// A malformed document joins a container's output to its own proxy inside: the bypass ends, and
// what the boundary fed only from itself stays unfed.
TEST_F(PlugTest, BypassProxyOfABoundaryJoinedToItselfEnds)
{
    const Boundary b = AddBoundaryFeedingOutside();
    // The box owns X, so X becomes the source feeding its own proxy P from inside.
    ug_base::ConnectPlugs(b.x->owner, b.x, b.p);

    b.x->BypassProxy();

    EXPECT_TRUE(b.x->connections.empty());
    EXPECT_TRUE(b.p->connections.empty());
    EXPECT_TRUE(b.outer->connections.empty());
}

// An integer never feeds a list choice, whatever converters the process has registered (other
// cases of this program register one from integer to float).
TEST_F(PlugTest, ConnectingRefusesMismatchedDatatypesAndSecondSources)
{
    // No converter from blobs exists; one from integers is among the engine's test types, which
    // tests run earlier in the program may have registered.
    TestModule* a = AddModule({{u"blob", DIR_OUT, DT_BLOB}, {u"float", DIR_OUT, DT_FLOAT}});
    TestModule* b = AddModule({{u"float", DIR_OUT, DT_FLOAT}});
    TestModule* sink = AddModule({{u"in", DIR_IN, DT_FLOAT}, {u"choice", DIR_IN, DT_ENUM}});

    ug_base::ConnectPlugs(a, a->plugs[0], sink->plugs[1]);
    EXPECT_TRUE(sink->plugs[1]->connections.empty());
    EXPECT_TRUE(a->plugs[0]->connections.empty());

    ug_base::ConnectPlugs(a, a->plugs[1], sink->plugs[0]);
    // The input already has a source, so this second source is refused and the first link stays
    // the only one.
    ug_base::ConnectPlugs(b, b->plugs[0], sink->plugs[0]);
    EXPECT_EQ(sink->plugs[0]->connections.ToVector(), std::vector<UPlug*>{a->plugs[1]});
}

TEST_F(PlugTest, ConnectingFollowsRedirectsAndTakesTheCurrentValue)
{
    TestModule* from = AddModule({{u"out", DIR_OUT, DT_INT}, {u"audio", DIR_OUT, DT_VOLTS}});
    TestModule* to =
        AddModule({{u"in", DIR_IN, DT_INT}, {u"stand-in", DIR_IN, DT_INT}, {u"audio", DIR_IN, DT_VOLTS}});
    // Connections made to plugs[0] land on plugs[1] instead.
    to->plugs[0]->redirect = to->plugs[1];
    from->plugs[0]->SetValueFromText("42");

    ug_base::ConnectPlugs(from, from->plugs[0], to->plugs[0]);
    ug_base::ConnectPlugs(from, from->plugs[1], to->plugs[2]);

    EXPECT_TRUE(to->plugs[0]->connections.empty());
    EXPECT_EQ(to->plugs[1]->connections.ToVector(), std::vector<UPlug*>{from->plugs[0]});
    // Connecting copies the output's current value (42, set before the link) into the input's
    // storage.
    EXPECT_EQ(*static_cast<int32_t*>(to->plugs[1]->valuePointer), 42);
    // The audio input shares the output's block itself, not a copy of its samples.
    EXPECT_EQ(to->plugs[2]->SampleBlock(), from->plugs[1]->SampleBlock());
}

TEST_F(PlugTest, CurrentSampleReadsAtTheOwnersBlockPosition)
{
    TestModule* m = AddModule({{u"out", DIR_OUT, DT_VOLTS}});
    m->plugs[0]->SampleBlock()->samples[10] = 0.3f;
    master.blockStartClock = 960;
    m->clock = 970;
    // The sample index is the owner's clock minus the master's block start: 970 − 960 = 10.
    EXPECT_EQ(m->plugs[0]->CurrentSample(), 0.3f);
}

// A module whose clock has fallen out of its master's block (a malformed document) reads the
// block's nearest sample, never memory beside it.
TEST_F(PlugTest, CurrentSampleOfAClockOutsideTheBlockReadsItsNearestEnd)
{
    TestModule* m = AddModule({{u"out", DIR_OUT, DT_VOLTS}});
    USampBlock& block = *m->plugs[0]->SampleBlock();
    block.samples[0] = 0.25f;
    block.samples[block.Count() - 1] = 0.75f;
    master.blockStartClock = 960;
    // The index here is −Count, which reads sample 0. The index 3·Count used next reads sample
    // Count − 1.
    m->clock = 960 - block.Count();
    EXPECT_EQ(m->plugs[0]->CurrentSample(), 0.25f);
    m->clock = 960 + 3 * block.Count();
    EXPECT_EQ(m->plugs[0]->CurrentSample(), 0.75f);
}
} // namespace
