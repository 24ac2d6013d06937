// libFuzzer target: arbitrary bytes as MIDI for OnMidi, as payloads of the controller's parameter
// messages ("ppc\0" and its siblings, the container's "setp"/"setc"), and as preset XML text.
// The first byte picks the consumer; the rest is its input.

#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/parameters/dsp_patch_manager.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/parameters/parameter_registry.h"
#include "engine/parameters/testing/byte_streams.h"
#include "engine/parameters/testing/fake_parameter_container.h"
#include "engine/parameters/voice_control_state.h"
#include "engine/queue/que_message.h"
#include "engine/util/packed_xml.h"
#include "engine/util/xml_attributes.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A small patch: a parameter of every type, polyphonic ones with gates, MIDI assignments and a
// parameter armed for MIDI learn.
const char* const kParameters[] = {
    R"(<Parameter Handle="1" DataType="22" MIDI="33554439"/>)",
    R"(<Parameter Handle="2" DataType="24" MIDI="50331648" PatchCount="4" RangeMinimum="-5"/>)",
    R"(<Parameter Handle="3" DataType="21" MIDI="67108865" MetaData="A,B=5,C"/>)",
    R"(<Parameter Handle="4" DataType="23" MIDI="33554496" HostControl="16"/>)",
    R"(<Parameter Handle="5" DataType="30" isPolyphonic="1" VoiceCount="128" PatchCount="2"/>)",
    R"(<Parameter Handle="6" DataType="20" HostControl="4"/>)",
    R"(<Parameter Handle="7" DataType="28" PatchCount="2"/>)",
    R"(<Parameter Handle="8" DataType="22" MIDI="335544320" isPolyphonic="1" isPolyphonicGate="1" VoiceCount="128" PatchCount="2" ContainerHandle="100"/>)",
    R"(<Parameter Handle="9" DataType="22" MIDI="318767104" HostControl="7" isPolyphonic="1" VoiceCount="128" PatchCount="2" ContainerHandle="100"/>)",
    R"(<Parameter Handle="10" DataType="22" MIDI="533331968" isPolyphonic="1" VoiceCount="128" PatchCount="2" ContainerHandle="100"/>)",
    R"(<Parameter Handle="11" DataType="24" HostControl="21" ContainerHandle="100"/>)",
    R"(<Parameter Handle="12" DataType="22" MIDI="-2"/>)",
};

// Test fixture for one fuzz input: a patch manager serving a fake container, with the twelve
// parameters of kParameters. Members are built in declaration order, so `shell` exists before
// `master` takes its address and `container` exists before `manager` does; the constructor body
// then wires the pointers.
struct Patch
{
    Patch()
    {
        shell.guiQueue = &queue;
        container.audioMaster = &master;
        container.patchManager = &manager;
        // Matches the ContainerHandle="100" of parameters 8 to 11, so AttachContainer below hands
        // this container to them.
        container.handle = 100;
        container.midiAutomatorOutput = true;
        source.container = &container;
        // Each entry is parsed, packed and turned into a parameter of its DataType, which then
        // reads its own attributes.
        for (const char* xml : kParameters)
        {
            TiXmlDocument document;
            document.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
            const PackedXml packed(document);
            const PackedXmlElement* element = packed.RootElement();
            manager.CreateParameterByTypeId(intAttribute(*element, "DataType", 0))->SetupFromXml(*element);
        }
        // Attaching must follow creation so that every parameter with a container handle exists.
        // ExpectMidi comes before CompleteSetup so the RPN and NRPN data-entry state exists before
        // any MIDI arrives.
        manager.AttachContainer(&container);
        manager.ExpectMidi();
        manager.CompleteSetup();
    }

    ByteQueue queue;
    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    FakeParameterContainer container;
    DspPatchManager manager{&container};
    VoiceControlState source;
};

// Writes every waiting "ppc" so the dirty bookkeeping is exercised too.
void drain(Patch& patch)
{
    // Each queued client writes one message, with room for up to 65536 bytes, into a freshly
    // cleared queue; clearing the list afterwards leaves nothing pending.
    for (QueClient* client : patch.shell.queuedClients)
    {
        patch.queue.bytes.clear();
        my_msg_que_output_stream stream(patch.queue);
        client->WriteMessage(stream, client->MessageSize(1 << 16));
    }
    patch.shell.queuedClients.clear();
}

// Splits the input into records: a length byte, then that many MIDI bytes. The length is the byte
// modulo 24, capped at what remains, and bit 7 of the same byte sets fromRedirect. For example,
// 0x83 0x90 0x3C 0x64: 131 % 24 = 11, capped to 3, so 90 3C 64 is sent as a redirect.
void midi(Patch& patch, const uint8_t* data, size_t size)
{
    // Length-prefixed messages, each in a buffer of exactly its length.
    while (size > 0)
    {
        const size_t length = std::min<size_t>(data[0] % 24, size - 1);
        const std::vector<uint8_t> message(data + 1, data + 1 + length);
        patch.manager.OnMidi(&patch.source, 0, message.data(), static_cast<int32_t>(message.size()),
                             (data[0] & 0x80) != 0);
        data += 1 + length;
        size -= 1 + length;
    }
}

// The table holds 8 message ids, so the id byte chooses one modulo 8.
void messages(Patch& patch, const uint8_t* data, size_t size)
{
    static const int32_t kIds[] = {que_msg_id::ppc,  que_msg_id::CCID, que_msg_id::CCSX, que_msg_id::GRAB,
                                   que_msg_id::meta, que_msg_id::setp, que_msg_id::setc, que_msg_id::EIPC};
    // Records: handle byte, id byte, payload length byte, payload.
    while (size >= 3)
    {
        // Handle 0 goes to the container; 1 to 12 are the patch's parameters; 13 names none of
        // them, so that record is skipped.
        const int32_t handle = data[0] % 14;
        const int32_t id = kIds[data[1] % std::size(kIds)];
        // For example, 05 0E 02 AA BB gives handle 5, id index 14 % 8 = 6 ("setc") and payload AA
        // BB.
        const size_t length = std::min<size_t>(data[2], size - 3);
        PayloadStream payload(std::vector<uint8_t>(data + 3, data + 3 + length));
        if (handle == 0)
            patch.manager.ReceiveContainerMessage(id, payload);
        else if (dsp_patch_parameter_base* parameter = patch.manager.FindParameterByHandle(handle))
            parameter->ReceiveMessage(id, payload);
        data += 3 + length;
        size -= 3 + length;
    }
}

void preset(Patch& patch, const uint8_t* data, size_t size)
{
    // The raw bytes, then the manager's own output with unsaved parameters, are applied in turn,
    // so the writer's text is read back too.
    patch.manager.SetPresetXml(std::string(reinterpret_cast<const char*>(data), size));
    std::string text;
    patch.manager.GetPresetXml(text, true);
    patch.manager.SetPresetXml(text);
}
} // namespace

// A fresh Patch for each input keeps state from leaking between runs. The first byte modulo 3
// picks MIDI, messages or preset, and every path ends by draining the queued messages.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // data[0] is read below, so an empty input is ignored.
    if (size < 1)
        return 0;
    Patch patch;
    switch (data[0] % 3)
    {
    case 0:
        midi(patch, data + 1, size - 1);
        break;
    case 1:
        messages(patch, data + 1, size - 1);
        break;
    default:
        preset(patch, data + 1, size - 1);
        break;
    }
    drain(patch);
    return 0;
}
