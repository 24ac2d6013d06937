// A parameter inside its patch manager and container: set-up from the patch document, the "ppc"
// messages both ways, the other controller messages, host-control effects and voice gates.

#include "parameter_registry.h"

#include "engine/core/plug.h"
#include "engine/core/testing/test_module.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "testing/parameter_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Little-endian bytes of a 32-bit value, the order in which the expected messages hold every
// int32; le32(-1) is the end marker after the last entry.
Bytes le32(int32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Concatenates the parts in order, so an expected message can be written field by field.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The 12 bytes ahead of a payload as the expected messages hold them: the parameter's handle, the
// message id's four bytes and the payload size, four bytes each.
Bytes ppcHeader(int32_t handle, int32_t size)
{
    return join({le32(handle), {0x00, 0x63, 0x70, 0x70}, le32(size)});
}

class ParameterTest : public ParameterFixture
{
protected:
    // Hands the float's four raw bytes to SetValueAt at timestamp 0; notify defaults to true, so
    // the value is marked for the controller unless the parameter was made from a module
    // description.
    void SetFloat(dsp_patch_parameter_base& p, int32_t voice, float value, bool notify = true)
    {
        p.SetValueAt(0, voice, &value, sizeof value, notify);
    }
};

// Set-up from the patch document

TEST_F(ParameterTest, ReadsItsAttributes)
{
    // RangeMinimum -5 and RangeMaximum 5 put normalised 0.75 at -5 + 0.75 × 10 = 2.5, checked at
    // the end; MIDI 33554439 is 0x02000007, and the XML character reference in MIDI_SYSEX must
    // arrive as one UTF-16 unit.
    dsp_patch_parameter_base* p = Add(
        parameter_type::kFloat,
        R"(<Parameter Module="12" ModuleParamId="3" Index="4" persistant="false" ignoreProgramChange="true"
                RangeMinimum="-5" RangeMaximum="5" Handle="77" ContainerHandle="100" isPolyphonic="0"
                HostControl="-1" PatchCount="2" sharedParameterId="shared" MIDI="33554439"
                MIDI_SYSEX="F0 41 &#xE9;" Sdk2BackwardCompatibility="1"/>)");
    EXPECT_EQ(p->moduleHandle, 12);
    EXPECT_EQ(p->moduleParamId, 3);
    EXPECT_EQ(p->Index, 4);
    EXPECT_FALSE(p->persistent);
    EXPECT_TRUE(p->ignoreProgramChange);
    EXPECT_EQ(p->handle, 77);
    EXPECT_EQ(master.FindByHandle(77), p);
    EXPECT_EQ(p->containerHandle, 100);
    EXPECT_EQ(p->PatchCount(), 2);
    EXPECT_EQ(p->VoiceCount(), 1);
    EXPECT_EQ(p->sharedParameterId, "shared");
    EXPECT_EQ(p->controllerId, 0x02000007);
    EXPECT_EQ(p->sysex, u"F0 41 \u00E9");
    EXPECT_TRUE(p->sdk2BackwardCompatibility);
    p->SetNormalizedAt(0, 0, 0.75f, true);
    EXPECT_EQ(p->GetValueText(0, 0), "2.5");
}

TEST_F(ParameterTest, PatchListsGiveValuesPerVoiceAndPatch)
{
    // Each patch-list gives one voice and its items give the patches, split at spaces, with quotes
    // keeping words together ('' is an empty value); the test reads only what fits 3 patches of 2
    // voices. GetValueText takes (patch, voice).
    dsp_patch_parameter_base* p = Add(parameter_type::kText,
                                      R"(<Parameter VoiceCount="2" PatchCount="3">
                                           <patch-list>one 'two words' ''</patch-list>
                                           <patch-list>"a" b c d e</patch-list>
                                           <patch-list>ignored</patch-list>
                                         </Parameter>)");
    EXPECT_EQ(p->GetValueText(0, 0), "one");
    EXPECT_EQ(p->GetValueText(1, 0), "two words");
    EXPECT_EQ(p->GetValueText(2, 0), "");
    EXPECT_EQ(p->GetValueText(0, 1), "a");
    EXPECT_EQ(p->GetValueText(2, 1), "c");
}

TEST_F(ParameterTest, PitchParameterStartsInEqualTemperament)
{
    // With host control 7 and 128 keys, patch 0 starts with a value per key: key 69 at 5.0 and key
    // 81, twelve keys up, at 6.0, so each key adds 1/12; patch 1 of key 57 is expected to hold 0.
    dsp_patch_parameter_base* p =
        Add(parameter_type::kFloat, R"(<Parameter HostControl="7" VoiceCount="128" isPolyphonic="1"/>)");
    EXPECT_FLOAT_EQ(FloatOf(p->Storage(69)->Get(0)), 5.0f);
    EXPECT_FLOAT_EQ(FloatOf(p->Storage(81)->Get(0)), 6.0f);
    EXPECT_FLOAT_EQ(FloatOf(p->Storage(57)->Get(1)), 0.0f);
}

TEST_F(ParameterTest, BadCountsAreBounded)
{
    // Counts out of range are bounded: 100000 voices to kMaxVoices (128), -3 patches to 1, and an
    // Index that is not a number stays -1.
    dsp_patch_parameter_base* p =
        Add(parameter_type::kInt, R"(<Parameter VoiceCount="100000" PatchCount="-3" Index="x"/>)");
    EXPECT_EQ(p->VoiceCount(), 128);
    EXPECT_EQ(p->PatchCount(), 1);
    EXPECT_EQ(p->Index, -1);

    // A program number is at most 127: more patches than that would only cost memory, up to a
    // failed allocation during the build.
    dsp_patch_parameter_base* huge = Add(parameter_type::kText, R"(<Parameter PatchCount="2000000000"/>)");
    EXPECT_EQ(huge->PatchCount(), 128);
    EXPECT_EQ(Add(parameter_type::kFloat, R"(<Parameter PatchCount="129"/>)")->PatchCount(), 128);
}

TEST_F(ParameterTest, EngineSettingsComeFromTheShellAcrossRebuilds)
{
    // A persistent value the shell holds under container 100 and host control 21 outranks the
    // patch-list, so the value reads 16 rather than 6.
    const int32_t kept = 16;
    shell.SetPersistentValue(100, 21, ByteView(reinterpret_cast<const uint8_t*>(&kept), 4));
    dsp_patch_parameter_base* p = Add(parameter_type::kInt,
                                      R"(<Parameter HostControl="21" ContainerHandle="100">
                                           <patch-list>6</patch-list></Parameter>)");
    EXPECT_EQ(p->GetValueText(0, 0), "16");

    // Host control 22 has nothing held, so the patch-list's 3 is used and stored back with the
    // shell as four bytes.
    dsp_patch_parameter_base* reserve = Add(parameter_type::kInt,
                                            R"(<Parameter HostControl="22" ContainerHandle="100">
                                                 <patch-list>3</patch-list></Parameter>)");
    EXPECT_EQ(reserve->GetValueText(0, 0), "3");
    ByteView stored;
    shell.GetPersistentValue(stored, 100, 22, ByteView());
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0], 3);
}

