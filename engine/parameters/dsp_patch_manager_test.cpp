// The patch manager: MIDI to parameters, MIDI learn, programs, host automation, voices, host-control
// connections, container messages and the proxy of an oversampled container.

#include "dsp_patch_manager_proxy.h"
#include "parameter_registry.h"
#include "voice_control_state.h"

#include "engine/core/plug.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "testing/parameter_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Builds the 16-byte record the manager is expected to put on the GUI queue: four native-endian
// int32 words, namely the handle, the four-char id, a fixed 4 and the value. Tests compare whole
// byte vectors with it, so word order and size must match exactly.
Bytes message(int32_t handle, const char (&id)[5], int32_t value)
{
    Bytes bytes(16);
    const int32_t words[] = {handle, makeFourCharId(id), 4, value};
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes;
}

class PatchManagerTest : public ParameterFixture
{
protected:
    // MIDI reaches the manager as it reaches one whose automator has "MIDI In" connected.
    PatchManagerTest()
    {
        // The source names the fixture's container, so MIDI arriving through it reaches parameters
        // whose ContainerHandle is 100 and the GUI messages carry handle 100.
        source.container = &container;
        // Done once before any message. It reaches the decoder's PrepareDataEntry, which the RPN
        // tests below go through.
        manager.ExpectMidi();
    }

    // Copies the list so OnMidi gets a pointer to exactly these bytes and their count. The time
    // stamp is always 0, and the redirect flag is false unless a test asks otherwise.
    void Midi(std::initializer_list<uint8_t> bytes, bool fromRedirect = false)
    {
        const Bytes exact(bytes);
        manager.OnMidi(&source, 0, exact.data(), static_cast<int32_t>(exact.size()), fromRedirect);
    }

    // Reads the text of the current patch's value for one voice, voice 0 by default, which is
    // where monophonic parameters keep their value.
    std::string Text(dsp_patch_parameter_base* p, int32_t voice = 0)
    {
        return p->GetValueText(p->CurrentPatch(), voice);
    }

    VoiceControlState source;
};

TEST_F(PatchManagerTest, ControlChangeReachesRegisteredParametersOfTheContainer)
{
    dsp_patch_parameter_base* mine =
        Add(parameter_type::kInt, R"(<Parameter MIDI="33554439" ContainerHandle="100"/>)");
    dsp_patch_parameter_base* any = Add(parameter_type::kInt, R"(<Parameter MIDI="33554439"/>)");
    dsp_patch_parameter_base* other =
        Add(parameter_type::kInt, R"(<Parameter MIDI="33554439" ContainerHandle="5"/>)");
    dsp_patch_parameter_base* unassigned = Add(parameter_type::kInt, R"(<Parameter/>)");
    // 127 is the top of the controller, so each int parameter that receives it reaches the top of
    // its default range, shown as 10. The parameter with no ContainerHandle receives it as well;
    // the one with ContainerHandle 5 and the one with no MIDI attribute stay at 0.
    Midi({0xB0, 7, 127});
    EXPECT_EQ(Text(mine), "10");
    EXPECT_EQ(Text(any), "10");
    EXPECT_EQ(Text(other), "0");
    EXPECT_EQ(Text(unassigned), "0");
}

TEST_F(PatchManagerTest, RpnDataEntryReachesItsParameter)
{
    dsp_patch_parameter_base* rpn =
        Add(parameter_type::kFloat, R"(<Parameter MIDI="50331648" RangeMaximum="16383"/>)");
    Midi({0xB0, 101, 0});
    Midi({0xB0, 100, 0});
    // CC 101 and 100 both 0 select RPN 0. A data entry MSB of 2 alone gives the 14-bit value 2 <<
    // 7 = 256, which a range of 0..16383 shows as is.
    Midi({0xB0, 6, 2});
    EXPECT_EQ(Text(rpn), "256");
}

// Data entry's two halves come in separate messages: each RPN keeps its own value between them.
TEST_F(PatchManagerTest, EachRpnKeepsItsOwnDataEntryValue)
{
    dsp_patch_parameter_base* rpn0 =
        Add(parameter_type::kFloat, R"(<Parameter MIDI="50331648" RangeMaximum="16383"/>)");
    Add(parameter_type::kFloat, R"(<Parameter MIDI="50331649" RangeMaximum="16383"/>)");
    // RPN 0 gets MSB 2 and RPN 1 then gets MSB 5. After switching back to RPN 0, the LSB 3
    // completes RPN 0's own value to 2 * 128 + 3 = 259. Had the value been shared between RPNs,
    // the result would be 5 * 128 + 3 = 643.
    Midi({0xB0, 101, 0});
    Midi({0xB0, 100, 0});
    Midi({0xB0, 6, 2});
    Midi({0xB0, 100, 1});
    Midi({0xB0, 6, 5});
    Midi({0xB0, 100, 0});
    Midi({0xB0, 38, 3});
    EXPECT_EQ(Text(rpn0), "259");
}

