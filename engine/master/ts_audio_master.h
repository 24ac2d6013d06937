#pragma once
// The audio master of one plug-in instance: it builds the module graph from the patch document, owns
// it (through the top container), keeps the map from module handles to objects, runs the graph host
// block by host block, and answers what modules ask of their engine (ITsAudioMaster).
//
// Life: constructed by the runtime shell, given its internal block size, built (BuildPatch), started
// (Start), run (ProcessHostBlock) until the shell stops (StopPatch) and deletes it.
// Building and starting run on the rebuilding thread before any audio; everything else runs on the
// host's audio thread. Nothing is locked, except the process-wide shared-table list.
//
// A patch text that does not parse, or has no top container, builds an empty, silent patch: no
// channels, no MIDI, latency 0; such a master starts and runs host blocks without effect.

#include "engine/core/audio_master_base.h"
#include "engine/core/event_processor.h"
#include "engine/events/event_memory.h"
#include "engine/events/handle_table.h"
#include "engine/events/samp_block.h"
#include "engine/events/transport_record.h"
#include "engine/master/host_midi_control_points.h"
#include "engine/queue/inter_thread_que_user.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ITsShellDsp;
class MidiOutRing;
class PackedXmlElement;
class IDspPatchManager;
class ug_base;
class ug_container;
class ug_patch_automator;
class ug_vst_in;
class ug_vst_out;

class TsAudioMaster : public EventProcessor, public interThreadQueUser, public AudioMasterBase
{
public:
    // The master's own handle.
    static constexpr int32_t kHandle = -4;
    // The first handle of modules and parameters the engine makes; later ones count down.
    static constexpr int32_t kFirstDynamicHandle = -20;

    // `latencyMode`: 1 limits compensated latency to 50 ms, 2 to one second, anything else to 0
    // (no compensation). [rebuilding thread]
    TsAudioMaster(float sampleRate, ITsShellDsp* shell, int32_t latencyMode);
    // Deletes the whole graph.
    ~TsAudioMaster() override;
    TsAudioMaster(const TsAudioMaster&) = delete;
    TsAudioMaster& operator=(const TsAudioMaster&) = delete;

    // ITsAudioMaster.
    float SampleRate() override { return sampleRate_; }
    int32_t BlockSize() override { return blockSize_; }
    int32_t LatencyLimit() override { return latencyLimit_; }
    int32_t SilenceOptimisation() override { return silenceOptimisation_ ? 1 : 0; }
    void SetSilenceOptimisation(bool enabled) override { silenceOptimisation_ = enabled; }
    bool IsPatchMaster() override { return true; }
    void RegisterHandle(dsp_msg_target* object, int32_t handle) override
    {
        handles_.Register(object, handle);
    }
    void UnregisterHandle(int32_t handle) override { handles_.Unregister(handle); }
    void RegisterDynamicModule(dsp_msg_target* object) override { handles_.RegisterDynamic(object); }
    dsp_msg_target* FindByHandle(int32_t handle) override { return handles_.Find(handle); }
    ITsShellDsp* Shell() override { return shell_; }
    void AttachSharedTable(const std::u16string& name, LookupTable*& out, int32_t key, int32_t entryCount,
                           bool integerTable, bool create, bool processWide) override;
    void ServiceGuiQueue() override;
    const TransportRecord* TransportInfo(int32_t wantedFields) override;
    void AddTransportListener(ug_base* module) override;
    int64_t TranslateTimestamp(ug_container* source, int64_t timestamp) override { return timestamp; }
    int32_t ReservedQuery() override { return -1; }
    void RequestReload() override;
    void SendFadeDone() override;
    void ReportLatency(int32_t moduleHandle, int32_t samples) override;
    // "TS LatencyAdjust" (audio, its delay handed to its SDK part) or "TS LatencyAdjust-eventbased2"
    // (other datatypes, given the plugs of `datatype`). (ts_audio_master_build.cpp)
    ug_base* InsertLatencyAdjuster(IModuleContainer& container, int32_t datatype, int32_t delay) override;

