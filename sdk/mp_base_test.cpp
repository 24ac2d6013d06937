/*
 * Drives the module base through small modules that log what it calls, using a test host and event
 * lists. The block tests trace how stretches split at event positions and how the three passes
 * order values, handlers and onPinsChanged. The sleep tests trace runQuietly's countdown against
 * the host's sleep requests. The remaining tests cover output start values, the shared count of
 * the faces, the older base's stretch arguments, and raw pin values.
 */
#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"
#include "sdk/testing/sdk_test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{

using vexa::MP_EVENT_MIDI;
using vexa::MP_EVENT_START;
using vexa::MP_EVENT_STREAMING_START;
using vexa::MP_EVENT_STREAMING_STOP;

// A module without audio outputs that logs what the base calls.
class InputsModule : public MpBase2
{
public:
    // Registered without ids, so the pins get 0 to 3 in declaration order.
    AudioInPin audioIn;                                       // pin 0
    MpControlPin<float, vexa::MP_IN, vexa::MP_DT_FLOAT> gain; // pin 1
    MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_INT> mode; // pin 2
    MidiInPin midiIn;                                         // pin 3
    std::vector<std::string> log;

    // quiet goes to quietMode: the default -1 lets the module sleep while nothing streams, and 0
    // keeps it awake.
    explicit InputsModule(int32_t quiet = -1)
    {
        quietMode = quiet;
        registerPin(audioIn);
        registerPin(gain, &InputsModule::onGain);
        registerPin(mode, &InputsModule::onMode);
        // No handler: as an input it takes the pin's default one, which in these tests ends in
        // onMidiInput.
        registerPin(midiIn);
        // The quiet routine is still active here, so only the selected routine changes until a
        // stretch wakes the module.
        selectBlockRoutine(&InputsModule::subProcess);
    }

    void subProcess(int32_t sampleFrames)
    {
        log.push_back("run " + std::to_string(blockPosition) + " " + std::to_string(sampleFrames));
    }
    void onGain(const vexa::ModuleEvent*)
    {
        log.push_back("gain handler sees gain " + std::to_string(int(gain.getValue())) + " mode " +
                      std::to_string(mode.getValue()));
    }
    void onMode(const vexa::ModuleEvent*) { log.push_back("mode handler"); }
    void onPinsChanged() override
    {
        log.push_back(std::string("pins changed") + (gain.isUpdated() ? " gain" : "") +
                      (mode.isUpdated() ? " mode" : "") + (audioIn.isUpdated() ? " audio" : ""));
    }
    void onMidiInput(int32_t pinId, const uint8_t* bytes, int32_t size) override
    {
        // bytes[0] is the status byte, so a note-on 0x90 is logged as 144.
        log.push_back("midi pin " + std::to_string(pinId) + " size " + std::to_string(size) + " status " +
                      std::to_string(bytes[0]));
    }
};

// A module with one audio output whose stream state a control input switches.
class OutputModule : public MpBase2
{
public:
    MpControlPin<bool, vexa::MP_IN, vexa::MP_DT_BOOL> stream; // pin 0
    AudioOutPin audioOut;                                     // pin 1
    std::vector<std::string> log;
    int32_t samplesRun = 0;

    OutputModule()
    {
        registerPin(stream, &OutputModule::onStream);
        registerPin(audioOut);
        selectBlockRoutine(&OutputModule::subProcess);
    }
    void subProcess(int32_t sampleFrames)
    {
        samplesRun += sampleFrames;
        log.push_back("run " + std::to_string(blockPosition) + " " + std::to_string(sampleFrames));
    }
    // The control input's value turns the audio output's stream state on or off at the event's
    // position.
    void onStream(const vexa::ModuleEvent*) { audioOut.announceStreaming(stream.getValue()); }
};

template <class Module> Module* attached(Module* module, SdkTestHost& host)
{
    // Attaching must succeed, so the test host answers the IMpHost query.
    EXPECT_EQ(module->attachHost(host.asUnknown()), 0);
    return module;
}

