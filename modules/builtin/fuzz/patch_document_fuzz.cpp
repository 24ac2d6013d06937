// libFuzzer target: arbitrary bytes as a patch document. Each input is read for the plug-in's buses
// as the processor reads it before any build, then builds an audio master with the built-in modules (latency
// compensation on, up to 50 ms), starts it, runs a few host blocks of audio and MIDI through whatever
// channels it declares, and destroys it.

#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/master/plugin_io_layout.h"
#include "engine/master/ts_audio_master.h"
#include "engine/parameters/testing/byte_streams.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace
{
constexpr int32_t kFrames = 200;      // not a multiple of the internal block size
constexpr int32_t kMaxChannels = 256; // more than any document needs to show a fault
constexpr int kBlocks = 4;
constexpr int32_t kLatencyUpTo50Ms = 1;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PluginIoLayout layout = ReadPluginIoLayout(text);
    if (layout.inputs < 0 || layout.outputs < 0)
        __builtin_trap();

    ByteQueue queue;
    FakeShellDsp shell;
    shell.guiQueue = &queue;
    TsAudioMaster master(48000.0f, &shell, kLatencyUpTo50Ms);
    master.SetBlockSize(96);
    master.BuildPatch(text);
    master.Start();

    const int32_t inputs = std::clamp(master.PluginInputChannelCount(), 0, kMaxChannels);
    const int32_t outputs = std::clamp(master.PluginOutputChannelCount(), 0, kMaxChannels);
    std::vector<float> in(static_cast<size_t>(std::max(inputs, 1)) * kFrames);
    std::vector<float> out(static_cast<size_t>(std::max(outputs, 1)) * kFrames);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    for (int32_t c = 0; c < inputs; ++c)
        inputPointers.push_back(in.data() + static_cast<size_t>(c) * kFrames);
    for (int32_t c = 0; c < outputs; ++c)
        outputPointers.push_back(out.data() + static_cast<size_t>(c) * kFrames);

    const uint8_t noteOn[] = {0x90, 60, 100};
    const uint8_t noteOff[] = {0x80, 60, 0};
    for (int block = 0; block < kBlocks; ++block)
    {
        if (block == 0)
            master.QueueHostMidi(10, noteOn, sizeof noteOn);
        if (block == 2)
            master.QueueHostMidi(0, noteOff, sizeof noteOff);
        master.ProcessHostBlock(kFrames, inputPointers.data(), outputPointers.data(), inputs, outputs);
    }
    master.StopPatch();
    return 0;
}