// "ppc" to the controller

TEST_F(ParameterTest, WritesDirtyPatchesHighestFirstThenEndMarker)
{
    // Patch 1 gets 1.5 and patch 0 gets 2.0, both dirty; the parameter appears once among the
    // shell's queued clients.
    dsp_patch_parameter_base* p = Add(parameter_type::kFloat, R"(<Parameter Handle="7" PatchCount="2"/>)");
    manager.SetProgramNumber(1);
    SetFloat(*p, 0, 1.5f);
    manager.SetProgramNumber(0);
    SetFloat(*p, 0, 2.0f);
    EXPECT_EQ(shell.queuedClients, std::vector<QueClient*>{p});

    // 29 = 1 leading byte + two 12-byte entries (voice, patch, float) + the 4-byte end marker;
    // patch 1's entry comes before patch 0's.
    EXPECT_EQ(p->MessageSize(1000), 29);
    const Bytes expected = join({ppcHeader(7, 29),
                                 {0x00},
                                 le32(0),
                                 le32(1),
                                 {0x00, 0x00, 0xC0, 0x3F},
                                 le32(0),
                                 le32(0),
                                 {0x00, 0x00, 0x00, 0x40},
                                 le32(-1)});
    EXPECT_EQ(WritePpc(*p, 1000), expected);
    // Everything went out: nothing dirty, the engine flag cleared.
    EXPECT_EQ(p->MessageSize(1000), 5);
    EXPECT_FALSE(p->changedInEngine);
}