TEST(MpBase2BlockLoop, BlockWithoutEventsRunsTheRoutineOnceFromPositionZero)
{
    SdkTestHost host;
    // quietMode 0: the first block's quiet routine wakes at once and runs all 16 samples as one
    // stretch.
    auto* module = attached(new InputsModule(0), host);
    module->processBlock(16, nullptr);
    EXPECT_EQ(module->log, (std::vector<std::string>{"run 0 16"}));
    module->release();
}

TEST(MpBase2BlockLoop, EventsAtOnePositionApplyAllValuesBeforeAnyHandlerAndNotifyOnce)
{
    SdkTestHost host;
    auto* module = attached(new InputsModule(0), host);
    EventList events;
    // Two values at 5 and a stream start for pin 0 at 9 cut the 16 samples into stretches of 5, 4
    // and 7.
    events.value(5, 1, 2.0f).value(5, 2, int32_t{7}).add(9, MP_EVENT_STREAMING_START, 0);
    module->processBlock(16, events.first());
    const std::vector<std::string> expected = {
        "run 0 5",
        "gain handler sees gain 2 mode 7", // the mode value arrived in the first pass
        "mode handler",
        "pins changed gain mode audio", // an audio input counts as updated until its first state
        "run 5 4",
        "pins changed audio", // the values' marks were cleared in the third pass
        "run 9 7",
    };
    EXPECT_EQ(module->log, expected);
    module->release();
}

TEST(MpBase2BlockLoop, MidiAndStartEventsAloneDoNotCallOnPinsChanged)
{
    SdkTestHost host;
    auto* module = attached(new InputsModule(0), host);
    const uint8_t noteOn[3] = {0x90, 60, 100};
    EventList events;
    // The start at 0 leaves nothing to run before it; the MIDI event at 3 goes to pin 3 and cuts
    // the block into 3 and 5.
    events.add(0, MP_EVENT_START).bytes(3, MP_EVENT_MIDI, 3, noteOn, 3);
    module->processBlock(8, events.first());
    // Neither event is in the change range, so no pins-changed line appears, even though the audio
    // input would still count as updated.
    EXPECT_EQ(module->log, (std::vector<std::string>{"run 0 3", "midi pin 3 size 3 status 144", "run 3 5"}));
    module->release();
}

TEST(MpBase2BlockLoop, EventsForUnknownPinsAreSkipped)
{
    SdkTestHost host;
    auto* module = attached(new InputsModule(0), host);
    EventList events;
    // Id 42 is not bound: the event still ends a stretch at 2, but no pin sees it.
    events.value(2, 42, 1.0f);
    module->processBlock(8, events.first());
    EXPECT_EQ(module->log, (std::vector<std::string>{"run 0 2", "run 2 6"}));
    EXPECT_EQ(module->bindPinBuffer(42, nullptr), vexa::MP_FAIL);
    module->release();
}

TEST(MpBase2BlockLoop, SecondPinUnderAnIdKeepsTheFirstInTheMap)
{
    struct TwoPins : MpBase2
    {
        MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_INT> first, second;
        TwoPins()
        {
            registerPin(0, first);
            // Id 0 is taken, so second gets its id and module but stays out of the list.
            registerPin(0, second);
        }
    };
    SdkTestHost host;
    auto* module = attached(new TwoPins, host);
    EventList events;
    events.value(0, 0, int32_t{5});
    module->processBlock(4, events.first());
    EXPECT_EQ(module->first.getValue(), 5);
    EXPECT_EQ(module->second.getValue(), 0);
    module->release();
}

// Pins bound under ids out of order and with gaps: each value reaches the pin of its id, ids between
// them reach none, and the next free id follows the largest.
TEST(MpBase2BlockLoop, PinsUnderSparseIdsBoundOutOfOrderAreFoundByTheirIds)
{
    struct SparsePins : MpBase2
    {
        MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_INT> seven, two, four, next;
        SparsePins()
        {
            registerPin(7, seven);
            registerPin(2, two);
            registerPin(4, four);
            // The next id follows the largest bound so far, 7, so next gets 8.
            registerPin(next);
        }
    };
    SdkTestHost host;
    auto* module = attached(new SparsePins, host);
    EventList events;
    // None of these ids sits at its own index in pins_ (2, 4, 7, 8), so every lookup takes the
    // binary search, which finds nothing for 0, 3 and 9.
    for (const int32_t id : {0, 2, 3, 4, 7, 8, 9})
        events.value(0, id, int32_t{10 + id});
    module->processBlock(4, events.first());
    EXPECT_EQ(module->two.getValue(), 12);
    EXPECT_EQ(module->four.getValue(), 14);
    EXPECT_EQ(module->seven.getValue(), 17);
    EXPECT_EQ(module->next.getValue(), 18);
    module->release();
}

