/*
 * Checks the MIDI monitor's text in two ways: MidiMonitorLine is formatted directly against a
 * table of golden lines, and a whole monitor module runs on a fake engine whose shell queue
 * records every message it sends. RecordingQueue gathers Write calls until Send, then TextOf takes
 * each sent "prnt" message apart: three int32 header words (handle, message id, size), an int32
 * character count at offset 12, and UTF-16 text from offset 16. Monitor registers the module under
 * handle 7, which Lines() expects in every header. It hooks the queue up before Start, so the
 * start-up "Sound ON" line is recorded too.
 */
#include "modules/builtin/midi/midi_monitor.h"
#include "modules/builtin/midi/midi_monitor_line.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_creation.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/events/timed_event.h"
#include "engine/queue/i_inter_thread_que.h"
#include "engine/queue/que_message.h"
#include "engine/util/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// One table row: its name also names the generated test, then the raw MIDI bytes and the exact
// line, newline included, that formatting them must give.
struct LineCase
{
    const char* name;
    Bytes message;
    std::u16string line;
};

class MonitorLines : public testing::TestWithParam<LineCase>
{
};

// A DSP-to-controller queue that keeps each sent message and offers a settable amount of room.
class RecordingQueue : public IWriteableQue
{
public:
    // Tests lower freeSpace to make the monitor find too little room; the default of 1 MiB never
    // runs short.
    int32_t FreeSpace() override { return freeSpace; }
    void Write(int32_t size, const void* bytes) override
    {
        const auto* b = static_cast<const uint8_t*>(bytes);
        // Bytes build up in pending_ until Send, so all the Writes between two Sends form one
        // recorded message.
        pending_.insert(pending_.end(), b, b + size);
    }
    void Send() override
    {
        sent.push_back(pending_);
        pending_.clear();
    }

    // The text of a sent "prnt" message from `handle`, checking its header and sizes.
    std::u16string TextOf(const Bytes& message, int32_t handle) const
    {
        int32_t header[3];
        std::memcpy(header, message.data(), sizeof header);
        EXPECT_EQ(header[0], handle);
        EXPECT_EQ(header[1], que_msg_id::prnt);
        int32_t count = 0;
        std::memcpy(&count, message.data() + 12, 4);
        // The size word counts the count word plus two bytes per character: a 21-character line
        // gives 4 + 42 = 46, and 16 + 42 = 58 bytes in all.
        EXPECT_EQ(header[2], 4 + 2 * count);
        EXPECT_EQ(message.size(), 16u + 2u * static_cast<size_t>(count));
        // The text is read in place as char16_t, count characters long, with no terminator.
        return {reinterpret_cast<const char16_t*>(message.data() + 16), static_cast<size_t>(count)};
    }

    int32_t freeSpace = 1 << 20;
    std::vector<Bytes> sent;

private:
    Bytes pending_;
};

// A monitor on a fake engine whose shell has a recording queue.
class Monitor
{
public:
    // Members are built in declaration order, so the queue, shell and master exist before the
    // module is created. The queue is attached before Start because Start already sends the "Sound
    // ON" line.
    Monitor() : module(CreateModule(registeredType(u"MIDI Monitor")))
    {
        shell.guiQueue = &queue;
        module->audioMaster = &master;
        master.RegisterHandle(module.get(), 7);
        module->CreatePlugsFromDescription();
        module->CreateAllPlugStorage();
        module->Start();
    }

    void Receive(int64_t time, const Bytes& bytes)
    {
        // The module clock is set to the event time so that events given equal times fall in the
        // same sample, which the ambiguity test relies on.
        module->clock = time;
        // The event is dispatched at once and freed when this call returns.
        std::unique_ptr<TimedEvent> event(TimedEvent::WithPayload(time, event_kind::kMidi, 0, bytes.data(),
                                                                  static_cast<int32_t>(bytes.size())));
        module->DispatchEvent(event.get());
    }

    std::vector<std::u16string> Lines() const
    {
        std::vector<std::u16string> lines;
        for (const Bytes& message : queue.sent)
            lines.push_back(queue.TextOf(message, 7));
        return lines;
    }