TEST_F(ParameterTest, PartialWriteEndsTheListAndQueuesAgain)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kFloat, R"(<Parameter Handle="7" PatchCount="2"/>)");
    manager.SetProgramNumber(1);
    SetFloat(*p, 0, 1.5f);
    manager.SetProgramNumber(0);
    SetFloat(*p, 0, 2.0f);
    shell.queuedClients.clear();

    // A limit of 28 leaves room for one 12-byte entry only: 1 + 12 + 4 = 17; patch 1 goes first
    // and the parameter queues itself again for patch 0.
    EXPECT_EQ(p->MessageSize(28), 17); // room for one entry only
    const Bytes expected =
        join({ppcHeader(7, 17), {0x00}, le32(0), le32(1), {0x00, 0x00, 0xC0, 0x3F}, le32(-1)});
    EXPECT_EQ(WritePpc(*p, 28), expected);
    EXPECT_EQ(shell.queuedClients, std::vector<QueClient*>{p});

    // The rest follows; the engine flag went with the first part.
    const Bytes rest = join({ppcHeader(7, 17), {0x01}, le32(0), le32(0), {0x00, 0x00, 0x00, 0x40}, le32(-1)});
    // The follow-up carries patch 0 and starts with byte 0x01, where the first part started with
    // 0x00.
    EXPECT_EQ(WritePpc(*p, 1000), rest);
}

TEST_F(ParameterTest, WritesVariableSizeValuesWithTheirByteCount)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kText, R"(<Parameter Handle="9" PatchCount="1"/>)");
    const std::u16string text = u"hi";
    // Two UTF-16 units are 4 bytes; 21 = 1 + voice 4 + patch 4 + byte count 4 + 4 value bytes +
    // end marker 4.
    p->SetValueAt(0, 0, text.data(), 4, true);
    const Bytes expected =
        join({ppcHeader(9, 21), {0x00}, le32(0), le32(0), le32(4), {'h', 0, 'i', 0}, le32(-1)});
    EXPECT_EQ(WritePpc(*p, 1000), expected);
}

TEST_F(ParameterTest, PolyphonicEntriesGoVoiceByVoice)
{
    dsp_patch_parameter_base* p = Add(
        parameter_type::kBool, R"(<Parameter Handle="5" PatchCount="1" VoiceCount="128" isPolyphonic="1"/>)");
    const uint8_t on = 1;
    // Key 64 is set before key 3, yet key 3's entry is written first; 23 = 1 + two 9-byte entries
    // (a bool value is one byte) + 4.
    p->SetValueAt(0, 64, &on, 1, true);
    p->SetValueAt(0, 3, &on, 1, true);
    const Bytes expected =
        join({ppcHeader(5, 23), {0x00}, le32(3), le32(0), {0x01}, le32(64), le32(0), {0x01}, le32(-1)});
    EXPECT_EQ(WritePpc(*p, 1000), expected);
}

