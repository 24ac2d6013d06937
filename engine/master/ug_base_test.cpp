/*
 * Checks how ug_base builds plugs from documents and registry records, queues and dispatches timed
 * events, sleeps and wakes, handles notifications and messages, applies defaults, starts, stops
 * and clones. The fixture wires one ug_container and the modules it adds to a FakeAudioMaster
 * whose block size is 64. AddModule and AddStartedModule give a test a module that is registered
 * and, in the second case, has plugs, storage and a start. Each test then queues events or
 * messages and calls master.RunSlice, which processes the given number of samples. Afterwards it
 * inspects what the TestModule recorded: spans, input changes, dispatched kinds and notifications.
 */
#include "engine/core/ug_base.h"

#include "engine/automation/ug_midi_device.h"
#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/core/testing/test_module.h"
#include "engine/events/samp_block.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/packed_xml.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"
#include "registry/module_info.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class UgBaseTest : public ::testing::Test
{
protected:
    UgBaseTest()
    {
        // 64 is the value Start copies into a module's blockCount, and the size of the slices that
        // most tests run.
        master.blockSize = 64;
        container.audioMaster = &master;
    }

    // The master pointer is set only after the container has taken the module, so that
    // SetupFromXml, Start and event queuing find it.
    TestModule* AddModule(std::vector<TestPin> pins)
    {
        auto* module = new TestModule(std::move(pins));
        container.AddModule(module);
        module->audioMaster = &master;
        return module;
    }

    // A module with its plugs and their storage, started and awake.
    TestModule* AddStartedModule(std::vector<TestPin> pins)
    {
        TestModule* module = AddModule(std::move(pins));
        // Plugs must exist before their storage is created, and both must exist before Start,
        // which hands buffers to members and may queue the start event.
        module->CreatePlugsFromDescription();
        module->CreateAllPlugStorage();
        module->Start();
        return module;
    }

    // ASSERT_NE in a void helper returns from this helper only, so the calling test goes on after
    // a parse failure; the streamed xml names the bad document.
    static void SetUp(ug_base& module, ITsAudioMaster& master, const char* xml)
    {
        TiXmlDocument document;
        document.Parse(xml);
        ASSERT_NE(document.RootElement(), nullptr) << xml;
        const PackedXml packed(document);
        module.SetupFromXml(&master, *packed.RootElement());
    }

    // Precondition: the plug's value storage holds a float; reading any other datatype through
    // this is undefined.
    static float FloatValue(const UPlug* plug) { return *static_cast<const float*>(plug->valuePointer); }

    FakeShellDsp shell;
    // Declared after shell, and members are built in declaration order, so the master receives a
    // constructed shell.
    FakeAudioMaster master{&shell};
    ug_container container;
};

// A module type described by the registry, not by its own pin list.
std::unique_ptr<Module_Info> describedType(const char* id, const std::vector<StaticPinRecord>& pins)
{
    // The result is attached to a module through a raw moduleInfo pointer, so the returned owner
    // must outlive every use of that module.
    auto info = std::make_unique<Module_Info>(u"");
    const StaticModuleRecord record{id, 0, 0, nullptr, 0, pins.data(), static_cast<int32_t>(pins.size())};
    info->ReadStaticRecord(record);
    return info;
}

TEST_F(UgBaseTest, PlugWithDirectionOnAContainerBecomesAnAudioOutputAtTheNextIndex)
{
    TestModule* box = AddModule({{u"a", DIR_IN, DT_FLOAT}, {u"b", DIR_OUT, DT_FLOAT}});
    SetUp(*box, master,
          R"(<Module Id="12" Type="Container"><Plugs>
               <Plug Direction="1" Datatype="5"/>
               <Plug Direction="0" Datatype="6" Default="2"/>
             </Plugs></Module>)");

    EXPECT_EQ(master.FindByHandle(12), box);
    EXPECT_EQ(box->handle, 12);
    // Two plugs come from the TestModule's own pins and two from the document, so the document's
    // first plug lands at index 2.
    ASSERT_EQ(box->plugs.size(), 4u);
    const UPlug* audio = box->plugs[2];
    EXPECT_EQ(audio->index, 2);
    EXPECT_EQ(audio->direction, DIR_OUT);
    // Direction 1 with Datatype 5 gives an audio output (DT_VOLTS) on a container, with storage
    // for a sample block.
    EXPECT_EQ(audio->datatype, DT_VOLTS);
    EXPECT_EQ(audio->pinId, 0);
    EXPECT_NE(audio->SampleBlock(), nullptr);

    // A defined input with a default is fed by the container's default setter.
    const UPlug* input = box->plugs[3];
    ASSERT_EQ(input->connections.size(), 1u);
    EXPECT_EQ(input->connections[0]->owner, container.DefaultSetter());
    EXPECT_EQ(FloatValue(input->connections[0]), 2.0f);
}