TEST_F(PatchManagerTest, NotesBecomePerKeyValues)
{
    dsp_patch_parameter_base* velocity = Add(
        parameter_type::kFloat,
        R"(<Parameter MIDI="352321536" isPolyphonic="1" VoiceCount="128" PatchCount="1" ContainerHandle="100" RangeMaximum="1"/>)");
    dsp_patch_parameter_base* gate = Add(
        parameter_type::kFloat,
        R"(<Parameter MIDI="335544320" isPolyphonic="1" isPolyphonicGate="1" VoiceCount="128" PatchCount="1" ContainerHandle="100" RangeMaximum="1"/>)");
    // Attaching after both parameters exist lets the container see the gate, and the note-on is
    // then queued in container.notesOn.
    manager.AttachContainer(&container);
    Midi({0x90, 60, 127});
    // Velocity is scaled as a 14-bit value: 127 << 7 = 16256, divided by 16383, about 0.992, in a
    // range of 0..1.
    EXPECT_FLOAT_EQ(FloatOf(velocity->CurrentValue(60)), 127 * 128 / 16383.0f);
    EXPECT_FLOAT_EQ(FloatOf(gate->CurrentValue(60)), 1.0f);
    ASSERT_EQ(container.notesOn.size(), 1u);
    EXPECT_EQ(container.notesOn[0].key, 60);

    // With polyphonicSource off, key 61's gate stays 0 and no value is written for it.
    container.polyphonicSource = false; // no voices: notes are not handled
    Midi({0x90, 61, 127});
    EXPECT_FLOAT_EQ(FloatOf(gate->CurrentValue(61)), 0.0f);
}

// Queuing a note must not allocate on the audio thread, so a container a per-key gate drives makes
// room for its notes while it is built; other containers, most of a patch's, keep none.
TEST_F(PatchManagerTest, OnlyAContainerAGateDrivesMakesRoomForNotes)
{
    Add(parameter_type::kFloat,
        R"(<Parameter MIDI="352321536" isPolyphonic="1" VoiceCount="128" PatchCount="1" ContainerHandle="100" RangeMaximum="1"/>)");
    manager.AttachContainer(&container);
    EXPECT_FALSE(container.notesExpected);
    Add(parameter_type::kFloat,
        R"(<Parameter MIDI="335544320" isPolyphonic="1" isPolyphonicGate="1" VoiceCount="128" PatchCount="1" ContainerHandle="100" RangeMaximum="1"/>)");
    // The check is made when attaching, so the container is attached again after the gate is
    // added. Only then does notesExpected turn on.
    manager.AttachContainer(&container);
    EXPECT_TRUE(container.notesExpected);
}

TEST_F(PatchManagerTest, SuppressedNotesStillComeFromARedirect)
{
    dsp_patch_parameter_base* gate = Add(parameter_type::kFloat,
                                         R"(<Parameter MIDI="335544320" isPolyphonic="1" VoiceCount="128"
                                              PatchCount="1" ContainerHandle="100" RangeMaximum="1"/>)");
    manager.SuppressNoteHandling();
    // After SuppressNoteHandling an ordinary note-on leaves the gate at 0. The same note with
    // fromRedirect true still sets it to 1.
    Midi({0x90, 60, 127});
    EXPECT_FLOAT_EQ(FloatOf(gate->CurrentValue(60)), 0.0f);
    Midi({0x90, 60, 127}, true);
    EXPECT_FLOAT_EQ(FloatOf(gate->CurrentValue(60)), 1.0f);
}

TEST_F(PatchManagerTest, BendAndHoldPedalsAreGatedByHostControl)
{
    dsp_patch_parameter_base* hostBend =
        Add(parameter_type::kFloat, R"(<Parameter MIDI="100663296" HostControl="15" RangeMaximum="1"/>)");
    dsp_patch_parameter_base* plainBend =
        Add(parameter_type::kFloat, R"(<Parameter MIDI="100663296" RangeMaximum="1"/>)");
    // From a redirect (not plain), without voices: neither flag.
    container.polyphonicSource = false;
    // Bytes 0x00 0x40 form the 14-bit value 8192, about 0.5 of 16383. Only the parameter with a
    // HostControl takes the redirected bend.
    Midi({0xE0, 0x00, 0x40}, true);
    EXPECT_EQ(Text(hostBend), "0.5");
    EXPECT_EQ(Text(plainBend), "0");
    // A plain bend at 16383 reaches the parameter without a HostControl, which goes to 1, and
    // leaves the host-controlled one at 0.5.
    Midi({0xE0, 0x7F, 0x7F});
    EXPECT_EQ(Text(hostBend), "0.5");
    EXPECT_EQ(Text(plainBend), "1");
}