    RecordingQueue queue;
    FakeShellDsp shell;
    // The master keeps a pointer to the shell, so the shell must be declared above it.
    FakeAudioMaster master{&shell};
    std::unique_ptr<ug_base> module;
};

// Formats a single message without any module or queue; `ambiguous` is false unless given.
std::u16string lineOf(const Bytes& message, bool ambiguous = false)
{
    MidiMonitorLine line;
    line.Format(message.data(), static_cast<int32_t>(message.size()), ambiguous);
    return std::u16string(line.Text());
}
} // namespace

TEST_P(MonitorLines, MatchesTheGoldenLine)
{
    const LineCase& row = GetParam();
    // Both sides are compared as UTF-8 std::strings, which gtest can print when they differ.
    EXPECT_EQ(encodeUtf8(lineOf(row.message)), encodeUtf8(row.line));
}

// Golden rows: the channel shown is the low status nibble plus one (0x93 → C4, 0xCF → C16), the
// program number is shown plus one (4 → 5), and the bender value is centred on 0x40 in the high
// byte (0,0x40 → 0; 0,0 → -8192). The last argument names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Messages, MonitorLines,
    testing::Values(
        LineCase{"NoteOnOfVelocityZero", {0x90, 60, 0}, u"C1 Note Off  (60,0)\n"},
        LineCase{"NoteOn", {0x93, 64, 100}, u"C4 Note On  (64,100)\n"},
        LineCase{"PolyAftertouch", {0xA0, 60, 5}, u"C1 Aftertouch  (60,5)\n"},
        LineCase{"ControlChange", {0xB0, 1, 64}, u"C1 CC1: 64 - Mod Wheel\n"},
        LineCase{"ControllerNameCutTo20", {0xB0, 16, 127}, u"C1 CC16:127 - General Purpose Sl\n"},
        LineCase{"BareControllerNumber", {0xB0, 3, 5}, u"C1 CC3:  5 3\n"},
        LineCase{"ProgramChange", {0xCF, 4}, u"C16 Prg change  (5)\n"},
        LineCase{"ChannelPressure", {0xD0, 77}, u"C1 Channel Pressure  (77)\n"},
        LineCase{"BenderCentre", {0xE0, 0, 0x40}, u"C1 Bender  (0) 0\n"},
        LineCase{"BenderDown", {0xE0, 0, 0}, u"C1 Bender  (-8192) -1\n"},
        LineCase{"ZeroStatus", {0x05, 1, 2}, u"C6 Zeros bytes!\n"},
        LineCase{"DataByteAsStatus", {0x3A, 0x7F, 0x10}, u"C11 Byte = 30 7f 10\n"},
        LineCase{"TimeCode", {0xF1, 0x2A}, u"F1 2a (MTC QF)\n"},
        LineCase{"SongPosition", {0xF2, 0x01, 0x7F}, u"F2 17f (SPP)\n"},
        LineCase{"Clock", {0xF8}, u"F8 - CLOCK\n"}, LineCase{"OtherSystem", {0xF5, 0x11}, u"SYSTEM (11)\n"},
        LineCase{"TuningBulk", {0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00, 0xF7}, u"TUNE (BULK)\n"},
        LineCase{"TuningSingleNote",
                 {0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01, 0x45, 0x45, 0x00, 0x00, 0xF7},
                 u"TUNE: k69 69\n"},
        LineCase{"TuningManyNotes", {0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x02, 0x45}, u"TUNE (BULK)\n"},
        LineCase{"WrapperNoteOn",
                 {0xF0, 0x7F, 0x00, 0x70, 0x00, 0, 0, 0, 0x90, 0, 60, 0, 0, 0, 0, 0, 0xF7},
                 u"HDNoteOn: k60\n"},
        LineCase{"WrapperControllerWithoutKey",
                 {0xF0, 0x7F, 0x00, 0x70, 0x00, 0, 0, 0, 0xB0, 0, 0xFF, 0, 0x00, 0x08, 0xA0, 0x04, 0xF7},
                 u"HDCC:74 v0.5\n"},
        LineCase{"WrapperControllerOfAKey",
                 {0xF0, 0x7F, 0x00, 0x70, 0x00, 0, 0, 0, 0xB0, 0, 60, 0, 0xFF, 0x0F, 0x00, 0x00, 0xF7},
                 u"HDCC0 k60 v1\n"},
        LineCase{
            "LongSysex", {0xF0, 0x41, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7}, u"SYSEX f0 41 1 2 3 4 5 6 7 8...\n"},
        LineCase{"ShortSysex", {0xF0, 0x7E}, u"SYSEX f0 7e\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fields past the end of a short system-exclusive message read as 0, never past its bytes; the
// sanitizer build checks the reading.
TEST(MidiMonitor, ShortTuningMessagesAreReadOnlyAsFarAsTheirLength)
{
    // Every prefix from one byte up to the whole five-byte message is formatted from a heap block
    // of exactly that length, so any read past the end falls outside the allocation.
    const Bytes tuning{0xF0, 0x7F, 0x00, 0x08, 0x07};
    for (size_t length = 1; length <= tuning.size(); ++length)
    {
        const auto heapCopy = std::make_unique<uint8_t[]>(length);
        std::memcpy(heapCopy.get(), tuning.data(), length);
        MidiMonitorLine line;
        line.Format(heapCopy.get(), static_cast<int32_t>(length), false);
        EXPECT_FALSE(line.Text().empty()) << length;
    }
    // With the key and value fields missing, both come out as 0.
    EXPECT_EQ(lineOf(tuning), u"TUNE: k0 0\n");
}

TEST(MidiMonitor, SaysSoundOnAtStartAndALineForEveryMessage)
{
    Monitor monitor;
    // After the start-up line, each message gives exactly one line, in the order received.
    monitor.Receive(100, {0x90, 60, 100});
    monitor.Receive(200, {0xF8});
    EXPECT_EQ(monitor.Lines(),
              (std::vector<std::u16string>{u"Sound ON", u"C1 Note On  (60,100)\n", u"F8 - CLOCK\n"}));
}

TEST(MidiMonitor, ANoteContradictingItsKeyInTheSameSampleIsAmbiguous)
{
    Monitor monitor;
    // At sample 100 a note-on, then its note-off and a new note-on for the same key: the second
    // and third both contradict the state of key 60 within that sample and are marked; the
    // note-off at 200 is not.
    monitor.Receive(100, {0x90, 60, 100});
    monitor.Receive(100, {0x80, 60, 0});
    monitor.Receive(100, {0x90, 60, 90});
    monitor.Receive(200, {0x80, 60, 0});
    monitor.Receive(300, {0x90, 61, 90}); // another key: nothing to contradict
    const std::vector<std::u16string> lines = monitor.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], u"C1 Note On  (60,100)\n");
    EXPECT_EQ(lines[2], u"C1 !!AMBIGUOUS!! Note Off  (60,0)\n");
    EXPECT_EQ(lines[3], u"C1 !!AMBIGUOUS!! Note On  (60,90)\n");
    EXPECT_EQ(lines[4], u"C1 Note Off  (60,0)\n");
    EXPECT_EQ(lines[5], u"C1 Note On  (61,90)\n");
}

TEST(MidiMonitor, ALineThatFindsNoRoomInTheQueueIsDropped)
{
    Monitor monitor;
    // The start-up line has already been sent, so counts are taken relative to it.
    const size_t atStart = monitor.queue.sent.size();
    // "C1 Note On  (60,100)\n" is 21 characters: 12 + 4 + 42 bytes.
    monitor.queue.freeSpace = 12 + 4 + 42 - 1;
    // One byte short of the 58 the line needs, so no message is sent.
    monitor.Receive(100, {0x90, 60, 100});
    EXPECT_EQ(monitor.queue.sent.size(), atStart);
    monitor.queue.freeSpace = 12 + 4 + 42;
    // Exactly 58 bytes free is enough: the line goes out.
    monitor.Receive(200, {0x90, 60, 100});
    EXPECT_EQ(monitor.queue.sent.size(), atStart + 1);
}