TEST(MpBase2Sleep, QuietModuleAsksToSleepInItsFirstBlockWithoutRunning)
{
    SdkTestHost host;
    // With quietMode -1 and no stream, the block's only stretch is also its last and the countdown
    // is 0, so runQuietly asks to sleep and runs nothing.
    auto* module = attached(new InputsModule, host);
    module->processBlock(16, nullptr);
    EXPECT_EQ(host.sleepRequests, 1);
    EXPECT_TRUE(module->log.empty());

    // Woken by a value: the stretch before the event still runs; the last one asks to sleep again.
    EventList events;
    // The stretch 0..4 is not the last, so runQuietly sets the spent countdown to the 4 remaining
    // samples and runs them. The 12 samples after the event form the last stretch, which finds the
    // countdown spent and asks to sleep.
    events.value(4, 1, 1.0f);
    module->processBlock(16, events.first());
    EXPECT_EQ(host.sleepRequests, 2);
    EXPECT_EQ(module->log, (std::vector<std::string>{"run 0 4", "gain handler sees gain 1 mode 0",
                                                     "pins changed gain audio"}));
    module->release();
}

TEST(MpBase2Sleep, InputThatStopsStreamingGivesOneMoreSample)
{
    SdkTestHost host;
    auto* module = attached(new InputsModule, host);
    EventList events;
    // The start at 0 makes the selected routine active, so 0..8 runs directly; the stop at 8
    // brings back the quiet routine.
    events.add(0, MP_EVENT_STREAMING_START, 0).add(8, MP_EVENT_STREAMING_STOP, 0);
    module->processBlock(16, events.first());
    EXPECT_EQ(host.sleepRequests, 1);
    EXPECT_EQ(module->log,
              (std::vector<std::string>{"pins changed audio", "run 0 8", "pins changed audio", "run 8 1"}));
    module->release();
}

TEST(MpBase2Sleep, OutputThatStopsStreamingRunsOneMoreInternalBlock)
{
    SdkTestHost host; // internal block size 16
    auto* module = attached(new OutputModule, host);
    EventList first;
    // The start event makes the audio output announce its stream state; the value false at 4 stops
    // the stream there.
    first.add(0, MP_EVENT_START).value(4, 0, false);
    module->processBlock(16, first.first());
    // The stop leaves a countdown of one internal block, 16 samples. The last stretch runs 4..16,
    // 12 samples, and keeps 4, so this block does not ask to sleep.
    EXPECT_EQ(host.sleepRequests, 0);
    ASSERT_EQ(host.streaming.size(), 2u);
    EXPECT_TRUE(host.streaming[0].isStreaming);
    EXPECT_EQ(host.streaming[1].position, 4);
    EXPECT_FALSE(host.streaming[1].isStreaming);

    // The second block's only stretch runs the remaining 4 samples from 0, then asks to sleep.
    module->processBlock(16, nullptr);
    EXPECT_EQ(host.sleepRequests, 1);
    EXPECT_EQ(module->samplesRun, 4 + 16); // 16 samples after the output stopped streaming
    EXPECT_EQ(module->log.back(), "run 0 4");
    module->release();
}

TEST(MpBase2Sleep, QuietModeZeroAlwaysRunsTheSelectedRoutine)
{
    SdkTestHost host;
    auto* module = attached(new InputsModule(0), host);
    // The first block's quiet routine switches to the selected routine, which then runs each whole
    // block.
    for (int block = 0; block < 3; ++block)
        module->processBlock(16, nullptr);
    EXPECT_EQ(host.sleepRequests, 0);
    EXPECT_EQ(module->log, (std::vector<std::string>{"run 0 16", "run 0 16", "run 0 16"}));
    module->release();
}

