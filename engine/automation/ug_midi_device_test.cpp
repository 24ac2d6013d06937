/*
 * RecordingDevice stores each filtered message and the clock it arrived at. The fixture gives it a
 * fake audio master, plugs, storage and a start, then Pass sets the channel on pin 0 and queues
 * MIDI on pin 1. The tests check channel filtering, timing and sleep, pin descriptions, and
 * channel change reports of a note source and its clone.
 */
#include "engine/automation/ug_midi_device.h"

#include "engine/automation/ug_notesource.h"
#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/util/datatypes.h"
#include "engine/util/enum_list.h"
#include "engine/util/pin_description.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class RecordingDevice : public ug_midi_device
{
public:
    void ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes) override
    {
        received.emplace_back(bytes, bytes + byteCount);
        times.push_back(clock);
    }
    std::vector<std::vector<uint8_t>> received;
    std::vector<int64_t> times;
};

// The channel value of an item of the "Channel" list.
int32_t channelOf(const char16_t* item)
{
    // Walks the items of the Channel list text and answers the value of the item whose text
    // matches.
    EnumListIterator it(kMidiChannelList);
    for (it.First(); !it.IsDone(); it.Next())
    {
        if (it.CurrentText() == item)
            return it.CurrentValue();
    }
    // -2 is no value of the list, so a wrong item fails the test rather than matching a channel.
    ADD_FAILURE() << "no such item";
    return -2;
}

class MidiDeviceTest : public ::testing::Test
{
protected:
    MidiDeviceTest()
    {
        device.audioMaster = &master;
        device.CreatePlugsFromDescription();
        device.CreateAllPlugStorage();
        device.Start();
    }

    // Sets "Channel" through its pin, then sends each message one sample apart and runs a block.
    std::vector<std::vector<uint8_t>> Pass(int32_t channel, const std::vector<std::vector<uint8_t>>& messages)
    {
        // The channel goes in at time 0 as four bytes, ahead of the first message at time 1, so
        // the filter is set before any message is judged.
        ug_base::QueuePinEvent(&device, 0, 0, DT_ENUM, &channel, 4);
        int64_t time = 1;
        for (const auto& message : messages)
            ug_base::QueuePinEvent(&device, time++, 1, DT_MIDI, message.data(),
                                   static_cast<int32_t>(message.size()));
        // One block must reach every queued time for all messages to arrive.
        master.RunSlice(master.blockSize);
        // Answers everything received so far, including earlier passes.
        return device.received;
    }

    FakeAudioMaster master;
    RecordingDevice device;
};

const std::vector<uint8_t> noteOnFirst = {0x90, 60, 100};
const std::vector<uint8_t> noteOnSecond = {0x91, 60, 100};
const std::vector<uint8_t> clockTick = {0xF8};
const std::vector<uint8_t> sysEx = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const std::vector<uint8_t> longOnSecond = {0x91, 1, 2, 3, 4};

TEST_F(MidiDeviceTest, ChannelAllPassesEveryMessage)
{
    const std::vector<std::vector<uint8_t>> messages = {noteOnFirst, noteOnSecond, clockTick, sysEx};
    EXPECT_EQ(Pass(channelOf(u"All"), messages), messages);
}

TEST_F(MidiDeviceTest, ChannelOneDropsOtherChannelsButNotSystemOrLongMessages)
{
    // The list maps item "1" to channel value 0.
    EXPECT_EQ(channelOf(u"1"), 0);
    // 0x91 has low nibble 1 and is dropped; longOnSecond has five bytes and passes despite its
    // channel.
    const auto received = Pass(channelOf(u"1"), {noteOnFirst, noteOnSecond, clockTick, sysEx, longOnSecond});
    EXPECT_EQ(received, (std::vector<std::vector<uint8_t>>{noteOnFirst, clockTick, sysEx, longOnSecond}));
    // The pin event also set the member, because the Channel pin's value pointer is &channel.
    EXPECT_EQ(device.channel, 0);
}