    // Set by the shell right after construction (ComputeInternalBlockSize); at least 1.
    void SetBlockSize(int32_t blockSize);
    // The most samples the host passes in one block, set by the shell before Start: the event stock
    // keeps room for the points of blocks that long (4,096 until set, or for 0). [building thread]
    void SetHostMaximumBlock(int32_t frames) { hostMaximumBlock_ = frames > 0 ? frames : 4096; }
    // Whether the host renders offline (its process mode), set before each block. Offline, modules
    // wait on the audio thread for the work they hand to the worker thread (a table built, a file
    // loaded), so that a render never depends on the worker's timing. [audio thread]
    void SetOfflineProcessing(bool offline) { offline_ = offline; }
    bool OfflineProcessing() const { return offline_; }

    // Building (ts_audio_master_build.cpp). [rebuilding thread]
    // Parses the patch document ("Document" / "DSP" / the top container's "Module") and builds,
    // connects, hooks up and finishes the graph.
    void BuildPatch(std::string_view patchText);
    // Builds the "Modules" and "Lines" of `element` into `container`; `master` is the audio master of
    // the modules made (this master, or an oversampler's).
    void BuildContainer(ITsAudioMaster* master, ug_container* container, ug_container* patchManagerContainer,
                        const PackedXmlElement& element);
    // An oversampled container: an oversampler joins `parent` (under `master`), owns `nested`, and
    // the element is built inside it, under the oversampler as audio master.
    void BuildOversampledContainer(ITsAudioMaster* master, ug_container* parent, ug_container* nested,
                                   int32_t factor, const PackedXmlElement& element);
    // Binds the host's audio channels and MIDI to the plugs of the patch's first container through
    // "VST Input" and "VST Output".
    void HookUpPluginIo();
    // A feedback-delay sending half made during the build; FinishFeedbackPairs works through them.
    void AddFeedbackModule(ug_base* module) { feedbackModules_.push_back(module); }
    void FinishFeedbackPairs();
    // The audio outputs of containers and "IO Mod"s that nothing reads once the build joined the
    // modules on either side straight share one block: such a module writes no samples, so each
    // would hold a block no one reads. [building thread, the graph complete]
    void ShareUnreadBoundaryBlocks();

    // Running. Start: prepares the first block (run list, started modules, each module's
    // PrepareFirstBlock) [rebuilding thread].
    void Start();
    void StopPatch();
    // One host block of `frames` samples: hands the host's buffers to the plug-in I/O modules, then
    // runs the block in slices on the internal block grid. Separate channel buffers have stride 1;
    // `keptValue` is passed on and not used. When another thread holds the graph the outputs are
    // silent. [audio thread]
    void ProcessHostBlock(int32_t frames, const float* const* inputs, float* const* outputs,
                          int32_t inputCount, int32_t outputCount, int32_t inputStride = 1,
                          int32_t outputStride = 1, int32_t keptValue = 0);
    // The same for a caller that entered the block itself (EnterBlock). [audio thread, in a block]
    void ProcessEnteredBlock(int32_t frames, const float* const* inputs, float* const* outputs,
                             int32_t inputCount, int32_t outputCount, int32_t inputStride = 1,
                             int32_t outputStride = 1, int32_t keptValue = 0);

    // How many points of one host parameter a host block may bring without the engine allocating:
    // the event stock keeps room for this many values of every host-automated parameter with steps
    // (QueueHostParameter) and of each of the kHostMidiControls controls of a MIDI channel
    // (QueueHostMidi) in one block. Hosts that set a parameter on more samples of a block are
    // thinned to this by their caller.
    static constexpr int32_t kHostPointsPerParameter = 16;
    // A parameter that moves continuously (ContinuousHostValue) follows the curve a host draws
    // through its points: the caller passes one line per cell of the block (QueueHostRamp), the
    // block cut into cells of kHostCurveCellSamples samples, or of more where that would make more
    // than kHostCurveCells, and one more cell where the cells' grid cuts its first one short. The
    // stock keeps room for HostCurvePoints(the host's maximum block) lines of every such parameter.
    static constexpr int32_t kHostCurveCellSamples = 32;
    static constexpr int32_t kHostCurveCells = 128;
    // The lines a host block of `frames` samples passes at most for one such parameter.
    static constexpr int32_t HostCurvePoints(int32_t frames)
    {
        const int64_t cells = (int64_t{frames} + kHostCurveCellSamples - 1) / kHostCurveCellSamples;
        return static_cast<int32_t>(std::clamp<int64_t>(cells, 1, kHostCurveCells)) + 1;
    }
    // The controls of a MIDI channel a host may automate as parameters: 128 controllers, the channel
    // pressure and the pitch bend.
    static constexpr int32_t kHostMidiControls = 130;