TEST(MpBase2Sleep, StartEventMakesOutputsAnnounceThemselvesInIdOrder)
{
    struct Outputs : MpBase2
    {
        MpControlPin<int32_t, vexa::MP_OUT, vexa::MP_DT_INT> count;
        AudioOutPin audio;
        MpControlPin<std::u16string, vexa::MP_OUT, vexa::MP_DT_TEXT> name;
        Outputs()
        {
            registerPin(count);
            registerPin(audio);
            registerPin(name);
        }
    };
    SdkTestHost host;
    auto* module = attached(new Outputs, host);
    // Setting the text sends a value of its own; clearing the record keeps only what the start
    // event sends.
    module->name.setValue(u"ab", 0);
    host.values.clear();
    EventList events;
    // At position 3 each output sends its initial value in id order: the int on pin 0, the stream
    // state of audio pin 1, and the text on pin 2.
    events.add(3, MP_EVENT_START);
    module->processBlock(8, events.first());
    ASSERT_EQ(host.values.size(), 2u);
    EXPECT_EQ(host.values[0].pinId, 0);
    EXPECT_EQ(host.values[0].position, 3);
    // An int32_t value takes 4 bytes; the text goes out as 2-byte characters.
    EXPECT_EQ(host.values[0].bytes.size(), 4u);
    EXPECT_EQ(host.values[1].pinId, 2);
    EXPECT_EQ(host.values[1].bytes, (std::vector<uint8_t>{'a', 0, 'b', 0}));
    ASSERT_EQ(host.streaming.size(), 1u);
    EXPECT_EQ(host.streaming[0].pinId, 1);
    EXPECT_EQ(host.streaming[0].position, 3);
    module->release();
}

TEST(MpPluginBase, FacesShareOneObjectAndOneCount)
{
    SdkTestHost host;
    // The module starts with a count of 1, and each of the five successful queries adds one, so
    // the releases count down from 5.
    auto* module = attached(new InputsModule, host);
    void* plugin = nullptr;
    void* plugin2 = nullptr;
    void* legacy = nullptr;
    void* startValues = nullptr;
    void* unknown = nullptr;
    EXPECT_EQ(module->queryInterface(vexa::IID_IMpPlugin, &plugin), 0);
    EXPECT_EQ(module->queryInterface(vexa::IID_IMpPlugin2, &plugin2), 0);
    EXPECT_EQ(module->queryInterface(vexa::IID_IMpLegacyInitialization, &legacy), 0);
    EXPECT_EQ(module->queryInterface(vexa::IID_IMpStartValues, &startValues), 0);
    EXPECT_EQ(module->queryInterface(vexa::IID_IMpUnknown, &unknown), 0);
    EXPECT_EQ(plugin, static_cast<vexa::IMpPlugin*>(module));
    EXPECT_EQ(unknown, plugin);
    EXPECT_EQ(plugin2, static_cast<vexa::IMpPlugin2*>(module));
    EXPECT_EQ(legacy, static_cast<vexa::IMpLegacyInitialization*>(module));
    EXPECT_EQ(startValues, static_cast<vexa::IMpStartValues*>(module));
    void* none = module;
    // The failed query clears the out pointer, which held the module, and adds no reference.
    EXPECT_EQ(module->queryInterface(vexa::IID_IMpHost, &none), vexa::MP_NOSUPPORT);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(static_cast<vexa::IMpStartValues*>(startValues)->release(), 5);
    EXPECT_EQ(static_cast<vexa::IMpPlugin2*>(plugin2)->release(), 4);
    EXPECT_EQ(static_cast<vexa::IMpLegacyInitialization*>(legacy)->release(), 3);
    EXPECT_EQ(static_cast<vexa::IMpPlugin*>(plugin)->release(), 2);
    EXPECT_EQ(static_cast<vexa::IMpPlugin*>(unknown)->release(), 1);
    // The last release reaches 0 and deletes the module.
    EXPECT_EQ(module->release(), 0);
}