TEST_F(MidiDeviceTest, MessageArrivesAtItsSampleAndTheDeviceSleepsBetween)
{
    Pass(-1, {noteOnFirst});
    // The message queued at sample 1 arrives with clock 1.
    EXPECT_EQ(device.times, std::vector<int64_t>{1});
    EXPECT_TRUE(device.sleeping);
    EXPECT_FALSE(master.IsAwake(&device));

    // A new event after sleeping wakes the device again.
    ug_base::QueuePinEvent(&device, 70, 1, DT_MIDI, noteOnSecond.data(), 3);
    EXPECT_TRUE(master.IsAwake(&device));
}

TEST(MidiDevicePinsTest, ChannelThenMidiIn)
{
    ug_midi_device device;
    PinDescriptionList pins;
    device.DescribePins(pins);
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0]->Name(), u"Channel");
    EXPECT_EQ(pins[0]->Datatype(), DT_ENUM);
    EXPECT_EQ(pins[0]->DefaultText(), u"-1");
    EXPECT_EQ(pins[0]->MetadataText(), kMidiChannelList);
    EXPECT_EQ(pins[0]->Flags(), 3);
    // The Channel pin writes straight into the filter's member.
    EXPECT_EQ(pins[0]->ValuePointer(), &device.channel);
    EXPECT_EQ(pins[1]->Name(), u"MIDI In");
    EXPECT_EQ(pins[1]->Datatype(), DT_MIDI);
    EXPECT_EQ(pins[1]->Direction(), DIR_IN);

    ug_notesource source;
    PinDescriptionList sourcePins;
    source.DescribePins(sourcePins);
    ASSERT_EQ(sourcePins.size(), 2u);
    // The note source lists MIDI In before Channel, with the same Channel flags as the device.
    EXPECT_EQ(sourcePins[0]->Name(), u"MIDI In");
    EXPECT_EQ(sourcePins[1]->Name(), u"Channel");
    EXPECT_EQ(sourcePins[1]->Flags(), 3);
    EXPECT_EQ(source.flags & 0x24, 0x24);
}

class CountingNoteSource : public ug_notesource
{
public:
    // Counts channel change reports and calls of ProcessRange.
    ug_base* CreateInstance() override { return new CountingNoteSource(); }
    void OnChannelChanged() override { ++changes; }
    void ProcessRange(int32_t, int32_t) override { ++ranges; }
    int changes = 0;
    int ranges = 0;
};

TEST(NoteSourceTest, ChannelChangeIsReportedOnlyForNewValuesOnTheOriginal)
{
    FakeAudioMaster master;
    CountingNoteSource source;
    source.audioMaster = &master;
    source.CreatePlugsFromDescription();
    source.CreateAllPlugStorage();
    // The clone is owned by ownClone and gets its own plug storage; the original lives on the
    // stack.
    auto* clone = static_cast<CountingNoteSource*>(source.Clone());
    std::unique_ptr<ug_base> ownClone(clone);
    clone->CreateAllPlugStorage();
    source.Start();
    clone->Start();

    int64_t time = 1;
    // Each value is sent to both the original and the clone, one sample apart, times 1 to 4.
    for (int32_t channel : {-1, 3, 3, 5})
    {
        for (CountingNoteSource* m : {&source, clone})
            ug_base::QueuePinEvent(m, time, 1, DT_ENUM, &channel, 4);
        ++time;
    }
    master.RunSlice(master.blockSize);

    // Only 3 and 5 count: the first -1 and the repeated 3 are not reported, and the clone reports
    // nothing.
    EXPECT_EQ(source.changes, 2);
    EXPECT_EQ(source.lastChannel, 5);
    EXPECT_EQ(clone->changes, 0);
    EXPECT_GT(source.ranges, 0); // the process routine is ProcessRange
}
} // namespace