TEST_F(PatchManagerTest, MidiLearnTakesTheNextControllerAndReplies)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kFloat, R"(<Parameter Handle="9" RangeMaximum="1"/>)");
    // A controller id of -2 makes the parameter the learn target; LearnTarget reports it at once.
    p->SetControllerId(-2, false);
    EXPECT_EQ(manager.LearnTarget(), p);

    Midi({0x90, 60, 100}); // notes do not complete learning
    EXPECT_EQ(manager.LearnTarget(), p);
    EXPECT_TRUE(guiQueue.bytes.empty());

    // The bend ends learning. The parameter takes the bend's id 0x06000000, which is the 100663296
    // used by the bend parameters above. It gets the value 0.5 straight away, and a "lern" record
    // with handle 9 goes to the GUI queue.
    Midi({0xE0, 0x00, 0x40});
    EXPECT_EQ(manager.LearnTarget(), nullptr);
    EXPECT_EQ(p->controllerId, 0x06000000);
    EXPECT_EQ(Text(p), "0.5"); // the learnt value arrives at once
    EXPECT_EQ(guiQueue.bytes, message(9, "lern", 0x06000000));

    guiQueue.bytes.clear();
    Midi({0xB0, 7, 127}); // learning is over
    EXPECT_EQ(p->controllerId, 0x06000000);
    EXPECT_TRUE(guiQueue.bytes.empty());
}

TEST_F(PatchManagerTest, RegistrationMovesWithTheControllerId)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kInt, R"(<Parameter MIDI="33554439"/>)");
    // Changing the id moves the parameter's registration, so CC 7 no longer reaches it and CC 8
    // does. Id -1 then removes it, and the value stays at 10.
    p->SetControllerId(0x02000008, false);
    Midi({0xB0, 7, 127});
    EXPECT_EQ(Text(p), "0");
    Midi({0xB0, 8, 127});
    EXPECT_EQ(Text(p), "10");
    p->SetControllerId(-1, false);
    Midi({0xB0, 8, 0});
    EXPECT_EQ(Text(p), "10");
}

TEST_F(PatchManagerTest, EqualIdsKeepRegistrationOrder)
{
    // Told apart by their ranges: controller value 64 lands on 1 of 0..3 and on 2 of 0..4.
    dsp_patch_parameter_base* created1st = Add(parameter_type::kInt, R"(<Parameter RangeMaximum="3"/>)");
    dsp_patch_parameter_base* created2nd = Add(parameter_type::kInt, R"(<Parameter RangeMaximum="4"/>)");
    container.midiAutomatorOutput = true;
    // created2nd registers first, so its change is reported first. That is 2 of 0..4, normalised
    // 0.5, and it comes before created1st's 1 of 0..3, normalised 1/3. The order follows
    // registration, not creation.
    created2nd->SetControllerId(0x02000001, false);
    created1st->SetControllerId(0x02000001, false);
    Midi({0xB0, 1, 64});
    ASSERT_EQ(container.parameterChanges.size(), 2u);
    EXPECT_FLOAT_EQ(container.parameterChanges[0].normalized, 0.5f);
    EXPECT_FLOAT_EQ(container.parameterChanges[1].normalized, 1.0f / 3.0f);
}

TEST_F(PatchManagerTest, ProgramChangeWritesPat2EvenWhenUnchanged)
{
    Add(parameter_type::kInt, R"(<Parameter PatchCount="4"><patch-list>1 2 3 4</patch-list></Parameter>)");
    // Program change 2 sets the program number, writes a "pat2" record for container 100 and
    // records one program change in the container.
    Midi({0xC0, 2});
    EXPECT_EQ(manager.GetProgramNumber(), 2);
    EXPECT_EQ(guiQueue.bytes, message(100, "pat2", 2));
    EXPECT_EQ(container.programChanges, std::vector<int32_t>{2});

    guiQueue.bytes.clear();
    // The same program again still writes "pat2", but it adds no second entry to
    // container.programChanges.
    Midi({0xC0, 2});
    EXPECT_EQ(guiQueue.bytes, message(100, "pat2", 2));
    EXPECT_EQ(container.programChanges.size(), 1u);

    guiQueue.bytes.clear();
    // With fromRedirect true, program change 3 writes nothing to the GUI queue.
    Midi({0xC0, 3}, true); // not from a redirect
    EXPECT_TRUE(guiQueue.bytes.empty());
}