TEST_F(UgBaseTest, AutoCopyPlugsAndDocumentIndicesOutsideThePlugListAreSkipped)
{
    const std::vector<StaticPinRecord> pins = {
        {u"Out", DIR_OUT, DT_FLOAT, u"", u"", 0, nullptr},
        {u"Spare", DIR_IN, DT_FLOAT, u"", u"", PF_AUTO_DUPLICATE, nullptr},
    };
    auto type = describedType("Spares", pins);
    TestModule* m = AddModule({});
    m->moduleInfo = type.get();

    SetUp(*m, master,
          R"(<Module Id="3"><Plugs>
               <Plug AutoCopy="1" Id="5" Idx="1" Default="3"/>
               <Plug AutoCopy="1" Id="-1"/>
               <Plug AutoCopy="9"/>
               <Plug Idx="40" Default="1"/>
               <Plug Idx="-2" Default="1"/>
             </Plugs></Module>)");

    // Of the five document plugs, only the first adds a plug: the AutoCopy entry with Id -1, the
    // one with AutoCopy 9, and the defaults at indices 40 and -2 all leave the list at three.
    ASSERT_EQ(m->plugs.size(), 3u);
    EXPECT_EQ(m->plugs[0]->pinId, 0);
    // The copy of the auto-duplicate pin takes the document's Id 5 and sits at index 1, where its
    // default of 3 is connected.
    EXPECT_EQ(m->plugs[1]->pinId, 5);
    EXPECT_EQ(m->plugs[1]->direction, DIR_IN);
    EXPECT_EQ(m->plugs[2]->pinId, 2);
    ASSERT_EQ(m->plugs[1]->connections.size(), 1u);
    EXPECT_EQ(FloatValue(m->plugs[1]->connections[0]), 3.0f);
    EXPECT_TRUE(m->plugs[2]->connections.empty());
}

TEST_F(UgBaseTest, TiedPlugsBecomeEachOthersProxyOnlyWhenTheyExist)
{
    TestModule* inside = AddModule({{u"in", DIR_IN, DT_FLOAT}});
    inside->CreatePlugsFromDescription();
    // The handle lets FindByHandle resolve TiedTo="7" while io is being set up.
    master.RegisterHandle(inside, 7);

    TestModule* io = AddModule({});
    io->flags |= module_flags::kTiedPlugs;
    SetUp(*io, master,
          R"(<Module Id="8"><Plugs>
               <Plug Direction="1" Datatype="6" TiedTo="7" TiedToPinIdx="0"/>
               <Plug Direction="1" Datatype="6" TiedTo="7" TiedToPinIdx="3"/>
               <Plug Direction="1" Datatype="6" TiedTo="99" TiedToPinIdx="0"/>
             </Plugs></Module>)");

    ASSERT_EQ(io->plugs.size(), 3u);
    EXPECT_EQ(io->plugs[0]->proxy, inside->plugs[0]);
    EXPECT_EQ(inside->plugs[0]->proxy, io->plugs[0]);
    // Pin index 3 does not exist on a module that has one plug, and handle 99 is never registered,
    // so neither tie gets a proxy.
    EXPECT_EQ(io->plugs[1]->proxy, nullptr);
    EXPECT_EQ(io->plugs[2]->proxy, nullptr);
}