TEST_F(ParameterTest, WrittenEntriesReadBackAsControllerValues)
{
    const char* xml = R"(<Parameter Handle="5" PatchCount="3" VoiceCount="4" isPolyphonic="1"/>)";
    dsp_patch_parameter_base* source = Add(parameter_type::kText, xml);
    dsp_patch_parameter_base* copy = Add(parameter_type::kText, xml);
    const std::u16string a = u"alpha";
    const std::u16string b = u"b";
    // u"alpha" is five UTF-16 units, 10 bytes, stored for key 3 of patch 0; "b" (2 bytes) goes to
    // key 1 of patch 2.
    source->SetValueAt(0, 3, a.data(), 10, true);
    manager.SetProgramNumber(2);
    source->SetValueAt(0, 1, b.data(), 2, true);
    manager.SetProgramNumber(0);
    const Bytes written = WritePpc(*source, 1000);

    // Each listed (voice, patch, value) becomes one controller "ppc" for the copy.
    PayloadStream list(Bytes(written.begin() + 12, written.end()));
    uint8_t flag = 9;
    list.Read(&flag, 1);
    EXPECT_EQ(flag, 0);
    int entries = 0;
    // Walks the outgoing list up to the -1 end marker; each entry of this variable-size type is
    // voice, patch, byte count and value bytes.
    for (;;)
    {
        int32_t voice = 0;
        list.Read(&voice, 4);
        if (voice == -1)
            break;
        int32_t patch = 0;
        int32_t count = 0;
        list.Read(&patch, 4);
        list.Read(&count, 4);
        ASSERT_GE(count, 0);
        Bytes value(static_cast<size_t>(count));
        list.Read(value.data(), count);
        // The controller's "ppc" names the patch before the voice, the reverse of the outgoing
        // entry, so the two fields are swapped here.
        PayloadStream ppc = PayloadBuilder()
                                .Byte(0)
                                .Int32(patch)
                                .Int32(voice)
                                .Int32(count)
                                .Raw(value.data(), value.size())
                                .Stream();
        copy->ReceiveMessage(que_msg_id::ppc, ppc);
        ++entries;
    }
    EXPECT_EQ(entries, 2);
    // Nothing may follow the end marker.
    EXPECT_EQ(list.BytesLeft(), 0);
    EXPECT_EQ(copy->GetValueText(0, 3), "alpha");
    EXPECT_EQ(copy->GetValueText(2, 1), "b");
    // Key 1 of patch 0 was never listed, so the copy keeps it empty.
    EXPECT_EQ(copy->GetValueText(0, 1), "");
}

TEST_F(ParameterTest, NoRoomForAnEmptyListWritesNothing)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kFloat, R"(<Parameter Handle="7"/>)");
    SetFloat(*p, 0, 1.0f);
    shell.queuedClients.clear();
    guiQueue.bytes.clear();
    my_msg_que_output_stream stream(guiQueue);
    // Four bytes cannot hold even the 5-byte empty list, so WriteMessage writes nothing and the
    // parameter queues itself again for its dirty value.
    p->WriteMessage(stream, 4);
    EXPECT_TRUE(guiQueue.bytes.empty());
    EXPECT_EQ(shell.queuedClients, std::vector<QueClient*>{p});
}

TEST_F(ParameterTest, ModuleDeclaredParametersNeverReport)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kFloat, R"(<Parameter Handle="7"/>)");
    // With noControllerEcho the value is stored but never queued, and the message stays the 5-byte
    // empty list.
    p->noControllerEcho = true;
    SetFloat(*p, 0, 3.0f);
    EXPECT_TRUE(shell.queuedClients.empty());
    EXPECT_EQ(p->MessageSize(1000), 5);
}

// "ppc" and the other messages from the controller

