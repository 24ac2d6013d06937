// The audio thread must not allocate in steady state. This program counts every global allocation
// while modules exchange values, stream states and MIDI, once the event caches are warm.
#include "engine/core/testing/allocation_counter.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/ug_base.h"
#include "engine/events/event_memory.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Sends a float, a double, a stream state and a MIDI message every few samples.
class Sender : public ug_base
{
public:
    Sender() { processRoutine = static_cast<ProcessRoutine>(&Sender::Run); }
    ug_base* CreateInstance() override { return new Sender(); }
    void DescribePins(PinDescriptionList& pins) override
    {
        AddPinDescription(pins, &value, u"Float", DIR_OUT, DT_FLOAT, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, &precise, u"Double", DIR_OUT, DT_DOUBLE, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"Audio", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"MIDI", DIR_OUT, DT_MIDI, u"", u"", 0, u"", nullptr);
    }
    void Run(int32_t, int32_t count)
    {
        for (int32_t i = 0; i < count; i += 8)
        {
            value += 1.0f;
            precise += 1.0;
            SendPlugValue(this, clock + i, plugs[0]);
            SendPlugValue(this, clock + i, plugs[1]);
            plugs[2]->SendStreamState(clock + i, (i / 8) % 2 ? 2 : 1);
            const uint8_t noteOn[] = {0x90, 60, 100};
            plugs[3]->SendValue(clock + i, sizeof noteOn, noteOn);
        }
    }
    float value = 0.0f;
    double precise = 0.0;
};

class Receiver : public ug_base
{
public:
    ug_base* CreateInstance() override { return new Receiver(); }
    void DescribePins(PinDescriptionList& pins) override
    {
        AddPinDescription(pins, &value, u"Float", DIR_IN, DT_FLOAT, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, &precise, u"Double", DIR_IN, DT_DOUBLE, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"Audio", DIR_IN, DT_VOLTS, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"MIDI", DIR_IN, DT_MIDI, u"", u"", 0, u"", nullptr);
    }
    void InputStateChanged(int64_t, UPlug*, int32_t) override { ++changes; }
    float value = 0.0f;
    double precise = 0.0;
    int changes = 0;
};

TEST(SteadyStateTest, ExchangingValuesStatesAndMidiAllocatesNothing)
{
    FakeAudioMaster master;
    master.blockSize = 96;
    Sender sender;
    Receiver receiver;
    for (ug_base* m : {static_cast<ug_base*>(&sender), static_cast<ug_base*>(&receiver)})
    {
        m->audioMaster = &master;
        m->CreatePlugsFromDescription();
        m->CreateAllPlugStorage();
    }
    for (size_t i = 0; i < sender.plugs.size(); ++i)
        ug_base::ConnectPlugs(&sender, sender.plugs[i], receiver.plugs[i]);
    sender.Start();
    receiver.Start();

    for (int block = 0; block < 10; ++block)
        master.RunSlice(master.blockSize);
    const int changesBefore = receiver.changes;

    startCountingAllocations();
    for (int block = 0; block < 100; ++block)
        master.RunSlice(master.blockSize);
    const int allocations = stopCountingAllocations();

    EXPECT_EQ(allocations, 0);
    EXPECT_GT(receiver.changes, changesBefore);
    EXPECT_EQ(receiver.precise, sender.precise);
}
// The events a master's modules were sent while it was built come from the building thread and are
// freed in its first block, into its stock: room for them keeps that block from handing them back to
// the heap, and the blocks after it take them again without allocating.
TEST(SteadyStateTest, AStockKeepsTheEventsFreedIntoItUpToItsRoom)
{
    constexpr int kBuilt = 6000; // more than a cache keeps unasked
    std::vector<void*> built(kBuilt);
    for (void*& record : built)
        record = event_memory::allocateEventRecord();

    event_memory::Stock stock;
    stock.KeepRoomFor(kBuilt, 0);
    stock.Enter();
    startCountingAllocations();
    for (void* record : built)
        event_memory::freeEventRecord(record);
    for (void*& record : built)
        record = event_memory::allocateEventRecord();
    const int allocations = stopCountingAllocations();
    const int frees = countedFrees();
    for (void* record : built)
        event_memory::freeEventRecord(record);
    stock.Leave();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
}
} // namespace