    // Host MIDI at `sampleOffset` into the coming block, queued on every input fed by "VST Input"'s
    // MIDI output. [audio thread]
    void QueueHostMidi(int32_t sampleOffset, const uint8_t* bytes, int32_t length);
    // The message of one of the kHostMidiControls controls a host automates as a parameter, at
    // `sampleOffset`: gathered with the others of the block until FlushHostMidiControls queues them
    // all as QueueHostMidi does, in time order, those of one sample in the order they came (what
    // queueing them one by one gives, without walking each module's events back past every later
    // one). Call FlushHostMidiControls before any other MIDI of the block. [audio thread]
    void QueueHostMidiControl(int32_t sampleOffset, const uint8_t* bytes, int32_t length);
    void FlushHostMidiControls();
    // A queue message from the controller, delivered by handle. [audio thread]
    bool ReceiveQueueMessage(int32_t handle, int32_t id, my_input_stream& payload) override;

    // Who holds the graph. The audio thread enters each host block and leaves it; another thread
    // (the runtime shell, for the patch state or a rebuild) takes the graph between two blocks and
    // releases it. Each answers false, changing nothing, while the other holds it: a block is then
    // skipped, and the taker tries again later. From EnterBlock to LeaveBlock the calling thread's
    // events come from the master's own caches, so a block allocates nothing on a thread it never ran
    // on before. [EnterBlock, LeaveBlock: audio thread; TakeGraph, ReleaseGraph: any other thread; no
    // lock]
    bool EnterBlock();
    void LeaveBlock();
    bool TakeGraph();
    void ReleaseGraph();
    // The patch state: the top patch manager's preset text (UTF-8), with or without the parameters
    // that are not saved with presets; and applying such a text. [the thread that holds the graph,
    // or the building thread]
    void CapturePatchState(std::string& out, bool includeUnsaved);
    void RestorePatchState(const std::string& text);
    // Host automation of the parameter with host index `index` (normalised 0..1), `sampleOffset`
    // samples into the coming block. [audio thread]
    void QueueHostParameter(int32_t sampleOffset, int32_t index, float normalized);
    // Host automation of a parameter that moves continuously (ContinuousHostValue): `normalized` is
    // reached by a straight line over `samples` samples from `sampleOffset`. [audio thread]
    void QueueHostRamp(int32_t sampleOffset, int32_t index, float normalized, int32_t samples);
    // Whether the parameter with host index `index` moves continuously (a float, not a list, switch
    // or integer); if so, `normalized` is where it stands once the values queued so far are taken
    // (0..1): where a host's curve through the coming block's points starts. False, leaving
    // `normalized` unchanged, otherwise. [audio thread]
    bool ContinuousHostValue(int32_t index, float& normalized) const;
    // The host transport of the coming block: kept for TransportInfo and handed to every transport
    // listener in the order they were added. [audio thread]
    void UpdateTransport(const TransportRecord& transport);

    // What the processor asks of the patch.
    int32_t PatchLatency() const;
    int32_t PluginInputChannelCount() const;
    int32_t PluginOutputChannelCount() const;
    bool WantsMidiInput() const;
    // The MIDI the patch sent during the last host block; null for an empty patch.
    MidiOutRing* PluginOutputMidiRing();

