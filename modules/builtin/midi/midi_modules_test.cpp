/*
 * Exercises the Controllers, MIDI Filter, KeyBoard and Trigger to MIDI modules on a
 * ModuleTestBench. Each test adds a module by its registered name, optionally with plug defaults
 * given as an XML fragment. It schedules MIDI input, panel messages or input voltages at sample
 * times, then runs the bench for a number of samples. Finally it checks what a probe captured on
 * an output: either timed MIDI byte messages or per-sample values. The helpers wrap MIDI
 * injection, capture reading and a byte-backed payload stream for "sdk" messages.
 */
#include "modules/builtin/midi/midi_controllers.h"
#include "modules/builtin/midi/midi_filter.h"
#include "modules/builtin/midi/midi_keyboard.h"
#include "modules/builtin/midi/trigger_to_midi.h"

#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// int(48000) / 60 = 800, which is the kMove below.
constexpr float kRate = 48000.0f;
// Controllers move over int(sample rate) / 60 samples.
constexpr int64_t kMove = 800;

// Queues a MIDI message on a module's input plug at `time`, as a source module would.
void sendMidi(ModuleTestBench& bench, ug_base* module, int64_t time, Bytes bytes, int32_t plug = 0)
{
    // The bytes are captured by value, so the message outlives this call until the bench reaches
    // `time`.
    bench.At(time,
             [module, plug, bytes](int64_t t) {
                 ug_base::QueuePinEvent(module, t, plug, DT_MIDI, bytes.data(),
                                        static_cast<int32_t>(bytes.size()));
             });
}

// The MIDI messages an output sent, with their times.
std::vector<std::pair<int64_t, Bytes>> sentMidi(const BenchCapture& capture)
{
    std::vector<std::pair<int64_t, Bytes>> sent;
    for (const CapturedValue& value : capture.values)
        sent.emplace_back(value.time, value.bytes);
    return sent;
}

float sampleAt(const BenchCapture& capture, int64_t time)
{
    // at() throws for a time past the captured samples, so reading beyond the run fails the test
    // instead of reading stray memory.
    return capture.samples.at(static_cast<size_t>(time));
}

// A payload stream over bytes, as a queue message reaches a module.
class BytesStream : public my_input_stream
{
public:
    explicit BytesStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    void Read(void* destination, int32_t size) override
    {
        // This copies no more than what is left in the stream.
        const auto count = std::min<size_t>(static_cast<size_t>(std::max(size, 0)), bytes_.size() - at_);
        std::memcpy(destination, bytes_.data() + at_, count);
        // When a read asks for more than is left, the missing part is zero-filled, as reading past
        // the end of a payload does here.
        std::memset(static_cast<uint8_t*>(destination) + count, 0, static_cast<size_t>(size) - count);
        at_ += count;
    }
    int32_t BytesLeft() override { return static_cast<int32_t>(bytes_.size() - at_); }

private:
    Bytes bytes_;
    size_t at_ = 0;
};

// Layout: four zero bytes for the unused int32, then byteCount in native byte order, then the
// message. For example, sdkPayload(3, {0xB0, 7, 100}) is 11 bytes long.
Bytes sdkPayload(int32_t byteCount, Bytes message)
{
    Bytes payload(8 + message.size());
    std::memcpy(payload.data() + 4, &byteCount, 4);
    std::copy(message.begin(), message.end(), payload.begin() + 8);
    return payload;
}
} // namespace

// ---- Controllers -------------------------------------------------------------------------------

TEST(Controllers, ControllerAndItsLsbMakeA14BitValueClampedToOne)
{
    ModuleTestBench bench(kRate);
    ug_base* module = bench.AddModule(registeredType(u"Controllers"));
    const BenchCapture& first = bench.Probe(module->plugs[8]);  // "Type" 1: the mod wheel
    const BenchCapture& second = bench.Probe(module->plugs[9]); // "Type" 2: breath
    // Controller 1 gets MSB 127. Controller 33 (1 + 32) is its LSB, and controller 34 is the LSB
    // of controller 2.
    sendMidi(bench, module, 100, {0xB0, 1, 127});
    sendMidi(bench, module, 2000, {0xB0, 33, 127});
    sendMidi(bench, module, 4000, {0xB0, 34, 127}); // breath's LSB alone
    bench.Run(6000);

    EXPECT_NEAR(sampleAt(first, 100 + kMove / 2), 0.5f, 2e-3f) << "a linear move";
    // Once the move has finished, MSB 127 with LSB 0 gives 127 × 128 = 16256, and 16256 / 16256 is
    // 1.
    EXPECT_EQ(sampleAt(first, 100 + kMove - 1), 1.0f) << "MSB 127: 16256 / 16256";
    // After the LSB, 16256 + 127 = 16383, which is above 16256 and so is clamped to 1.
    EXPECT_EQ(sampleAt(first, 3999), 1.0f) << "16383 / 16256, clamped";
    EXPECT_FLOAT_EQ(sampleAt(second, 5999), 127.0f / 16256.0f) << "only the low bits";
    // Once every move has finished, the module has no more work and goes to sleep.
    EXPECT_TRUE(bench.IsAsleep(module));
}