TEST_F(ParameterTest, ValueFromControllerIsAppliedButNotReportedBack)
{
    // midiAutomatorOutput makes each applied value appear in parameterChanges, which tells an
    // applied value from one only stored.
    container.midiAutomatorOutput = true;
    dsp_patch_parameter_base* p =
        Add(parameter_type::kFloat, R"(<Parameter Handle="7" PatchCount="2" MIDI="33554433"/>)");
    // For this parameter, which is not polyphonic, the payload holds a leading byte, the patch and
    // the value with no voice; patch 0 is the current program.
    PayloadStream current = PayloadBuilder().Byte(0).Int32(0).Float(4.0f).Stream();
    p->ReceiveMessage(que_msg_id::ppc, current);
    EXPECT_FLOAT_EQ(FloatOf(p->CurrentValue(0)), 4.0f);
    // A value from the controller is not echoed back: nothing is queued and the list stays empty.
    EXPECT_TRUE(shell.queuedClients.empty());
    EXPECT_EQ(p->MessageSize(1000), 5);
    ASSERT_EQ(container.parameterChanges.size(), 1u); // applied: reaches the MIDI automator output

    // Patch 1 is not the current program, so its value is stored without being applied.
    PayloadStream other = PayloadBuilder().Byte(0).Int32(1).Float(6.0f).Stream();
    p->ReceiveMessage(que_msg_id::ppc, other);
    EXPECT_FLOAT_EQ(FloatOf(p->Storage(0)->Get(1)), 6.0f);
    EXPECT_EQ(container.parameterChanges.size(), 1u); // another program: stored, not applied
}

TEST_F(ParameterTest, SameValueFromMidiIsReported)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kFloat, R"(<Parameter Handle="7"/>)");
    // SetNormalizedAt with notify must leave the parameter queued for a "ppc" to the controller.
    p->SetNormalizedAt(0, 0, 0.5f, true);
    EXPECT_EQ(shell.queuedClients, std::vector<QueClient*>{p});
}

// One malformed controller payload and the name gtest shows for it.
struct BadPpc
{
    std::string name;
    Bytes payload;
};

// Lets gtest print each case by its name rather than its bytes.
void PrintTo(const BadPpc& c, std::ostream* os)
{
    *os << c.name;
}

class BadPpcMessages : public ParameterFixture, public ::testing::WithParamInterface<BadPpc>
{
};

TEST_P(BadPpcMessages, ChangeNothing)
{
    // A polyphonic text parameter of 4 voices and 2 patches, so voice 4, voice -1 and patch 2 all
    // lie outside its storages.
    dsp_patch_parameter_base* poly = Add(
        parameter_type::kText, R"(<Parameter Handle="7" PatchCount="2" VoiceCount="4" isPolyphonic="1"/>)");
    PayloadStream stream(GetParam().payload);
    poly->ReceiveMessage(que_msg_id::ppc, stream);
    // Every one of the 8 (voice, patch) values must still be empty after the message.
    for (int32_t voice = 0; voice < 4; ++voice)
        for (int32_t patch = 0; patch < 2; ++patch)
            EXPECT_EQ(poly->GetValueText(patch, voice), "");
}

// The payloads follow the polyphonic order: leading byte, patch, voice, then the value; the later
// cases stop early or carry a byte count that is too large or negative. The lambda gives each case
// its name.
INSTANTIATE_TEST_SUITE_P(
    Table, BadPpcMessages,
    ::testing::Values(
        BadPpc{"VoiceOutsideStorages", PayloadBuilder().Byte(0).Int32(0).Int32(4).Text(u"x").bytes},
        BadPpc{"NegativeVoice", PayloadBuilder().Byte(0).Int32(0).Int32(-1).Text(u"x").bytes},
        BadPpc{"PatchOutsideStorages", PayloadBuilder().Byte(0).Int32(2).Int32(0).Text(u"x").bytes},
        BadPpc{"CountBeyondPayload", PayloadBuilder().Byte(0).Int32(0).Int32(0).Int32(99).bytes},
        BadPpc{"NegativeCount", PayloadBuilder().Byte(0).Int32(0).Int32(0).Int32(-2).bytes},
        BadPpc{"NoVoice", PayloadBuilder().Byte(0).Int32(0).bytes}, BadPpc{"Empty", Bytes{}}),
    [](const ::testing::TestParamInfo<BadPpc>& info) { return info.param.name; });