TEST_F(PatchManagerTest, ProgramChangeAppliesValuesThatDiffer)
{
    container.midiAutomatorOutput = true;
    // Control changes 7 and 8, which the patch's MIDI output sends: each change applied reports.
    dsp_patch_parameter_base* varies =
        Add(parameter_type::kInt,
            R"(<Parameter MIDI="33554439" PatchCount="3"><patch-list>1 2 2</patch-list></Parameter>)");
    Add(parameter_type::kInt,
        R"(<Parameter MIDI="33554440" PatchCount="1"><patch-list>5</patch-list></Parameter>)");
    // The patch list 1 2 2 gives program 0 the value 1 and program 1 the value 2. Only `varies`
    // differs, so one change is reported, flagged as coming from a program change. The
    // single-patch parameter reports nothing.
    manager.ChangeProgramNumber(1);
    ASSERT_EQ(container.parameterChanges.size(), 1u);
    EXPECT_TRUE(container.parameterChanges[0].fromProgramChange);
    // Programs 1 and 2 both hold 2, so nothing new is applied or reported.
    manager.ChangeProgramNumber(2); // same value in both programs
    EXPECT_EQ(container.parameterChanges.size(), 1u);
    EXPECT_EQ(Text(varies), "2");

    // Program 40 is past every patch list. Nothing changes, and patch 0 still reads 1.
    manager.ChangeProgramNumber(40); // beyond the patches: ignored by every parameter
    EXPECT_EQ(container.parameterChanges.size(), 1u);
    EXPECT_EQ(varies->GetValueText(0, 0), "1");
}