TEST(Controllers, AControllerOf32OrAboveTakesNoLsb)
{
    ModuleTestBench bench(kRate);
    // "Type" 40 makes 72 its LSB controller by the +32 rule, but a controller of 32 or above takes
    // no LSB, so 72 is ignored.
    ug_base* module = bench.AddModule(registeredType(u"Controllers"), R"(<Plug Idx="2" Default="40"/>)");
    const BenchCapture& out = bench.Probe(module->plugs[8]);
    sendMidi(bench, module, 100, {0xB0, 72, 127}); // 40 + 32
    sendMidi(bench, module, 2000, {0xB0, 40, 64});
    bench.Run(4000);

    EXPECT_EQ(sampleAt(out, 1999), 0.0f);
    // The MSB alone: 64 × 128 / 16256, about 0.504.
    EXPECT_FLOAT_EQ(sampleAt(out, 3999), 64.0f * 128.0f / 16256.0f);
}

TEST(Controllers, PressureAndBenderAndTheChannelFilter)
{
    ModuleTestBench bench(kRate);
    // Channel filter 0 admits only the first channel, so the 0xD1 message below must leave
    // aftertouch unchanged.
    ug_base* module = bench.AddModule(registeredType(u"Controllers"), R"(<Plug Idx="1" Default="0"/>)");
    const BenchCapture& aftertouch = bench.Probe(module, u"Aftertouch");
    const BenchCapture& bender = bench.Probe(module, u"Bender");
    sendMidi(bench, module, 100, {0xD0, 127});
    sendMidi(bench, module, 100, {0xE0, 0x7F, 0x7F});
    sendMidi(bench, module, 2000, {0xD1, 10}); // the second channel: dropped
    sendMidi(bench, module, 2000, {0xE0, 0, 0});
    bench.Run(4000);

    EXPECT_FLOAT_EQ(sampleAt(aftertouch, 1999), 1.0f);
    // Both bytes 0x7F make 16383, the top of the bend range.
    EXPECT_NEAR(sampleAt(bender, 1999), 1.0f, 1e-4f) << "16383: +10 V";
    EXPECT_FLOAT_EQ(sampleAt(aftertouch, 3999), 1.0f);
    // Bytes 0 and 0 make the bottom of the bend range, exactly −1.
    EXPECT_EQ(sampleAt(bender, 3999), -1.0f) << "0: -10 V";
}

// ---- MIDI Filter -------------------------------------------------------------------------------

struct FilterCase
{
    const char* name;
    const char* plugs;
    Bytes message;
    bool passes;
};

class MidiFilterRanges : public testing::TestWithParam<FilterCase>
{
};

TEST_P(MidiFilterRanges, PassesOrDropsTheMessageUnchanged)
{
    const FilterCase& row = GetParam();
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"MIDI Filter"), row.plugs);
    const BenchCapture& out = bench.Probe(module, u"MIDI Out");
    sendMidi(bench, module, 50, row.message);
    // The message arrives at 50 inside a 96-sample run, so a passing message must come out once,
    // at 50, with its bytes unchanged.
    bench.Run(96);

    if (row.passes)
        EXPECT_EQ(sentMidi(out), (std::vector<std::pair<int64_t, Bytes>>{{50, row.message}}));
    else
        EXPECT_TRUE(out.values.empty());
}