TEST_F(ParameterTest, ShortFixedValueIsIgnored)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kInt, R"(<Parameter Handle="7"/>)");
    // An int value needs four bytes; the payload gives two, so the stored value stays 0.
    PayloadStream stream = PayloadBuilder().Byte(0).Int32(0).Byte(5).Byte(0).Stream();
    p->ReceiveMessage(que_msg_id::ppc, stream);
    EXPECT_EQ(p->GetValueText(0, 0), "0");
}

TEST_F(ParameterTest, ControllerIdSysexGrabAndMetadataMessages)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kEnum, R"(<Parameter Handle="7"/>)");
    // Id -2 from the controller makes the parameter the manager's learn target; no "lern" goes
    // back for the controller's own request.
    PayloadStream learn = PayloadBuilder().Int32(-2).Stream();
    p->ReceiveMessage(que_msg_id::CCID, learn);
    EXPECT_EQ(manager.LearnTarget(), p);
    EXPECT_TRUE(guiQueue.bytes.empty()); // no "lern" for the controller's own request

    PayloadStream sysex = PayloadBuilder().Text(u"F0 7F").Stream();
    p->ReceiveMessage(que_msg_id::CCSX, sysex);
    EXPECT_EQ(p->sysex, u"F0 7F");
    // A byte count of 1000 with only four bytes behind it is refused, and the earlier SysEx stays.
    PayloadStream badSysex = PayloadBuilder().Int32(1000).Raw(u"ab", 4).Stream();
    p->ReceiveMessage(que_msg_id::CCSX, badSysex);
    EXPECT_EQ(p->sysex, u"F0 7F");

    PayloadStream grab = PayloadBuilder().Byte(1).Stream();
    p->ReceiveMessage(que_msg_id::GRAB, grab);
    EXPECT_TRUE(p->grabbed);

    // "x,y,z" gives the list three items; normalised 1.0 selects the last one, whose value text is
    // 2.
    PayloadStream meta = PayloadBuilder().Text(u"x,y,z").Stream();
    p->ReceiveMessage(que_msg_id::meta, meta);
    p->SetNormalizedAt(0, 0, 1.0f, true);
    EXPECT_EQ(p->GetValueText(0, 0), "2");
}

TEST_F(ParameterTest, LearntIdIsReportedWithLern)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kFloat, R"(<Parameter Handle="7"/>)");
    // With reply set, "lern" goes out as handle, id bytes, size 4 and the new id: 16 bytes in all,
    // in one send.
    p->SetControllerId(0x06000000, true);
    EXPECT_EQ(guiQueue.bytes, join({le32(7), {'n', 'r', 'e', 'l'}, le32(4), le32(0x06000000)}));
    EXPECT_EQ(guiQueue.sends, 1);

    guiQueue.bytes.clear();
    // 15 free bytes are one short of 16, so the message is not written in part.
    guiQueue.freeSpace = 15; // no room for the whole message: nothing written
    p->SetControllerId(0x06000000, true);
    EXPECT_TRUE(guiQueue.bytes.empty());
}

// Engine settings

TEST_F(ParameterTest, RaisingPolyphonyRebuildsLoweringReleases)
{
    dsp_patch_parameter_base* p =
        Add(parameter_type::kInt,
            R"(<Parameter HostControl="21" ContainerHandle="100"><patch-list>8</patch-list></Parameter>)");
    // Raising from 8 to 16: the container takes 16 and one reload is requested, with no voices
    // released.
    p->SetValueFromText("16", 0, 0);
    p->Apply(false, 0, false);
    EXPECT_EQ(container.polyphony, 16);
    EXPECT_EQ(master.reloadRequests, 1);
    EXPECT_TRUE(container.released.empty());

    // Lowering to 4 needs no rebuild: the container takes 4 and releases once with -1.
    p->SetValueFromText("4", 0, 0);
    p->Apply(false, 0, false);
    EXPECT_EQ(container.polyphony, 4);
    EXPECT_EQ(master.reloadRequests, 1);
    EXPECT_EQ(container.released, std::vector<int16_t>{-1});

    p->Apply(true, 0, true); // re-applied unchanged: releases again, no rebuild
    EXPECT_EQ(container.released.size(), 2u);
    EXPECT_EQ(master.reloadRequests, 1);
}