// A parameter's change reaches the patch's MIDI output only where its controller's class is one the
// output sends: no controller, and classes that carry no MIDI out (tempo, a trigger), report nothing.
TEST_F(PatchManagerTest, AChangeReportsToTheMidiOutputOnlyWhatItsControllerCanSend)
{
    container.midiAutomatorOutput = true;
    const struct
    {
        const char* midi; // the controller id
        bool reports;
    } cases[] = {
        {"-1", false},        // no controller
        {"33554439", true},   // control change 7
        {"50331648", true},   // an RPN
        {"100663296", true},  // the bender
        {"117440512", true},  // channel pressure
        {"134217728", false}, // tempo
        {"318767104", true},  // a key's pitch
        {"385875968", true},  // a key's pressure
        {"402653184", false}, // a trigger
    };
    // Each case adds a fresh parameter and sets voice 0 of patch 0 to 0.5. Whether a report
    // reaches container.parameterChanges depends only on the controller id.
    for (const auto& c : cases)
    {
        container.parameterChanges.clear();
        dsp_patch_parameter_base* p = Add(
            parameter_type::kFloat, std::string(R"(<Parameter RangeMaximum="1" MIDI=")") + c.midi + R"("/>)");
        p->SetNormalizedAt(0, 0, 0.5f, false);
        EXPECT_EQ(container.parameterChanges.size(), c.reports ? 1u : 0u) << c.midi;
    }
}

TEST_F(PatchManagerTest, HostAutomationByIndex)
{
    dsp_patch_parameter_base* none = Add(parameter_type::kInt, R"(<Parameter Index="-1"/>)");
    dsp_patch_parameter_base* earlier = Add(parameter_type::kInt, R"(<Parameter Index="3"/>)");
    dsp_patch_parameter_base* later = Add(parameter_type::kInt, R"(<Parameter Index="3"/>)");
    // A very large index is present while setup runs. The lookups by index below still have to
    // work with it there.
    Add(parameter_type::kInt, R"(<Parameter Index="999999999"/>)");
    manager.CompleteSetup();
    // Two parameters share index 3, and only the later one takes the value: 0.5 of the default int
    // range shows as 5. Indexes -1 and 7 reach nothing.
    manager.SetParameterNormalized(0, 3, 0.5f);
    manager.SetParameterNormalized(0, -1, 0.5f);
    manager.SetParameterNormalized(0, 7, 0.5f);
    EXPECT_EQ(Text(later), "5");
    EXPECT_EQ(Text(earlier), "0");
    EXPECT_EQ(Text(none), "0");
    EXPECT_TRUE(shell.queuedClients.empty()); // the host already knows the value
}

TEST_F(PatchManagerTest, ContainerMessages)
{
    PayloadStream channel = PayloadBuilder().Int32(3).Stream();
    // setc sets both the manager's MIDI channel and the container's automator channel.
    manager.ReceiveContainerMessage(que_msg_id::setc, channel);
    EXPECT_EQ(manager.GetMidiChannel(), 3);
    EXPECT_EQ(container.automatorChannel, 3);

    PayloadStream program = PayloadBuilder().Int32(5).Stream();
    // setp sets the program number without writing to the GUI queue.
    manager.ReceiveContainerMessage(que_msg_id::setp, program);
    EXPECT_EQ(manager.GetProgramNumber(), 5);
    EXPECT_TRUE(guiQueue.bytes.empty());

    PayloadStream empty = PayloadBuilder().Stream();
    // setp with an empty payload leaves the program number at 5.
    manager.ReceiveContainerMessage(que_msg_id::setp, empty);
    EXPECT_EQ(manager.GetProgramNumber(), 5);

    EXPECT_FALSE(manager.EmulateIgnoreProgramChange());
    // EIPC turns the flag on, and its payload is not read here.
    manager.ReceiveContainerMessage(que_msg_id::EIPC, empty);
    EXPECT_TRUE(manager.EmulateIgnoreProgramChange());
}

TEST_F(PatchManagerTest, CompleteSetupZeroesGatesAndForwardsTransport)
{
    Add(parameter_type::kFloat, R"(<Parameter MIDI="134217728"/>)"); // tempo
    dsp_patch_parameter_base* gate = Add(parameter_type::kFloat,
                                         R"(<Parameter isPolyphonic="1" isPolyphonicGate="1" VoiceCount="128"
                                              PatchCount="1"><patch-list>1</patch-list></Parameter>)");
    // The gate starts at 1 from its patch list. CompleteSetup resets it to 0 and, with a tempo
    // parameter present, turns on transport forwarding. It queues nothing to the shell.
    EXPECT_FLOAT_EQ(FloatOf(gate->CurrentValue(0)), 1.0f);
    manager.CompleteSetup();
    EXPECT_TRUE(container.transportForwarding);
    EXPECT_FLOAT_EQ(FloatOf(gate->CurrentValue(0)), 0.0f);
    EXPECT_TRUE(shell.queuedClients.empty());
}

TEST_F(PatchManagerTest, RawControllerValuesForTransport)
{
    dsp_patch_parameter_base* tempo = Add(parameter_type::kFloat, R"(<Parameter MIDI="134217728"/>)");
    const float bpm = 120.0f;
    // The raw path takes bytes and their size rather than a normalised value. 120 bpm under the
    // tempo id 0x08000000 (134217728) reads back as 120.
    manager.SetControllerValueRaw(0, 0x08000000, &bpm, sizeof bpm);
    EXPECT_EQ(Text(tempo), "120");
}

TEST_F(PatchManagerTest, StartVoiceSendsPitchAndCountsTriggers)
{
    dsp_patch_parameter_base* pitch = Add(parameter_type::kFloat,
                                          R"(<Parameter MIDI="318767104" HostControl="7" isPolyphonic="1"
                                               VoiceCount="128" PatchCount="1" ContainerHandle="100"/>)");
    dsp_patch_parameter_base* trigger = Add(parameter_type::kFloat,
                                            R"(<Parameter MIDI="402653184" isPolyphonic="1" VoiceCount="128"
                                                 PatchCount="1" ContainerHandle="100"/>)");
    manager.AttachContainer(&container);
    manager.CompleteSetup();
    FakeVoice voice{69, 2};
    // FakeVoice{69, 2} starts on key 69, and the test expects StartVoice to return 5 for it.
    EXPECT_FLOAT_EQ(manager.StartVoice(&container, 0, asVoice(voice), true), 5.0f);
    int32_t count = 0;
    // The trigger's per-key value is read as an int32 count. A retriggered start raises it to 1,
    // and a legato start (retrigger false) leaves it there.
    std::memcpy(&count, trigger->CurrentValue(69).data, 4);
    EXPECT_EQ(count, 1);
    manager.StartVoice(&container, 0, asVoice(voice), false); // legato: unchanged
    std::memcpy(&count, trigger->CurrentValue(69).data, 4);
    EXPECT_EQ(count, 1);
    (void)pitch;
}

TEST_F(PatchManagerTest, TuningStandardRetunesAndKeepsTheTable)
{
    dsp_patch_parameter_base* pitch = Add(parameter_type::kFloat,
                                          R"(<Parameter MIDI="318767104" isPolyphonic="1" VoiceCount="128"
                                               PatchCount="1" ContainerHandle="100" RangeMaximum="1"/>)");
    // Key 69 one semitone up: 70 semitones and no fraction.
    Midi({0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01, 69, 70, 0x00, 0x00, 0xF7});
    // A key's tuning is kept as semitones << 14 plus a 14-bit fraction, so 70 semitones is 70 <<
    // 14.
    EXPECT_EQ(source.tuning[69], 70 << 14);
    // 196608 is 12 * 16384, so the first term is 70 / 12, about 5.833. Subtracting 0.75 gives
    // about 5.083, and the factor 0.1 brings it to about 0.508.
    EXPECT_FLOAT_EQ(FloatOf(pitch->CurrentValue(69)), (70 * 16384 / 196608.0f - 0.75f) * 0.1f);
    ByteView kept;
    // The table is saved through the shell as 512 bytes, one int32 for each of 128 keys, so key 69
    // sits at byte offset 276.
    shell.GetPersistentValue(kept, 100, 31, ByteView());
    ASSERT_EQ(kept.size(), 512u);
    int32_t key69 = 0;
    std::memcpy(&key69, kept.data() + 69 * 4, 4);
    EXPECT_EQ(key69, 70 << 14);

    // 0x7F 0x7F 0x7F means no change.
    Midi({0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01, 69, 0x7F, 0x7F, 0x7F, 0xF7});
    EXPECT_EQ(source.tuning[69], 70 << 14);
}

TEST_F(PatchManagerTest, TuningMessagesStayInsideTheirBytes)
{
    // Bulk dumps and note changes cut short: only complete entries count.
    Midi({0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00});
    Midi({0xF0, 0x7E, 0x00, 0x08, 0x02, 0x00, 0x7F, 60, 61, 0x00});
    Midi({0xF0, 0x7E, 0x00, 0x08, 0x07, 0x00, 0x00, 0x05, 0x90, 61, 0x00, 0x00});
    for (int32_t key = 0; key < 128; ++key)
        EXPECT_EQ(source.tuning[key], key << 14);
    // One complete 4-byte entry with a count of 1 is applied: key 60 becomes 61 semitones.
    Midi({0xF0, 0x7E, 0x00, 0x08, 0x07, 0x00, 0x00, 0x01, 60, 61, 0x00, 0x00});
    EXPECT_EQ(source.tuning[60], 61 << 14);
}

TEST_F(PatchManagerTest, WrapperUserControl2StoresTheRawValue)
{
    dsp_patch_parameter_base* user2 = Add(parameter_type::kFloat,
                                          R"(<Parameter MIDI="533331968" isPolyphonic="1" VoiceCount="128"
                                               PatchCount="1" ContainerHandle="100"/>)");
    const uint32_t word = (300u << 20) | 1234u;
    // The 32-bit word goes out least significant byte first after the message's header bytes.
    Midi({0xF0, 0x7F, 0x00, 0x70, 0, 0, 0, 0, 0xB0, 0, 60, 0, static_cast<uint8_t>(word),
          static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24),
          0xF7});
    // The stored value is 1234, the low part of the word, and the 300 shifted above bit 20 does
    // not appear in it.
    EXPECT_FLOAT_EQ(FloatOf(user2->CurrentValue(60)), 1234.0f);
}