TEST_F(UgBaseTest, PinValuesAreAppliedAtTheirExactSample)
{
    TestModule* m = AddStartedModule({{u"In", DIR_IN, DT_FLOAT}});
    std::vector<float> seen;
    // Runs once per span, so seen records the value in force at the start of each span.
    m->onProcess = [&](TestModule& self, int32_t, int32_t) { seen.push_back(FloatValue(self.plugs[0])); };
    const float one = 1.0f, two = 2.0f;
    ug_base::QueuePinEvent(m, 10, 0, DT_FLOAT, &one, 4);
    ug_base::QueuePinEvent(m, 30, 0, DT_FLOAT, &two, 4);

    master.RunSlice(64);

    // Events at 10 and 30 split the 64-sample block into spans of 10, 20 and 34 samples: 0 to 10,
    // 10 to 30, and 30 to 64.
    ASSERT_EQ(m->spans.size(), 3u);
    EXPECT_EQ(m->spans[0].count, 10);
    EXPECT_EQ(m->spans[1].position, 10);
    EXPECT_EQ(m->spans[1].count, 20);
    EXPECT_EQ(m->spans[2].position, 30);
    EXPECT_EQ(m->spans[2].count, 34);
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 1.0f, 2.0f}));
    ASSERT_EQ(m->inputChanges.size(), 2u);
    EXPECT_EQ(m->inputChanges[0].time, 10);
    EXPECT_EQ(m->inputChanges[0].state, stream_state::kSingleValue);
    EXPECT_EQ(m->plugs[0]->streamState, stream_state::kStatic);
    EXPECT_EQ(m->clock, 64);
    // The Start in AddStartedModule queued a start event at time 0, which is dispatched before
    // either pin value.
    EXPECT_EQ(m->dispatchedKinds.front(), event_kind::kStart);
}

TEST_F(UgBaseTest, TwoValuesAtOneSampleLeaveTheLater)
{
    TestModule* m = AddStartedModule({{u"In", DIR_IN, DT_FLOAT}});
    const float first = 1.0f, second = 2.0f;
    ug_base::QueuePinEvent(m, 10, 0, DT_FLOAT, &first, 4);
    ug_base::QueuePinEvent(m, 10, 0, DT_FLOAT, &second, 4);

    master.RunSlice(64);

    // Both values fall on sample 10, so the block splits only once and only the second value is
    // left on the plug.
    EXPECT_EQ(m->inputChanges.size(), 1u);
    EXPECT_EQ(FloatValue(m->plugs[0]), 2.0f);
}

TEST_F(UgBaseTest, EventsAtASampleSeeEveryPinValueDueThere)
{
    TestModule* m = AddStartedModule({{u"In", DIR_IN, DT_FLOAT}});
    float seenByCallback = -1.0f;
    // Static so that the captureless callback, which has no access to locals, can write through
    // it.
    static float* seen;
    seen = &seenByCallback;
    m->QueueCallbackEvent(10, [](ug_base* module, const TimedEvent*)
                          { *seen = *static_cast<float*>(module->plugs[0]->valuePointer); });
    const float value = 4.0f;
    ug_base::QueuePinEvent(m, 10, 0, DT_FLOAT, &value, 4);

    master.RunSlice(64);

    // The callback was queued before the pin value at the same sample, yet it reads 4: pin values
    // due at a sample are applied before other events there run.
    EXPECT_EQ(seenByCallback, 4.0f);
}

TEST_F(UgBaseTest, SuspendedModuleKeepsOnlyTheNewestValuePerPlug)
{
    TestModule* m = AddStartedModule({{u"A", DIR_IN, DT_FLOAT}, {u"B", DIR_IN, DT_FLOAT}});
    master.RunSlice(64);
    m->flags |= module_flags::kSuspended;
    // Suspended with this routine, the module falls asleep during the next slice, which the assert
    // checks.
    m->processRoutine = &ug_base::SleepWhenIdle;
    master.RunSlice(64);
    ASSERT_TRUE(m->sleeping);
    const int wakes = master.wakeCalls;

    for (int block = 2; block < 10; ++block)
    {
        // Each pass moves the block start forward by 64 samples, so the plug-0 value is queued at
        // the start of block 2, 3 and so on up to 9.
        master.blockStartClock = block * 64;
        const float value = static_cast<float>(block);
        ug_base::QueuePinEvent(m, master.blockStartClock, 0, DT_FLOAT, &value, 4);
        ug_base::QueuePinEvent(m, master.blockStartClock + 5, 1, DT_FLOAT, &value, 4);
    }

    // Queuing to a suspended, sleeping module does not wake it.
    EXPECT_EQ(master.wakeCalls, wakes);
    int perPlug[2] = {};
    // Walks the queue in time order from the earliest event.
    for (const TimedEvent* e = m->EarliestEvent(); e; e = m->LaterEvent(e))
        ++perPlug[e->pinIndex];
    // Per plug: the last value before the current block and the one in it.
    EXPECT_EQ(perPlug[0], 2);
    EXPECT_EQ(perPlug[1], 2);
}