TEST_F(ParameterTest, SuppressedRebuildIsNotRequested)
{
    dsp_patch_parameter_base* p =
        Add(parameter_type::kEnum, R"(<Parameter HostControl="23" ContainerHandle="100"/>)");
    p->SetValueFromText("2", 0, 0);
    // suppressRebuild leaves reloadRequests at 0, yet the new value still reaches the shell's
    // persistent store as four bytes.
    p->Apply(false, 0, true);
    EXPECT_EQ(master.reloadRequests, 0);
    ByteView stored;
    shell.GetPersistentValue(stored, 100, 23, ByteView());
    EXPECT_EQ(stored.size(), 4u);
}

TEST_F(ParameterTest, MonophonicModeReleasesEveryVoice)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kInt, R"(<Parameter HostControl="14"/>)");
    // With host control 14 the test expects value 2 to release nothing and value 4 to release
    // once, with -1.
    p->SetValueFromText("2", 0, 0);
    p->Apply(false, 0, false);
    EXPECT_TRUE(container.released.empty());
    p->SetValueFromText("4", 0, 0);
    p->Apply(false, 0, false);
    EXPECT_EQ(container.released, std::vector<int16_t>{-1});
}

// Sending to the graph

class SendingTest : public ParameterTest
{
protected:
    SendingTest()
    {
        // The receiver has one float input, made the only connection of the output plug the
        // parameter will drive.
        receiver.audioMaster = &master;
        receiver.CreatePlugsFromDescription();
        receiver.CreateAllPlugStorage();
        output.connections.push_back(receiver.plugs[0]);
    }

    // The pin events queued on the receiver, as (timestamp, float value).
    std::vector<std::pair<int64_t, float>> Received()
    {
        std::vector<std::pair<int64_t, float>> taken;
        // A clock far past every timestamp makes each queued event due; each event taken is
        // deleted here.
        receiver.clock = 1'000'000;
        while (TimedEvent* e = receiver.TakeDueEvent())
        {
            float value = 0;
            std::memcpy(&value, e->Data(), sizeof value);
            taken.emplace_back(e->timestamp, value);
            delete e;
        }
        return taken;
    }

    TestModule receiver{{{u"in", DIR_IN, DT_FLOAT}}};
    UPlug output{nullptr, DIR_OUT, DT_FLOAT};
};

TEST_F(SendingTest, ValuesGoToDrivenPlugsInTheirContainersClock)
{
    dsp_patch_parameter_base* p =
        Add(parameter_type::kFloat, R"(<Parameter><patch-list>2.5</patch-list></Parameter>)");
    p->AddPlug(&output);
    // timeShift 3 moves timestamp 100 to 103 in the receiver's clock; with kOneBlockDelay the
    // second arrives at 200 + 3 + blockSize.
    container.timeShift = 3;
    p->SendToPlugs(100, nullptr);
    output.flags |= plug_flags::kOneBlockDelay;
    p->SendToPlugs(200, nullptr);
    const auto received = Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (std::pair<int64_t, float>{103, 2.5f}));
    EXPECT_EQ(received[1], (std::pair<int64_t, float>{203 + master.blockSize, 2.5f}));
}

TEST_F(SendingTest, ProgramBeyondThePatchesSendsNothing)
{
    dsp_patch_parameter_base* p =
        Add(parameter_type::kFloat, R"(<Parameter PatchCount="2"><patch-list>1 2</patch-list></Parameter>)");
    p->AddPlug(&output);
    // Program 1 sends patch 1's value, 2; program 5 lies beyond the 2 patches, so the second Apply
    // sends nothing.
    manager.SetProgramNumber(1);
    p->Apply(false, 0, false);
    manager.SetProgramNumber(5);
    p->Apply(false, 0, false);
    const auto received = Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].second, 2.0f);
}

