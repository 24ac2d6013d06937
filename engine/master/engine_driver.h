#pragma once
// Runs a patch without a plug-in host: builds a patch document into an audio master, then runs host
// blocks of any size on the caller's input buffers and hands back the outputs and the MIDI the
// patch sent. It drives the engine's tests and benchmarks, and gives whole-plug-in tests the output
// the engine makes of a patch to compare the plug-in's with. (The command-line host runs the built
// plug-in through its VST3 interfaces, not this driver.)
//
// The driver stands in for the runtime shell: it keeps persistent values and reported latencies in
// memory, and it has no controller side (messages to the controller are dropped, nothing arrives
// from one). All calls on one thread.

#include "engine/core/i_ts_shell_dsp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

class TsAudioMaster;

class EngineDriver
{
public:
    struct Settings
    {
        float sampleRate = 48000.0f;
        int32_t maxBlockSize = 512; // the host's maximum block size
        int32_t latencyMode = 0;    // 0 no compensation, 1 up to 50 ms, 2 up to one second
        bool offline = false;       // renders as a host's offline processing does
    };

    // One MIDI message the patch sent: its absolute sample clock and bytes.
    struct MidiMessage
    {
        int64_t time;
        std::vector<uint8_t> bytes;
    };

    // Builds and starts the patch. A text that does not parse gives an empty, silent patch.
    EngineDriver(std::string_view patchText, const Settings& settings);
    ~EngineDriver();
    EngineDriver(const EngineDriver&) = delete;
    EngineDriver& operator=(const EngineDriver&) = delete;

    int32_t InputCount() const;
    int32_t OutputCount() const;
    bool WantsMidiInput() const;
    int32_t Latency() const;
    int32_t InternalBlockSize() const;
    int64_t SampleClock() const;

    // MIDI for the next host block, `sampleOffset` samples into it.
    void QueueMidi(int32_t sampleOffset, std::span<const uint8_t> bytes);

    // One host block of `frames` samples: host input channel c
    // is inputs[c] (missing channels read silence); outputs[c] receives host output channel c (each
    // at least `frames` long; channels beyond the patch's outputs are zeroed).
    void ProcessBlock(int32_t frames, std::span<const float* const> inputs, std::span<float* const> outputs);

    // Runs whole signals through the patch, cut into host blocks whose sizes repeat `blockSizes`
    // (the maximum block size when empty): inputs[c] is host input c, all of one length. Returns
    // one output signal of that length per patch output.
    std::vector<std::vector<float>> Render(const std::vector<std::vector<float>>& inputs,
                                           std::span<const int32_t> blockSizes);

    // The MIDI the patch sent since the last call, in the order sent.
    std::vector<MidiMessage> TakeMidiOutput();

    TsAudioMaster& Master() { return *master_; }

private:
    // The runtime shell's part that a running patch needs.
    class Shell final : public ITsShellDsp
    {
    public:
        IWriteableQue* GuiQueue() override { return nullptr; }
        void ServiceGuiToDspQueue() override {}
        void ServiceDspToGui(int32_t sampleFrames, int32_t interval) override {}
        void QueueClientForSend(QueClient* client) override {}
        void EnableTransportUpdates() override {}
        void ResolveFileName(std::u16string& out, const std::u16string& name,
                             const std::u16string& defaultExtension) override;
        void PluginFolder(std::u16string& out) override { out.clear(); }
        void ShellText(std::u16string& out) override { out.clear(); }
        void RequestReload() override {}
        void GetPersistentValue(ByteView& out, int32_t containerHandle, int32_t hostControl,
                                ByteView defaultValue) override;
        bool SetPersistentValue(int32_t containerHandle, int32_t hostControl, ByteView value) override;
        void Reserved11() override {}
        int32_t Reserved12() override { return 0; }
        std::unordered_map<int32_t, int32_t>& LatencyTable() override { return latencies_; }
        void Reserved14() override {}

    private:
        std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> persistent_;
        std::unordered_map<int32_t, int32_t> latencies_;
    };

    Shell shell_;
    std::unique_ptr<TsAudioMaster> master_;
    int32_t maxBlockSize_;
    std::vector<const float*> inputPointers_;
    std::vector<float*> outputPointers_;
};