TEST_F(UgBaseTest, StreamStateEventsSetThePlugStateAroundTheCall)
{
    TestModule* m = AddStartedModule({{u"In", DIR_IN, DT_VOLTS}});
    int8_t stateDuringCall = -1;
    m->QueueEvent(new TimedEvent(3, event_kind::kStreaming, 0));
    m->QueueEvent(new TimedEvent(5, event_kind::kNotStreaming, 0));
    m->QueueEvent(new TimedEvent(6, 77, 0));                    // unknown kind: dropped
    m->QueueEvent(new TimedEvent(7, event_kind::kPinValue, 9)); // no such plug: dropped
    m->onProcess = [&](TestModule& self, int32_t position, int32_t)
    {
        if (position == 3)
            stateDuringCall = self.plugs[0]->streamState;
    };

    master.RunSlice(64);

    EXPECT_EQ(stateDuringCall, stream_state::kStreaming);
    ASSERT_EQ(m->inputChanges.size(), 2u);
    EXPECT_EQ(m->inputChanges[0].state, stream_state::kStreaming);
    EXPECT_EQ(m->inputChanges[1].state, stream_state::kSingleValue);
    // After the slice the plug has fallen back to static, even though kSingleValue was the state
    // reported at sample 5.
    EXPECT_EQ(m->plugs[0]->streamState, stream_state::kStatic);
}

TEST_F(UgBaseTest, NotificationToASleepingModuleArrivesAtTheSliceEndOnItAndEachClone)
{
    TestModule* m = AddStartedModule({{u"In", DIR_IN, DT_FLOAT}});
    // The clone is added to the same container and started separately, so the test can check that
    // a message sent to m also reaches the clone.
    ug_base* clone = m->Clone();
    container.AddModule(clone);
    clone->Start();
    for (ug_base* module : {static_cast<ug_base*>(m), clone})
        module->processRoutine = &ug_base::SleepWhenIdle;
    master.RunSlice(32);
    ASSERT_TRUE(m->sleeping);
    ASSERT_TRUE(clone->sleeping);

    lock_free_fifo queue(64);
    const int32_t payload[] = {3, 9};
    // Eight bytes, the two int32 values, become readable once Send is called; the stream is told
    // to read exactly that many.
    queue.Write(sizeof payload, payload);
    queue.Send();
    my_msg_que_input_stream stream(queue, sizeof payload);
    m->ReceiveMessage(que_msg_id::noti, stream);

    EXPECT_TRUE(master.IsAwake(m));
    EXPECT_TRUE(master.IsAwake(clone));
    for (ug_base* module : {static_cast<ug_base*>(m), clone})
    {
        const TimedEvent* e = module->EarliestEvent();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, event_kind::kNotification);
        // The notification is timed at the end of the current sub-block rather than at once, and
        // it is delivered during the next slice.
        EXPECT_EQ(e->timestamp, master.SubBlockEnd());
    }
    master.RunSlice(32);
    using Notes = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(m->notifications, (Notes{{3, 9}}));
    EXPECT_EQ(static_cast<TestModule*>(clone)->notifications, (Notes{{3, 9}}));
}

TEST_F(UgBaseTest, MessageToASuspendedSleepingModuleDoesNotWakeIt)
{
    TestModule* m = AddStartedModule({});
    m->processRoutine = &ug_base::SleepWhenIdle;
    master.RunSlice(32);
    m->flags |= module_flags::kSuspended;
    const int wakes = master.wakeCalls;

    lock_free_fifo queue(64);
    my_msg_que_input_stream stream(queue, 0);
    // An empty setp message; the module stays asleep and the wake counter does not change.
    m->ReceiveMessage(que_msg_id::setp, stream);

    EXPECT_EQ(master.wakeCalls, wakes);
    EXPECT_TRUE(m->sleeping);
}