// Plugs: 2 "Channel Lo", 3 "Channel Hi", 4 "Note Lo", 5 "Note Hi", 6 "Velocity Lo", 8 "Program Change".
INSTANTIATE_TEST_SUITE_P(
    Messages, MidiFilterRanges,
    testing::Values(
        FilterCase{"NoteOnBelowNoteLo", R"(<Plug Idx="4" Default="60"/>)", {0x90, 59, 100}, false},
        FilterCase{"NoteOffBelowNoteLo", R"(<Plug Idx="4" Default="60"/>)", {0x80, 59, 64}, false},
        FilterCase{"NoteOnAtNoteLo", R"(<Plug Idx="4" Default="60"/>)", {0x90, 60, 100}, true},
        FilterCase{
            "ControlChangeIgnoresTheNoteRange", R"(<Plug Idx="4" Default="60"/>)", {0xB0, 7, 100}, true},
        FilterCase{"NoteAboveNoteHi", R"(<Plug Idx="5" Default="70"/>)", {0x90, 71, 100}, false},
        FilterCase{"ChannelBelowChannelLo", R"(<Plug Idx="2" Default="2"/>)", {0x90, 60, 100}, false},
        FilterCase{"ChannelInRange", R"(<Plug Idx="2" Default="2"/>)", {0x91, 60, 100}, true},
        FilterCase{"ChannelAboveChannelHi", R"(<Plug Idx="3" Default="3"/>)", {0xB3, 7, 1}, false},
        FilterCase{"VelocityBelowVelocityLo", R"(<Plug Idx="6" Default="10"/>)", {0x90, 60, 5}, false},
        FilterCase{"NoteOnOfVelocityZeroIsANoteOff", R"(<Plug Idx="6" Default="10"/>)", {0x90, 60, 0}, true},
        FilterCase{"ProgramChangeOff", R"(<Plug Idx="8" Default="0"/>)", {0xC0, 3}, false},
        FilterCase{"ProgramChangeOn", "", {0xC0, 3}, true},
        FilterCase{"SystemMessagesAlwaysPass", R"(<Plug Idx="2" Default="16"/>)", {0xF8}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- KeyBoard ----------------------------------------------------------------------------------

TEST(KeyBoard, PanelKeysAndRawMessagesBecomeMidiOnItsChannel)
{
    ModuleTestBench bench;
    // Channel 3 puts 3 into every status byte: 0x90 becomes 0x93 and 0xB0 becomes 0xB3.
    ug_base* module = bench.AddModule(registeredType(u"KeyBoard"), R"(<Plug Idx="0" Default="3"/>)");
    const BenchCapture& out = bench.Probe(module, u"MIDI Out");
    // As the panel's messages arrive: notifications for the module, then raw "sdk" messages.
    bench.At(100,
             [module](int64_t)
             {
                 module->QueueNotification(3, 60);
                 module->QueueNotification(4, 60);
                 // Key 200 is outside 0 to 127, so it makes no message.
                 module->QueueNotification(3, 200); // no such key
             });
    bench.At(1000,
             [module](int64_t)
             {
                 // A declared count of 3 with three bytes present gives one control change.
                 BytesStream raw(sdkPayload(3, {0xB0, 7, 100}));
                 module->ReceiveMessage(que_msg_id::sdk, raw);
                 // A declared count of 2 is below the three bytes needed, so the payload is
                 // dropped.
                 BytesStream shortPayload(sdkPayload(2, {0x90, 61}));
                 module->ReceiveMessage(que_msg_id::sdk, shortPayload);
             });
    bench.Run(1200);

    std::vector<Bytes> messages;
    for (const auto& [time, bytes] : sentMidi(out))
        messages.push_back(bytes);
    EXPECT_EQ(messages, (std::vector<Bytes>{{0x93, 60, 90}, {0x83, 60, 64}, {0xB3, 7, 100}}))
        << "oldest first; the short payload is ignored";
    EXPECT_TRUE(bench.IsAsleep(module));
}

// A "Channel" outside the list's values (a hand-edited document) stays on a channel of its own: it
// never reaches the status byte's kind.
TEST(KeyBoard, AChannelOutsideTheListIsClampedWhereItIsRead)
{
    // Expected results: "16" and "300" both give status 0x9F (the last channel), and "-7" gives
    // 0x90 (the first).
    for (const auto& [channel, status] : {std::pair{"16", 0x9F}, {"300", 0x9F}, {"-7", 0x90}})
    {
        ModuleTestBench bench;
        ug_base* module = bench.AddModule(registeredType(u"KeyBoard"),
                                          std::string("<Plug Idx=\"0\" Default=\"") + channel + "\"/>");
        const BenchCapture& out = bench.Probe(module, u"MIDI Out");
        bench.At(100, [module](int64_t) { module->QueueNotification(3, 60); });
        bench.Run(200);
        ASSERT_EQ(out.values.size(), 1u) << "channel " << channel;
        EXPECT_EQ(out.values[0].bytes, (Bytes{uint8_t(status), 60, 90})) << "channel " << channel;
    }
}

// ---- Trigger to MIDI ---------------------------------------------------------------------------

TEST(TriggerToMidi, GateCrossingsSendNoteOnAndOffAtTheirSamples)
{
    ModuleTestBench bench;
    ug_base* module = bench.AddModule(registeredType(u"Trigger to MIDI"), R"(<Plug Idx="2" Default="0"/>)");
    UPlug* gate = bench.Input(module, u"Gate");
    const BenchCapture& out = bench.Probe(module, u"MIDI Out");
    // The gate is 0.5 from sample 130 through 249, so note-on comes at 130 and note-off at 250.
    bench.SetStream(gate, 0, [](int64_t t) { return t >= 130 && t < 250 ? 0.5f : 0.0f; });
    bench.Run(400);

    EXPECT_EQ(sentMidi(out),
              (std::vector<std::pair<int64_t, Bytes>>{{130, {0x90, 69, 1}}, {250, {0x80, 69, 64}}}))
        << "Pitch 5 V is note 69; velocity 0 is sent as 1";
}

TEST(TriggerToMidi, AStaticGateIsEvaluatedOnceAndTheModuleSleeps)
{
    ModuleTestBench bench;
    // "Channel" 2 gives status 0x92.
    ug_base* module = bench.AddModule(registeredType(u"Trigger to MIDI"), R"(<Plug Idx="3" Default="2"/>)");
    UPlug* gate = bench.Input(module, u"Gate");
    const BenchCapture& out = bench.Probe(module, u"MIDI Out");
    // A single step to 5 V at 100, with no change after it.
    bench.SetVolts(gate, 100, 5.0f);
    bench.Run(400);

    EXPECT_EQ(sentMidi(out), (std::vector<std::pair<int64_t, Bytes>>{{100, {0x92, 69, 63}}}))
        << "velocity 5 V: int(0.5 x 127)";
    EXPECT_TRUE(bench.IsAsleep(module));
}

TEST(TriggerToMidi, PitchesBecomeNotesInBothScalesAndOutOfRangePitchesAreClamped)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float sample;
        bool voltsPerKhz;
        int32_t note;
    };
    // In volts per octave, 0.5 is note 69 and each 0.1 more adds 12, so 0.6 is 81. In the kHz
    // scale, 0.044 is 69 and doubling to 0.088 adds an octave. Negative values and NaN give 0,
    // while 10 V and infinity give 127.
    const Case cases[] = {
        {0.5f, false, 69},   {0.6f, false, 81},  {0.0f, false, 9},       {-1.0f, false, 0},
        {10.0f, false, 127}, {0.044f, true, 69}, {0.088f, true, 81},     {0.0f, true, 0},
        {-0.5f, true, 0},    {kNaN, true, 0},    {kInfinity, true, 127}, {kNaN, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ug_cv_midi::NoteOfPitch(c.sample, c.voltsPerKhz), c.note)
            << c.sample << " " << c.voltsPerKhz;
}

TEST(TriggerToMidi, AChannelOutsideTheListIsClampedWhereItIsRead)
{
    // The expected note-off status is status − 0x10 on the same channel; for example 0x9F goes
    // with 0x8F.
    for (const auto& [channel, status] : {std::pair{"16", 0x9F}, {"1000", 0x9F}, {"-7", 0x90}})
    {
        ModuleTestBench bench;
        ug_base* module = bench.AddModule(registeredType(u"Trigger to MIDI"),
                                          std::string("<Plug Idx=\"3\" Default=\"") + channel + "\"/>");
        UPlug* gate = bench.Input(module, u"Gate");
        const BenchCapture& out = bench.Probe(module, u"MIDI Out");
        bench.SetVolts(gate, 100, 5.0f);
        // Dropping the gate at 200 sends the note-off, with velocity 64.
        bench.SetVolts(gate, 200, 0.0f);
        bench.Run(300);
        EXPECT_EQ(sentMidi(out),
                  (std::vector<std::pair<int64_t, Bytes>>{{100, {uint8_t(status), 69, 63}},
                                                          {200, {uint8_t(status - 0x10), 69, 64}}}))
            << "channel " << channel;
    }
}