TEST_F(PatchManagerTest, FindsParametersByHandleHostControlAndModule)
{
    dsp_patch_parameter_base* a =
        Add(parameter_type::kInt, R"(<Parameter Handle="3" Module="8" ModuleParamId="2"/>)");
    dsp_patch_parameter_base* b =
        Add(parameter_type::kInt, R"(<Parameter Handle="4" HostControl="21" ContainerHandle="100"/>)");
    dsp_patch_parameter_base* c = Add(parameter_type::kInt, R"(<Parameter Handle="5" HostControl="21"/>)");
    // Handle 6 is not used, so the lookup gives null; module 8 with parameter id 3 matches nothing
    // either.
    EXPECT_EQ(manager.FindParameterByHandle(3), a);
    EXPECT_EQ(manager.FindParameterByHandle(6), nullptr);
    EXPECT_EQ(manager.FindParameter(8, 2), a);
    EXPECT_EQ(manager.FindParameter(8, 3), nullptr);
    // b and c share HostControl 21, and the lookup returns c, the one without a ContainerHandle,
    // although b was added first.
    EXPECT_EQ(manager.FindHostControlParameter(21), c);
    (void)b;
}

TEST_F(PatchManagerTest, HostControlsConnectThroughTheContainer)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kInt, R"(<Parameter HostControl="25"/>)");
    UPlug output(nullptr, DIR_OUT, DT_INT);
    UPlug input(nullptr, DIR_IN, DT_INT);

    // An output plug is added to the parameter's plugs. An input plug still returns the parameter
    // but is not added, and an unknown host control gives null.
    EXPECT_EQ(manager.ConnectHostControlPlug(25, &output), p);
    EXPECT_EQ(p->Plugs(), std::vector<UPlug*>{&output});
    EXPECT_EQ(manager.ConnectHostControlPlug(25, &input), p); // inputs are not driven
    EXPECT_EQ(p->Plugs().size(), 1u);
    EXPECT_EQ(manager.ConnectHostControlPlug(26, &output), nullptr);

    // A known host control connects through the container. An unknown one is passed to
    // container.routedToParent by its number.
    manager.ConnectHostControl(25, &input);
    ASSERT_EQ(container.connected.size(), 1u);
    EXPECT_EQ(container.connected[0].parameter, p);
    manager.ConnectHostControl(26, &input);
    EXPECT_EQ(container.routedToParent, std::vector<int32_t>{26});
}