// Voices

TEST_F(ParameterTest, GateStartsAndReleasesNotes)
{
    dsp_patch_parameter_base* gate = Add(
        parameter_type::kFloat,
        R"(<Parameter ContainerHandle="100" isPolyphonic="1" isPolyphonicGate="1" VoiceCount="128" PatchCount="1"/>)");
    // Attaching the container sets the gate's container pointer from its handle 100.
    manager.AttachContainer(&container);
    EXPECT_EQ(gate->container, &container);
    container.timeShift = 10;

    // Key 60 at normalised 1.0 starts a note at 5 + timeShift 10 = 15 and serves one pending
    // request; 0.0 at time 6 releases it at 16.
    gate->SetNormalizedAt(5, 60, 1.0f, true);
    ASSERT_EQ(container.notesOn.size(), 1u);
    EXPECT_EQ(container.notesOn[0].key, 60);
    EXPECT_EQ(container.notesOn[0].timestamp, 15);
    EXPECT_EQ(container.pendingServed, 1);

    gate->SetNormalizedAt(6, 60, 0.0f, true);
    ASSERT_EQ(container.notesOff.size(), 1u);
    EXPECT_EQ(container.notesOff[0].key, 60);
    EXPECT_EQ(container.notesOff[0].timestamp, 16);
}
} // namespace

TEST_F(ParameterTest, AValueThatDoesNotFitYetWaitsWithoutSendingAnEmptyList)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kText, R"(<Parameter Handle="9" PatchCount="1"/>)");
    const std::u16string text(50, u'x');
    // 50 UTF-16 units are 100 bytes, stored in patch 0.
    p->SetValueAt(0, 0, text.data(), 100, true);
    // 5 fixed bytes and a 112-byte entry; with 40 bytes of room the list must wait for more, not
    // go out empty.
    EXPECT_EQ(p->MessageSize(40), 117);
    EXPECT_EQ(p->MessageSize(1000), 117);
    // WritePpc's bytes include the 12-byte header before the 117-byte payload.
    EXPECT_EQ(WritePpc(*p, 1000).size(), 12u + 117u);
}

TEST_F(ParameterTest, AValueLargerThanTheQueueCanEverHoldIsDroppedOnce)
{
    dsp_patch_parameter_base* p = Add(parameter_type::kBlob, R"(<Parameter Handle="9" PatchCount="2"/>)");
    const std::vector<uint8_t> huge(static_cast<size_t>(kLargestQueClientPayload), 0x55);
    manager.SetProgramNumber(1);
    // Patch 1's entry needs 12 bytes plus the largest payload, more than any message can hold,
    // while patch 0's 3 bytes make 1 + 12 + 3 + 4 = 20.
    p->SetValueAt(0, 0, huge.data(), static_cast<int32_t>(huge.size()), true);
    manager.SetProgramNumber(0);
    const uint8_t small[] = {1, 2, 3};
    p->SetValueAt(0, 0, small, 3, true);
    shell.queuedClients.clear();

    // Only the small value of patch 0 goes out; the huge one is dropped, not retried for ever.
    const int32_t size = p->MessageSize(kLargestQueClientPayload);
    // The 5 bytes of the empty list plus the small value's 15-byte entry.
    EXPECT_EQ(size, 5 + 15);
    const Bytes written = WritePpc(*p, size);
    EXPECT_EQ(written, join({ppcHeader(9, 20), {0x00}, le32(0), le32(0), le32(3), {1, 2, 3}, le32(-1)}));
    EXPECT_TRUE(shell.queuedClients.empty()) << "nothing left to send";
    EXPECT_EQ(p->MessageSize(kLargestQueClientPayload), 5);
}