TEST_F(UgBaseTest, NotificationCodeOneSendsChangedOutputs)
{
    TestModule* from = AddStartedModule({{u"Out", DIR_OUT, DT_INT}, {u"Audio", DIR_OUT, DT_VOLTS}});
    TestModule* to = AddStartedModule({{u"In", DIR_IN, DT_INT}, {u"Audio", DIR_IN, DT_VOLTS}});
    ug_base::ConnectPlugs(from, from->plugs[0], to->plugs[0]);
    ug_base::ConnectPlugs(from, from->plugs[1], to->plugs[1]);
    from->plugs[0]->ApplyDefaultText("6");
    from->plugs[1]->flags |= plug_flags::kValueChanged;
    // A code-1 notification at sample 4, which should send every output marked as changed.
    from->QueueEvent(new TimedEvent(4, event_kind::kNotification, 1, 0));

    master.RunSlice(64);

    EXPECT_EQ(*static_cast<int32_t*>(to->plugs[0]->valuePointer), 6);
    ASSERT_EQ(to->inputChanges.size(), 2u);
    EXPECT_EQ(to->inputChanges[0].time, 4);
    // Sending clears the changed mark on both outputs, so the next code-1 notification sends
    // nothing.
    EXPECT_FALSE(from->plugs[0]->flags & plug_flags::kValueChanged);
    EXPECT_FALSE(from->plugs[1]->flags & plug_flags::kValueChanged);
}

// Before the first block a module whose Start queued the code-1 notification notes whether an output
// is still marked changed: what is marked then is sent all the same, a notification finding nothing
// marked is answered once without a walk, and a restart forgets the note.
TEST_F(UgBaseTest, NotedOutputsLeaveTheCodeOneNotificationSendingWhatIsMarked)
{
    TestModule* from = AddStartedModule({{u"Out", DIR_OUT, DT_INT}});
    TestModule* to = AddStartedModule({{u"In", DIR_IN, DT_INT}});
    ug_base::ConnectPlugs(from, from->plugs[0], to->plugs[0]);
    const auto received = [&] { return *static_cast<int32_t*>(to->plugs[0]->valuePointer); };
    const auto notifyAndRun = [&]
    {
        // Timed at the master's current clock, so the notification falls inside the slice that
        // runs next.
        from->QueueEvent(new TimedEvent(master.sampleClock, event_kind::kNotification, 1, 0));
        master.RunSlice(64);
    };

    from->plugs[0]->ApplyDefaultText("6");
    from->NoteWhetherOutputsChanged();
    notifyAndRun();
    EXPECT_EQ(received(), 6);
    ASSERT_EQ(to->inputChanges.size(), 1u);

    // Nothing marked when noted: that notification sends nothing, the next one what is marked by then.
    from->NoteWhetherOutputsChanged();
    // Only the one change from the first round has arrived; nothing new was sent.
    notifyAndRun();
    EXPECT_EQ(to->inputChanges.size(), 1u);
    from->plugs[0]->ApplyDefaultText("7");
    notifyAndRun();
    EXPECT_EQ(received(), 7);
    ASSERT_EQ(to->inputChanges.size(), 2u);

    from->NoteWhetherOutputsChanged();
    // A restart drops the note, so the value marked afterwards is sent by the next notification.
    from->Start();
    from->plugs[0]->ApplyDefaultText("8");
    notifyAndRun();
    EXPECT_EQ(received(), 8);
    EXPECT_EQ(to->inputChanges.size(), 3u);
}