// The older base passes each stretch as (start, count).
TEST(MpBaseBlockLoop, StretchesCarryTheirStartPosition)
{
    struct Old : MpBase
    {
        MpControlPin<float, vexa::MP_IN, vexa::MP_DT_FLOAT> gain;
        std::vector<std::pair<int32_t, int32_t>> runs;
        Old()
        {
            // Awake from the first stretch, so every stretch reaches subProcess.
            quietMode = 0;
            registerPin(gain);
            selectBlockRoutine(&Old::subProcess);
        }
        void subProcess(int32_t start, int32_t count) { runs.emplace_back(start, count); }
    };
    SdkTestHost host;
    auto* module = attached(new Old, host);
    EventList events;
    // Values at 3 and 10 in a 16-sample block give stretches starting at 0, 3 and 10.
    events.value(3, 0, 1.0f).value(10, 0, 2.0f);
    module->processBlock(16, events.first());
    EXPECT_EQ(module->runs, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {3, 7}, {10, 6}}));
    // gain has no handler of its own, yet the later value is the one kept.
    EXPECT_EQ(module->gain.getValue(), 2.0f);
    module->release();
}

TEST(ControlPins, RawFormsFollowTheirType)
{
    MpControlPin<bool, vexa::MP_IN, vexa::MP_DT_BOOL> flag;
    const int32_t four = 0x100; // non-zero only beyond the first byte
    // All 4 bytes are read, not only the first.
    flag.receiveRaw(4, &four);
    EXPECT_TRUE(flag.getValue());
    const uint8_t zero = 0;
    flag.receiveRaw(1, &zero);
    EXPECT_FALSE(flag.getValue());
    // rawSize reports one byte for a bool.
    EXPECT_EQ(flag.rawSize(), 1);

    MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_INT> number;
    const int32_t big = 0x11223344;
    number.receiveRaw(4, &big);
    const uint16_t two = 0xAAAA;
    number.receiveRaw(2, &two); // copied over the start of the value
    // Only the first two bytes were overwritten, which here replaced the low half of the value.
    EXPECT_EQ(number.getValue(), 0x1122AAAA);

    StringInPin text;
    const char16_t chars[] = u"xyz";
    text.receiveRaw(5, chars); // an odd byte is dropped
    EXPECT_EQ(text.getValue(), u"xy");
    // rawSize counts 2 bytes for each character of the kept text.
    EXPECT_EQ(text.rawSize(), 4);
}

// A text view pin shows each text from its arrival through onPinsChanged, whether it came in bytes of
// its own or inline, with an odd last byte dropped as StringInPin drops it, and the empty text once
// the module is through with it: by then the host may have reused the bytes.
TEST(ControlPins, ATextViewShowsEachTextOnlyWhileItArrives)
{
    struct Viewer : MpBase2
    {
        TextViewInPin text;
        std::vector<std::u16string> seen;
        Viewer()
        {
            quietMode = 0;
            registerPin(text);
            selectBlockRoutine(&Viewer::subProcess);
        }
        void subProcess(int32_t) { seen.push_back(u"run [" + std::u16string(text.getValue()) + u"]"); }
        void onPinsChanged() override
        {
            seen.push_back((text.isUpdated() ? u"new [" : u"[") + std::u16string(text.getValue()) + u"]");
        }
    };
    SdkTestHost host;
    auto* module = attached(new Viewer, host);
    const std::u16string longText(300, u'x');
    const char16_t odd[] = u"xyz";
    EventList events;
    // Four texts at positions 1, 2, 3 and 5 of an 8-sample block: 600 bytes of their own, none, 5
    // bytes, and two characters inline.
    events.bytes(1, vexa::MP_EVENT_PIN_VALUE, 0, longText.data(), 600)
        .add(2, vexa::MP_EVENT_PIN_VALUE, 0) // the empty text
        .bytes(3, vexa::MP_EVENT_PIN_VALUE, 0, odd, 5)
        .value(5, 0, std::array<char16_t, 2>{u'a', u'b'});
    module->processBlock(8, events.first());
    // Each routine runs between the texts' positions and so sees the empty text; the empty text at
    // 2 still counts as updated.
    const std::vector<std::u16string> expected = {
        u"run []", u"new [" + longText + u"]",
        u"run []", u"new []",
        u"run []", u"new [xy]",
        u"run []", u"new [ab]",
        u"run []",
    };
    EXPECT_EQ(module->seen, expected);
    EXPECT_TRUE(module->text.getValue().empty());
    module->release();
}

} // namespace