    ug_container* TopContainer() const { return topContainer_; }
    IDspPatchManager* TopPatchManager() const { return topPatchManager_; }
    ug_vst_in* PluginInput() const { return vstIn_; }
    ug_vst_out* PluginOutput() const { return vstOut_; }
    bool IsStarted() const { return started_; }
    int32_t GuiServiceInterval() const { return guiServiceInterval_; }

private:
    // Requests that wait for the start of the next host block: a changed reported latency.
    void ServiceRequests();
    // The clock of the top patch manager's container at `sampleOffset` into the coming block.
    int64_t HostParameterTime(int32_t sampleOffset) const;
    // Connections of the output plugs of the modules in the run list. [building thread]
    size_t OutputConnectionCount() const;
    // The long values a text or blob that the host sets (through a parameter) holds at once in the
    // block that takes it: one on each connection of the parameter setters' text and blob outputs
    // and, on from each module they reach, of its own text and blob outputs, which may pass the value
    // on at any length; and one more while a value replaces another queued for the same time. None
    // when no parameter is a text or blob. [building thread]
    size_t HostLongValueConnectionCount() const;
    // The events a host block brings at most when the host sets every parameter and MIDI control on
    // as many samples of it as its caller passes on (kHostPointsPerParameter, or
    // HostCurvePoints(hostMaximumBlock_) for a parameter that moves continuously). [building thread, the
    // graph started]
    size_t HostPointEventCount() const;
    // The connections of the outputs of the modules that the first `plugs` plugs of `module` reach.
    static size_t OnwardConnectionCount(const ug_base& module, size_t plugs = SIZE_MAX);
    // ProcessHostBlock's run of the slices once the host's buffers are handed over.
    void RunBlock(int32_t frames);
    // A slice that ends within a group of the host block's end is read and written in the host's
    // channels when its whole groups fit there; a module with an event in it would read groups from
    // wherever the event splits it, which may reach past the channels' end: the plug-in I/O modules
    // then keep the rest of the block in their own blocks. Not for "VST Output", whose copy reads
    // exactly its sub-blocks.
    void GuardSplitSlice(const EventProcessor& module) override;
    // Only a module with an audio plug reads or writes a host's channel (through a view lent to its
    // input or shown at its output), and "VST Output" copies exactly its sub-blocks: the slices of
    // any other module may split anywhere (the patch automator's controller-queue tick, parameter
    // setters, MIDI modules).
    bool SplitsNeedGuard(const EventProcessor& object) const override;

    ITsShellDsp* shell_;
    float sampleRate_;
    int32_t blockSize_ = 96;
    int32_t hostMaximumBlock_ = 4096;
    int32_t latencyLimit_;
    bool silenceOptimisation_ = true;
    bool started_ = false;
    bool offline_ = false;
    std::atomic<bool> serviceRequested_{false};
    bool latencyCheckRequested_ = false;
    std::atomic<int32_t> graphUser_{0}; // who holds the graph: nobody, a host block, another thread
    // The caches of the events and payloads of the master's blocks, filled when the master starts
    // and entered by whichever thread runs a block (EnterBlock to LeaveBlock).
    event_memory::Stock eventStock_;
    HostMidiControlPoints hostMidiControls_; // room for them where the patch takes MIDI
    int32_t guiServiceInterval_;
    TransportRecord transport_;

    ug_container* topContainer_ = nullptr; // owned: the whole graph
    ug_vst_in* vstIn_ = nullptr;           // modules of the top container
    ug_vst_out* vstOut_ = nullptr;
    IDspPatchManager* topPatchManager_ = nullptr;

    // The block that the boundary outputs nothing reads share.
    std::unique_ptr<USampBlock> unreadBoundaryBlock_;
    HandleTable handles_{kFirstDynamicHandle};
    std::vector<ug_patch_automator*> transportListeners_; // the modules told of host transport
    std::vector<ug_base*> feedbackModules_;
};

// The patch's audio master above `module`, through any oversamplers; null under another master.
TsAudioMaster* FindTsAudioMaster(const ug_base& module);