TEST_F(UgBaseTest, DescriptionDefaultsSkipConnectedRedirectedAndMidiInputs)
{
    const std::vector<StaticPinRecord> pins = {
        {u"Volts", DIR_IN, DT_VOLTS, u"5", u"", 0, nullptr},
        {u"Float", DIR_IN, DT_FLOAT, u"2.5", u"", 0, nullptr},
        {u"MIDI", DIR_IN, DT_MIDI, u"0", u"", 0, nullptr},
        {u"Connected", DIR_IN, DT_FLOAT, u"7", u"", 0, nullptr},
        {u"Redirected", DIR_IN, DT_FLOAT, u"8", u"", 0, nullptr},
        {u"Out", DIR_OUT, DT_FLOAT, u"9", u"", 0, nullptr},
    };
    auto type = describedType("Defaults", pins);
    TestModule* m = AddModule({});
    m->moduleInfo = type.get();
    m->CreatePlugsFromDescription();
    m->CreateAllPlugStorage();
    TestModule* source = AddStartedModule({{u"Out", DIR_OUT, DT_FLOAT}, {u"Stand-in", DIR_IN, DT_FLOAT}});
    // The source is connected to plug 3, and plug 4 is redirected to the source's input, so
    // neither of these may take a default.
    ug_base::ConnectPlugs(source, source->plugs[0], m->plugs[3]);
    m->plugs[4]->redirect = source->plugs[1];

    m->ApplyDescriptionDefaults();

    const ug_base* setter = container.DefaultSetter();
    ASSERT_EQ(m->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(m->plugs[0]->connections[0]->owner, setter);
    // The volts default text "5" is stored as sample value 0.5.
    EXPECT_EQ(m->plugs[0]->SampleBlock()->samples[0], 0.5f);
    ASSERT_EQ(m->plugs[1]->connections.size(), 1u);
    EXPECT_EQ(FloatValue(m->plugs[1]->connections[0]), 2.5f);
    EXPECT_TRUE(m->plugs[2]->connections.empty());
    EXPECT_EQ(m->plugs[3]->connections.ToVector(), std::vector<UPlug*>{source->plugs[0]});
    EXPECT_TRUE(m->plugs[4]->connections.empty());
    EXPECT_TRUE(source->plugs[1]->connections.empty());
    // One setter plug is used for each defaulted input: the volts one and the float one.
    EXPECT_EQ(setter->plugs.size(), 2u);
    EXPECT_EQ(FloatValue(m->plugs[5]), 0.0f); // outputs are not touched
}

TEST_F(UgBaseTest, ModuleTitleNamesTheTypeOrTheClass)
{
    auto type = describedType("Name", {});
    TestModule* described = AddModule({});
    described->moduleInfo = type.get();
    described->handle = 12;
    ug_midi_device device;
    device.handle = 4;

    // Passing true appends the handle in brackets, e.g. "Name[12]".
    EXPECT_EQ(described->ModuleTitle(true), u"Name[12]");
    EXPECT_EQ(described->ModuleTitle(false), u"Name");
    // The device has no type set here, so its title is its class name.
    EXPECT_EQ(device.ModuleTitle(false), u"ug_midi_device");
    EXPECT_EQ(device.ModuleTitle(true), u"ug_midi_device[4]");
}

TEST_F(UgBaseTest, MessageBoxGoesToTheControllerQueueWhenItFits)
{
    auto type = describedType("Wave Player", {});
    TestModule* m = AddModule({});
    m->moduleInfo = type.get();
    lock_free_fifo queue(1024);
    shell.guiQueue = &queue;

    m->PostGuiMessageBox(u"no file", 42);

    my_msg_que_input_stream stream(queue);
    int32_t handle = 0, id = 0, size = 0, value = 0;
    stream >> handle >> id >> size;
    const std::u16string text = stream.ReadWideText();
    stream >> value;
    EXPECT_EQ(handle, -4);
    EXPECT_EQ(id, que_msg_id::mbox);
    EXPECT_EQ(text, u"Wave Player : no file");
    // "Wave Player : no file" has 21 UTF-16 characters, so the size is 2 × 21 + 8 = 50.
    EXPECT_EQ(size, static_cast<int32_t>(2 * text.size() + 8));
    EXPECT_EQ(value, 42);
    // The reads above took every byte written, showing that exactly one message was posted.
    EXPECT_TRUE(queue.IsEmpty());

    // Forty bytes cannot hold a message whose size field alone is 50, so nothing is written and
    // Send finds an empty queue.
    lock_free_fifo tiny(40);
    shell.guiQueue = &tiny;
    m->PostGuiMessageBox(u"no file", 42);
    tiny.Send();
    EXPECT_TRUE(tiny.IsEmpty());
}

// A module that drops the start event as the base does, or, with `actsOnStart`, one whose class says
// it acts on it.
class BufferModule : public ug_base
{
public:
    explicit BufferModule(bool actsOnStart = false) : actsOnStart_(actsOnStart) {}
    ug_base* CreateInstance() override { return new BufferModule(actsOnStart_); }
    // The member pointers are passed with the pin descriptions; Start points them at the buffers
    // behind each pin.
    void DescribePins(PinDescriptionList& pins) override
    {
        AddPinDescription(pins, nullptr, u"In", DIR_IN, DT_VOLTS, u"0", u"", 0, u"", &in);
        AddPinDescription(pins, nullptr, u"Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &out);
    }
    // Decides whether Start queues the start event for this module.
    bool ActsOnStartEvent() const override { return actsOnStart_; }
    float* in = nullptr;
    float* out = nullptr;

private:
    bool actsOnStart_;
};

TEST_F(UgBaseTest, StartHandsBuffersToTheirMembersAndQueuesTheStartEventWhereTheClassActsOnIt)
{
    auto* source = new BufferModule();
    auto* sink = new BufferModule(true);
    for (ug_base* m : {static_cast<ug_base*>(source), static_cast<ug_base*>(sink)})
    {
        container.AddModule(m);
        m->audioMaster = &master;
        m->CreatePlugsFromDescription();
        m->AllocateAudioBuffers();
    }
    ug_base::ConnectPlugs(source, source->plugs[1], sink->plugs[0]);

    EXPECT_EQ(sink->Start(), 0);

    // The sink's input is connected, so its member points at the source output's block rather than
    // at a block of its own.
    EXPECT_EQ(sink->in, source->plugs[1]->SampleBlock()->samples);
    EXPECT_EQ(sink->out, sink->plugs[1]->SampleBlock()->samples);
    EXPECT_TRUE(sink->flags & module_flags::kStarted);
    // Copied from master.blockSize, which the fixture set to 64.
    EXPECT_EQ(sink->blockCount, 64);
    EXPECT_TRUE(master.IsAwake(sink));
    ASSERT_NE(sink->EarliestEvent(), nullptr);
    EXPECT_EQ(sink->EarliestEvent()->kind, event_kind::kStart);
    EXPECT_EQ(sink->EarliestEvent()->timestamp, 0);

    // A class that drops the start event is started alike, with no event queued.
    EXPECT_EQ(source->Start(), 0);
    EXPECT_TRUE(source->flags & module_flags::kStarted);
    EXPECT_TRUE(master.IsAwake(source));
    // Such a module is still woken, so it runs even though nothing is queued.
    EXPECT_FALSE(source->HasQueuedEvents());

    sink->Stop();
    EXPECT_FALSE(sink->flags & module_flags::kStarted);
}

// A module that queued an event for time 0 before the base start (a callback of its own) still gets
// the start event, which keeps the pin values arriving later for time 0 behind that event.
TEST_F(UgBaseTest, AModuleWithAnEventQueuedBeforeItsStartKeepsTheStartEventAsAFence)
{
    auto* m = new BufferModule();
    container.AddModule(m);
    m->audioMaster = &master;
    m->CreatePlugsFromDescription();
    m->AllocateAudioBuffers();
    // A callback already waiting at time 0 before Start is called.
    m->QueueCallbackEvent(0, [](ug_base*, const TimedEvent*) {});
    ASSERT_EQ(m->Start(), 0);
    const float value = 1.0f;
    // Queued after Start at the same time 0, this lands behind the start event.
    ug_base::QueuePinEvent(m, 0, 0, DT_FLOAT, &value, 4);

    std::vector<int32_t> kinds;
    for (const TimedEvent* event = m->EarliestEvent(); event; event = m->LaterEvent(event))
        kinds.push_back(event->kind);
    EXPECT_EQ(kinds,
              (std::vector<int32_t>{event_kind::kCallback, event_kind::kStart, event_kind::kPinValue}));
}

TEST_F(UgBaseTest, ResumeWakesOnlyWhatHasSomethingToDo)
{
    struct Case
    {
        bool suspended;
        bool sleeping;
        bool hasEvents;
        bool woken;
    };
    // The fields are suspended, sleeping, has events, and whether Resume should wake it. A module
    // that is awake gets woken again; a sleeping one is woken only if something is queued; a
    // module that is not suspended is left as it is.
    for (const Case& c : {Case{true, false, false, true}, Case{true, true, true, true},
                          Case{true, true, false, false}, Case{false, true, true, false}})
    {
        TestModule* m = AddStartedModule({});
        m->processRoutine = &ug_base::SleepWhenIdle;
        master.RunSlice(8);
        if (!c.sleeping)
        {
            // Wakes the module through the master and clears its sleeping flag so the case starts
            // awake.
            master.WakeModule(m);
            m->sleeping = false;
        }
        if (c.hasEvents)
        {
            m->flags |= module_flags::kSuspended; // queue without waking
            m->QueueEvent(new TimedEvent(1000, event_kind::kCallback));
        }
        // Sets or clears suspension last, because queuing the event above forced the flag on.
        m->flags =
            c.suspended ? (m->flags | module_flags::kSuspended) : (m->flags & ~module_flags::kSuspended);
        const int wakes = master.wakeCalls;

        m->Resume();

        EXPECT_EQ(master.wakeCalls > wakes, c.woken) << c.suspended << c.sleeping << c.hasEvents;
        // Whatever the case, Resume always leaves the module no longer suspended.
        EXPECT_FALSE(m->flags & module_flags::kSuspended);
    }
}

TEST_F(UgBaseTest, CloneCopiesIdentityPlugsAndFlags)
{
    TestModule* m = AddModule({{u"In", DIR_IN, DT_FLOAT}});
    m->CreatePlugsFromDescription();
    m->AddPlug(new UPlug(m, DIR_OUT, DT_VOLTS));
    m->handle = 31;
    m->sortOrder = 4;
    m->flags |= module_flags::kPolyphonic | module_flags::kSuspended | module_flags::kStarted | 0x2;

    ug_base* first = m->Clone();
    ug_base* second = m->Clone();
    container.AddModule(first);
    container.AddModule(second);

    // Clones form a chain: each new clone is linked after the last one, and all of them lead back
    // to m.
    EXPECT_EQ(m->nextClone, first);
    EXPECT_EQ(first->nextClone, second);
    EXPECT_EQ(second->OriginalInstance(), m);
    EXPECT_EQ(m->OriginalInstance(), m);
    EXPECT_EQ(second->handle, 31);
    EXPECT_EQ(second->sortOrder, 4);
    EXPECT_EQ(second->audioMaster, &master);
    EXPECT_EQ(second->ParentContainer(), &container);
    ASSERT_EQ(second->plugs.size(), 2u);
    EXPECT_EQ(second->plugs[1]->datatype, DT_VOLTS);
    EXPECT_EQ(second->plugs[1]->index, 1);
    // The polyphonic flag and the other set bit are copied, while suspended and started are
    // dropped.
    EXPECT_EQ(second->flags, module_flags::kPolyphonic | 0x2);

    int visited = 0;
    for (it_ug_clones it(m); !it.done(); it.next())
        ++visited;
    // The walk counts the original and both clones.
    EXPECT_EQ(visited, 3);

    m->flags &= ~module_flags::kPolyphonic;
    ug_base* shared = m->Clone();
    container.AddModule(shared);
    // With the polyphonic flag cleared, only the other bit is carried over to the clone.
    EXPECT_EQ(shared->flags, 0x2);
}

TEST_F(UgBaseTest, FindPlugByNameAndById)
{
    TestModule* m = AddModule({{u"A", DIR_IN, DT_FLOAT}, {u"B", DIR_OUT, DT_FLOAT}});
    m->CreatePlugsFromDescription();

    EXPECT_EQ(m->FindPlugByName(u"B"), m->plugs[1]);
    // Names must match exactly, including case.
    EXPECT_EQ(m->FindPlugByName(u"b"), nullptr);
    EXPECT_EQ(m->FindPlugById(1), m->plugs[1]);
    EXPECT_EQ(m->FindPlugById(7), nullptr);
}
} // namespace
