// A text or blob that the controller sets (a shape drawn in the editor) reaches, in the block that
// takes it, every module that passes it on. The master's event stock keeps room for exactly those
// values, so no block calls the heap for them on the audio thread, the first block included.
#include "engine/core/testing/allocation_counter.h"
#include "engine/core/ug_base.h"
#include "engine/master/testing/built_master.h"
#include "engine/master/testing/shell_test_patch.h"
#include "engine/parameters/parameter_registry.h"
#include "engine/parameters/testing/byte_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/conversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kLongValueBlock = 96;

// The values the patch starts with are longer than those set later, in another size of the stock's
// long payload blocks: the build's own values are stocked apart, so only the room kept for the
// host's values serves the later ones; and no parameter or module storage grows for them.
constexpr size_t kStartBytes = 2796;
constexpr size_t kSetBytes = 600;

std::string startText()
{
    return std::string(kStartBytes / 2, 'x');
}

// Base64 of kStartBytes zero bytes.
std::string startBlob()
{
    return std::string(kStartBytes / 3 * 4, 'A');
}

// A parameter set in the tested block and the relay at the far end of its last road.
struct LongValueSet
{
    int32_t handle;
    bool blob;
    int32_t farModule;
};

struct LongValuePatch
{
    const char* name;
    std::string parameters;
    std::string modules;
    std::string lines;
    std::vector<LongValueSet> sets;
};

void PrintTo(const LongValuePatch& patch, std::ostream* os)
{
    *os << patch.name;
}

std::string textParameter(int handle, int module)
{
    return ParameterElement(handle, parameter_type::kText, startText(),
                            "Module=\"" + std::to_string(module) + "\" ModuleParamId=\"0\"");
}

std::string blobParameter(int handle, int module)
{
    return ParameterElement(handle, parameter_type::kBlob, startBlob(),
                            "Module=\"" + std::to_string(module) + "\" ModuleParamId=\"0\"");
}

// "Text Entry" passes its parameter's text on from "Text Out" (plug 6); a relay from plug 1 to 0.
constexpr int kTextOut = 6;

std::string relays(const char* type, std::initializer_list<int> ids)
{
    std::string text;
    for (const int id : ids)
        text += ModuleElement(type, id);
    return text;
}

std::vector<LongValuePatch> longValuePatches()
{
    return {
        // The shipped effect's road: a text parameter, its "Text Entry", four modules taking it.
        {"OneEntryToFourModules",
         textParameter(100, 10),
         ModuleElement("Text Entry", 10) + relays("Test Text 1x1", {11, 12, 13, 14}),
         LineElement(10, kTextOut, 11, 0) + LineElement(10, kTextOut, 12, 0) +
             LineElement(10, kTextOut, 13, 0) + LineElement(10, kTextOut, 14, 0),
         {{100, false, 14}}},
        // Modules that pass the text on, in a chain that fans out at every step.
        {"AChainThatFansOut",
         textParameter(100, 10),
         ModuleElement("Text Entry", 10) + relays("Test Text 1x1", {11, 12, 13, 14, 15, 16}),
         LineElement(10, kTextOut, 11, 0) + LineElement(11, 1, 12, 0) + LineElement(11, 1, 13, 0) +
             LineElement(12, 1, 14, 0) + LineElement(12, 1, 15, 0) + LineElement(13, 1, 16, 0),
         {{100, false, 16}}},
        // Two texts set in the same block, each on its own road.
        {"TwoTextsInOneBlock",
         textParameter(100, 10) + textParameter(101, 20),
         ModuleElement("Text Entry", 10) + ModuleElement("Text Entry", 20) +
             relays("Test Text 1x1", {11, 12, 21, 22, 23}),
         LineElement(10, kTextOut, 11, 0) + LineElement(10, kTextOut, 12, 0) +
             LineElement(20, kTextOut, 21, 0) + LineElement(21, 1, 22, 0) + LineElement(21, 1, 23, 0),
         {{100, false, 12}, {101, false, 23}}},
        // A blob parameter's module passing it on to three.
        {"ABlobPassedOn",
         blobParameter(102, 30),
         ModuleElement("Test Blob Parameter 1x1", 30) + relays("Test Blob 1x1", {31, 32, 33}),
         LineElement(30, 1, 31, 0) + LineElement(30, 1, 32, 0) + LineElement(30, 1, 33, 0),
         {{102, true, 33}}},
    };
}

// The payload of the controller's message that sets a text or blob parameter to `bytes`.
PayloadStream valueMessage(const std::vector<uint8_t>& bytes)
{
    PayloadBuilder payload;
    payload.Byte(0).Int32(0).Int32(static_cast<int32_t>(bytes.size())).Raw(bytes.data(), bytes.size());
    return payload.Stream();
}

// The value set on parameter `handle`: kSetBytes of letters.
std::vector<uint8_t> setValue(int32_t handle)
{
    std::vector<uint8_t> bytes(kSetBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>('a' + (handle + i) % 26);
    return bytes;
}

class HostLongValues : public testing::TestWithParam<LongValuePatch>
{
};

// The values are set in the first block of a new audio thread, or in a later one: either way, no
// call of the block allocates or frees, and each value reaches the far end of its road.
TEST_P(HostLongValues, AValueSetByTheControllerReachesItsModulesWithoutTheHeap)
{
    const LongValuePatch& patch = GetParam();
    RegisterShellTestTypes();
    for (const int setInBlock : {0, 3})
    {
        BuiltMaster built(PatchWithParameters(patch.parameters,
                                              FirstContainer(0, 0, false, false, patch.modules, patch.lines)),
                          {.blockSize = kLongValueBlock});
        built.shell.queuedClients.reserve(64);
        TsAudioMaster& master = built.Master();
        std::vector<PayloadStream> messages;
        for (const LongValueSet& set : patch.sets)
            messages.push_back(valueMessage(setValue(set.handle)));

        int allocations = -1;
        int frees = -1;
        std::thread audio(
            [&]
            {
                for (int block = 0; block <= setInBlock; ++block)
                {
                    ASSERT_TRUE(master.EnterBlock());
                    if (block == setInBlock)
                    {
                        // As the patch's controller queue is read: in the block, the stock entered.
                        startCountingAllocations();
                        for (size_t i = 0; i < patch.sets.size(); ++i)
                            master.ReceiveQueueMessage(patch.sets[i].handle, que_msg_id::ppc, messages[i]);
                    }
                    master.ProcessEnteredBlock(kLongValueBlock, nullptr, nullptr, 0, 0);
                    master.LeaveBlock();
                }
                allocations = stopCountingAllocations();
                frees = countedFrees();
            });
        audio.join();

        EXPECT_EQ(allocations, 0) << "set in block " << setInBlock;
        EXPECT_EQ(frees, 0) << "set in block " << setInBlock;
        for (const LongValueSet& set : patch.sets)
        {
            const UPlug* far = built.Module(set.farModule)->plugs[0];
            const std::vector<uint8_t> expected = setValue(set.handle);
            std::vector<uint8_t> arrived;
            if (set.blob)
                arrived = *static_cast<const Blob*>(far->valuePointer);
            else
            {
                const auto* text = static_cast<const std::u16string*>(far->valuePointer);
                arrived.resize(text->size() * sizeof(char16_t));
                std::memcpy(arrived.data(), text->data(), arrived.size());
            }
            EXPECT_EQ(arrived, expected) << "module " << set.farModule << ", set in block " << setInBlock;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Patches, HostLongValues, testing::ValuesIn(longValuePatches()),
                         [](const testing::TestParamInfo<LongValuePatch>& info)
                         { return std::string(info.param.name); });
} // namespace
