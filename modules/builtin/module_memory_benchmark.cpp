// Memory a voice-rich patch holds: a 16-voice container in which "Midi to CV" gates a "Wave Player"
// (a 5 s stereo file) into a "Delay" (its default 0.25 s), and the same container with the delay
// alone and with the wave player alone. Each case builds the patch through the engine driver, plays
// a note on every voice, lets the files load and reports the heap the engine holds then (glibc's
// count of bytes in use, mapped blocks included) as "held_MiB".

#include "modules/builtin/files/testing/wave_builder.h"

#include "engine/master/engine_driver.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kVoices = 16;
constexpr int32_t kBlock = 128;
constexpr float kSampleRate = 48000.0f;

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A 5 s stereo 16-bit file of a quiet sine, written once per run.
const std::string& waveFile()
{
    static const std::string path = []
    {
        const std::string name =
            (std::filesystem::temp_directory_path() / "ts_module_memory_benchmark.wav").string();
        const int32_t frames = 5 * 48000;
        std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
        for (int32_t i = 0; i < frames; ++i)
        {
            const auto value = static_cast<int16_t>(8000.0 * std::sin(0.05 * i));
            samples[static_cast<size_t>(i) * 2] = value;
            samples[static_cast<size_t>(i) * 2 + 1] = value;
        }
        const std::vector<uint8_t> bytes =
            WaveBuilder().Format(1, 2, 16, 16, -1, 48000).Pcm16(samples).File();
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return name;
    }();
    return path;
}

// The 16-voice container (Id 2): "Midi to CV" (10) gates the wave player (11) and/or feeds the delay
// (12), whose "Modulation" follows the velocity; the last of them is the container's audio output,
// summed over the voices.
std::string voicePatch(bool wavePlayer, bool delay)
{
    std::string modules =
        R"(<Module Type="Midi to CV" Id="10"><Plugs><Plug Idx="13" Default="0"/></Plugs></Module>)";
    std::string lines = R"(<Line From="3" FromPin="1" To="10" ToPin="0"/>)";
    int last = 10;
    int lastPin = 3; // the gate
    if (wavePlayer)
    {
        modules += R"(<Module Type="Wave Player" Id="11"><Plugs><Plug Idx="4" Default=")" + waveFile() +
                   R"("/></Plugs></Module>)";
        lines += R"(<Line From="10" FromPin="3" To="11" ToPin="0"/>)";
        last = 11;
        lastPin = 2;
    }
    if (delay)
    {
        modules += R"(<Module Type="Delay" Id="12"/>)";
        lines += "<Line From=\"" + std::to_string(last) + "\" FromPin=\"" + std::to_string(lastPin) +
                 R"(" To="12" ToPin="0"/>)";
        // The velocity sets each voice's own delay time: a module whose nonlinear input differs from
        // voice to voice runs a copy per voice.
        lines += R"(<Line From="10" FromPin="5" To="12" ToPin="1"/>)";
        last = 12;
        lastPin = 2;
    }
    lines += "<Line From=\"" + std::to_string(last) + "\" FromPin=\"" + std::to_string(lastPin) +
             R"(" To="3" ToPin="0"/>)";
    return R"(<Document><DSP><Module Type="Container" Id="1"><PatchManager><Parameters/></PatchManager><Modules>
<Module Type="Container" Id="2" ExpandInline="0" Polyphonic="1" VoiceCount=")" +
           std::to_string(kVoices) + R"(" VoiceReserveCount="0">
 <Plugs><Plug Direction="1" Datatype="5"/><Plug Direction="0" Datatype="2"/></Plugs>
 <PatchManager><Parameters>
  <Parameter DataType="22" Handle="100" ContainerHandle="2" HostControl="6" MIDI="335544320" isPolyphonic="1" isPolyphonicGate="1" VoiceCount="128" PatchCount="1"/>
  <Parameter DataType="22" Handle="101" ContainerHandle="2" HostControl="7" MIDI="318767104" isPolyphonic="1" VoiceCount="128" PatchCount="1"/>
  <Parameter DataType="22" Handle="102" ContainerHandle="2" HostControl="8" MIDI="352321536" isPolyphonic="1" VoiceCount="128" PatchCount="1"/>
  <Parameter DataType="22" Handle="103" ContainerHandle="2" HostControl="5" MIDI="402653184" isPolyphonic="1" VoiceCount="128" PatchCount="1"/>
 </Parameters></PatchManager>
 <Modules>
  <Module Type="IO Mod" Id="3"><Plugs>
   <Plug Direction="0" Datatype="5" TiedTo="2" TiedToPinIdx="3"/>
   <Plug Direction="1" Datatype="2" TiedTo="2" TiedToPinIdx="4"/>
  </Plugs></Module>
  )" + modules +
           R"(
 </Modules>
 <Lines>)" +
           lines +
           R"(</Lines>
</Module></Modules></Module></DSP></Document>)";
}

void HeldMemory(benchmark::State& state, bool wavePlayer, bool delay)
{
    const std::string patch = voicePatch(wavePlayer, delay);
    for (auto _ : state)
    {
        const size_t before = heapInUse();
        EngineDriver driver(patch, {.sampleRate = kSampleRate, .maxBlockSize = kBlock});
        std::vector<float> output(kBlock);
        float* outputs[] = {output.data()};
        for (int32_t note = 0; note < kVoices; ++note)
        {
            const uint8_t on[] = {0x90, static_cast<uint8_t>(48 + note), 100};
            driver.QueueMidi(0, on);
            driver.ProcessBlock(kBlock, {}, outputs);
        }
        // Blocks for half a second of wall time: the worker loads the files meanwhile.
        float peak = 0.0f;
        for (int32_t block = 0; block < 250; ++block)
        {
            driver.ProcessBlock(kBlock, {}, outputs);
            for (float sample : output)
                peak = std::max(peak, std::fabs(sample));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const size_t held = heapInUse() - before;
        state.counters["held_MiB"] = static_cast<double>(held) / (1024.0 * 1024.0);
        state.counters["output_peak"] = peak;
    }
}
} // namespace

BENCHMARK_CAPTURE(HeldMemory, DelayAndWavePlayer16Voices, true, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeldMemory, Delay16Voices, false, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeldMemory, WavePlayer16Voices, true, false)->Iterations(1)->Unit(benchmark::kMillisecond);
