// A meter's reading reaches the panel through its parameter and the DSP-to-controller queue. This
// program counts every global allocation while a "Volt Meter" keeps reading with that queue full:
// the patch runs on, nothing allocates, and once the controller side has read the queue the
// parameter sends its newest reading.
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/testing/allocation_counter.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/testing/shell_test_patch.h"
#include "engine/master/ts_audio_master.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/shell/synth_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kFrames = 96;
constexpr int32_t kReadingParameter = 100;
constexpr int32_t kServiceInterval = 800; // samples: about 1/60 s

// The meter (Id 10, AC RMS at the Fast rate) reads the plug-in input, which also passes straight to
// the output; its reading is parameter 100.
std::string meterPatch()
{
    RegisterShellTestTypes();
    const std::string modules =
        ModuleElement("Volt Meter", 10, R"(<Plug Idx="1" Default="1"/><Plug Idx="2" Default="5"/>)");
    const std::string lines = LineElement(3, 0, 10, 0) + LineElement(3, 0, 3, 1);
    return PatchWithParameters(
        ParameterElement(kReadingParameter, kFloatParameter, "0", "Module=\"10\" ModuleParamId=\"0\""),
        FirstContainer(1, 1, false, false, modules, lines));
}

// Fills the queue with messages for nobody, to the last byte.
void fillQueue(IWriteableQue& queue)
{
    constexpr auto kHeader = static_cast<int32_t>(sizeof(QueMessageHeader));
    const std::vector<uint8_t> payload(4096, 0);
    for (int32_t room = queue.FreeSpace(); room >= kHeader; room = queue.FreeSpace())
    {
        const int32_t size = std::min(static_cast<int32_t>(payload.size()), room - kHeader);
        my_msg_que_output_stream stream(queue, -999, que_msg_id::ppc);
        stream << size;
        stream.Write(payload.data(), size);
    }
    queue.Send();
}

// The handles of the messages waiting in the queue; the queue is emptied.
std::vector<int32_t> takeHandles(SynthRuntime& runtime)
{
    DspToGuiQueue& queue = runtime.DspToGuiQueueForReader();
    std::vector<int32_t> handles;
    while (queue.ReadableBytes() >= static_cast<int32_t>(sizeof(QueMessageHeader)))
    {
        QueMessageHeader header{};
        queue.Read(sizeof header, &header);
        handles.push_back(header.handle);
        queue.Skip(header.size);
    }
    return handles;
}
} // namespace

TEST(MeterQueue, AFullQueueCostsReadingsButNeitherTheAudioNorAnAllocation)
{
    SynthRuntime runtime;
    runtime.Rebuild(48000, kFrames, meterPatch(), 0, true);
    ASSERT_NE(runtime.AudioMaster(), nullptr);
    auto* reading =
        dynamic_cast<dsp_patch_parameter_base*>(runtime.AudioMaster()->FindByHandle(kReadingParameter));
    ASSERT_NE(reading, nullptr);

    std::vector<float> in(kFrames), out(kFrames);
    const float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    int64_t clock = 0;
    auto block = [&]
    {
        for (int32_t i = 0; i < kFrames; ++i, ++clock)
            in[static_cast<size_t>(i)] = 0.5f * std::sin(0.02f * static_cast<float>(clock));
        runtime.AudioMaster()->ProcessHostBlock(kFrames, inputs, outputs, 1, 1);
        runtime.AudioMaster()->Shell()->ServiceDspToGui(kFrames, kServiceInterval);
    };

    fillQueue(*runtime.AudioMaster()->Shell()->GuiQueue());
    for (int round = 0; round < 50; ++round)
        block();

    startCountingAllocations();
    for (int round = 0; round < 2000; ++round)
        block();
    const int allocations = stopCountingAllocations();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(out, in);

    // The meter read on (an AC reading of a 5 V sine) though nothing of it could be sent.
    const std::vector<int32_t> waiting = takeHandles(runtime);
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), kReadingParameter), 0);
    EXPECT_NEAR(std::stof(reading->GetValueText(reading->CurrentPatch(), 0)), 5.0f / std::sqrt(2.0f), 0.05f);

    // Two updates of the Fast rate (every 9600 samples).
    for (int round = 0; round < 200; ++round)
        block();
    const std::vector<int32_t> sent = takeHandles(runtime);
    EXPECT_GE(std::count(sent.begin(), sent.end(), kReadingParameter), 1);
}