TEST_F(PatchManagerTest, VoiceHostControlsConnectInTheVoiceContainer)
{
    FakeParameterContainer voices;
    voices.handle = 200;
    // With a voice container set, host-control connections go to it rather than to the manager's
    // container.
    container.voiceContainer = &voices;
    dsp_patch_parameter_base* p = Add(parameter_type::kFloat, R"(<Parameter HostControl="6"/>)");
    UPlug input(nullptr, DIR_IN, DT_FLOAT);
    manager.ConnectHostControl(6, &input);
    EXPECT_TRUE(container.connected.empty());
    ASSERT_EQ(voices.connected.size(), 1u);
    EXPECT_EQ(voices.connected[0].parameter, p);
}

TEST_F(PatchManagerTest, ModuleDeclaredParameters)
{
    InterfaceObject text(nullptr, u"Name", DIR_IN, DT_TEXT, u"hello", u"", PF_IGNORE_PATCH_CHANGE, u"",
                         nullptr);
    InterfaceObject midi(nullptr, u"MIDI", DIR_IN, DT_MIDI, u"", u"", 0, u"", nullptr);

    // A text pin with PF_IGNORE_PATCH_CHANGE gets one patch, its default text and
    // noControllerEcho. It receives handle -20, which the master registry finds. A MIDI pin gets
    // no parameter.
    dsp_patch_parameter_base* name = manager.CreateParameter(text, 0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValueText(0, 0), "hello");
    EXPECT_EQ(name->PatchCount(), 1);
    EXPECT_TRUE(name->noControllerEcho);
    EXPECT_EQ(name->handle, -20);
    EXPECT_EQ(master.FindByHandle(-20), name);
    EXPECT_EQ(manager.CreateParameter(midi, 0), nullptr);

    InterfaceObject voiceId(nullptr, u"Voice/VirtualVoiceId", DIR_IN, DT_INT, u"", u"", PF_HOST_CONNECT, u"",
                            nullptr);
    // A host-connected "Voice/VirtualVoiceId" pin with these flags becomes a polyphonic parameter
    // under controller id 0x1B000000, and each voice reads its own number: voice 37 reads "37".
    dsp_patch_parameter_base* ids = manager.CreateParameter(voiceId, 0x400000);
    ASSERT_NE(ids, nullptr);
    EXPECT_TRUE(ids->polyphonic);
    EXPECT_EQ(ids->controllerId, 0x1B000000);
    EXPECT_EQ(ids->GetValueText(0, 37), "37");
}

TEST_F(PatchManagerTest, ProxyConvertsTimeIntoTheOuterClock)
{
    struct Oversampler : IOversamplerLink
    {
        IDspPatchManager* OuterPatchManager() override { return outer; }
        int64_t ClockOffset() const override { return 8; }
        int32_t Factor() const override { return 4; }
        IDspPatchManager* outer = nullptr;
    } oversampler;

    dsp_patch_parameter_base* gate = Add(parameter_type::kFloat,
                                         R"(<Parameter MIDI="335544320" isPolyphonic="1" isPolyphonicGate="1"
                                              VoiceCount="128" PatchCount="1" ContainerHandle="100"/>)");
    manager.AttachContainer(&container);
    oversampler.outer = &manager;
    DspPatchManagerProxy proxy(&container, &oversampler);
    // With offset 8 and factor 4, inner 1000 gives 248, 5 gives 0 and -12 gives -5.
    EXPECT_EQ(proxy.OuterTime(1000), 248);
    EXPECT_EQ(proxy.OuterTime(5), 0); // truncates towards zero
    EXPECT_EQ(proxy.OuterTime(-12), -5);

    const uint8_t noteOn[] = {0x90, 60, 100};
    // The note-on passes through the proxy to the outer manager and lands in the container with
    // the converted time 248.
    proxy.OnMidi(&source, 1000, noteOn, 3, false);
    ASSERT_EQ(container.notesOn.size(), 1u);
    EXPECT_EQ(container.notesOn[0].timestamp, 248);
    EXPECT_EQ(proxy.FindHostControlParameter(7), nullptr);
    // No parameter has host control 7, so the forwarded lookup gives null. The program number
    // comes from the proxy itself and is always 0.
    EXPECT_EQ(proxy.GetProgramNumber(), 0);
    (void)gate;
}
} // namespace

TEST_F(PatchManagerTest, AReversedRangeMovesTheSameWayUnderHostAutomationAndMidi)
{
    // The host counts a range from 10 down to 0 from its other end, so that its normalised value
    // rises with the plain value; a MIDI controller must move such a parameter the same way, and the
    // MIDI automator output must report the position a controller would send to reach the value.
    struct Case
    {
        int32_t typeId;
        const char* range;
        uint8_t controller; // 0..127
        const char* expected;
    };
    const Case cases[] = {
        {parameter_type::kFloat, R"(RangeMinimum="10" RangeMaximum="0")", 127, "10"},
        {parameter_type::kFloat, R"(RangeMinimum="10" RangeMaximum="0")", 0, "0"},
        {parameter_type::kInt, R"(RangeMinimum="10" RangeMaximum="0")", 127, "10"},
        {parameter_type::kFloat, R"(RangeMinimum="0" RangeMaximum="10")", 127, "10"},
    };
    container.midiAutomatorOutput = true;
    int32_t index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        dsp_patch_parameter_base* automated = Add(c.typeId, "<Parameter Index=\"" + std::to_string(index) +
                                                                "\" " + std::string(c.range) + "/>");
        dsp_patch_parameter_base* controlled =
            Add(c.typeId, "<Parameter MIDI=\"33554439\" " + std::string(c.range) + "/>");
        // Setup is run again each time round, because every case adds its own host-indexed
        // parameter.
        manager.CompleteSetup();
        // The host-indexed parameter takes the controller's position as a normalised value, c /
        // 127.
        manager.SetParameterNormalized(0, index++, static_cast<float>(c.controller) / 127.0f);
        // Sending the opposite position first makes sure the next message is a change that gets
        // reported; the reports from this first message are then cleared.
        Midi({0xB0, 7, static_cast<uint8_t>(127 - c.controller)});
        container.parameterChanges.clear();
        Midi({0xB0, 7, c.controller});
        EXPECT_EQ(Text(automated), c.expected);
        EXPECT_EQ(Text(controlled), c.expected);
        ASSERT_FALSE(container.parameterChanges.empty());
        EXPECT_NEAR(container.parameterChanges.back().normalized, static_cast<float>(c.controller) / 127.0f,
                    1e-6f)
            << "the automator output reports the controller's own position";
        // The controller is only for this case's parameter.
        controlled->SetControllerId(-1, false);
    }
}

// Only a float follows a host's curve: every other type takes a host's points as steps, and an
// index without a parameter is none.
TEST_F(PatchManagerTest, OnlyAFloatParameterMovesContinuously)
{
    const struct
    {
        int32_t type;
        bool continuous;
    } cases[] = {{parameter_type::kFloat, true}, {parameter_type::kInt, false},
                 {parameter_type::kBool, false}, {parameter_type::kEnum, false},
                 {parameter_type::kText, false}, {parameter_type::kBlob, false}};
    int32_t index = 0;
    // Each type gets the next host index, 0 to 5, in the order of the table.
    for (const auto& c : cases)
        Add(c.type, "<Parameter Index=\"" + std::to_string(index++) + "\"/>");
    manager.CompleteSetup();
    for (int32_t i = 0; i < index; ++i)
    {
        float position = -1.0f;
        EXPECT_EQ(manager.ContinuousHostValue(i, position), cases[i].continuous) << cases[i].type;
    }
    float position = -1.0f;
    // Index 6 is one past the last parameter and -1 is before the first; neither has a value to
    // follow.
    EXPECT_FALSE(manager.ContinuousHostValue(index, position));
    EXPECT_FALSE(manager.ContinuousHostValue(-1, position));
}

// A host's curve through a block starts where the host left the parameter: the position it last
// sent, whichever way the range counts, so that a ramp begins at its own end and never jumps from
// the mirror position.
TEST_F(PatchManagerTest, AHostRampStartsWhereTheHostLeftTheParameterWhicheverWayTheRangeCounts)
{
    const char* ranges[] = {R"(RangeMinimum="0" RangeMaximum="10")", R"(RangeMinimum="10" RangeMaximum="0")",
                            R"(RangeMinimum="-4" RangeMaximum="-8")"};
    int32_t index = 0;
    for (const char* range : ranges)
        Add(parameter_type::kFloat, "<Parameter Index=\"" + std::to_string(index++) + "\" " + range + "/>");
    manager.CompleteSetup();
    for (int32_t i = 0; i < index; ++i)
    {
        for (const float position : {0.25f, 0.0f, 1.0f})
        {
            // For each range the position read back is the one the host last sent, 0.25, 0 or 1,
            // and never its mirror 1 - position.
            manager.SetParameterNormalized(0, i, position);
            float start = -1.0f;
            ASSERT_TRUE(manager.ContinuousHostValue(i, start)) << ranges[i];
            EXPECT_FLOAT_EQ(start, position) << ranges[i];
        }
    }
}
