#pragma once
// ADelayProcessor: the plug-in's VST3 audio processor. It owns the runtime shell that runs the
// embedded patch and turns the host's calls into the shell's and the audio master's operations:
// it builds the engine from "dsp.ts.xml", declares the buses the patch needs, rebuilds the engine
// when the processing setup changes, carries the state to and from the engine, reports the
// latency, runs the process call, and carries the connection messages between the controller and
// the engine (the message thread sends the engine's side).
//
// Threads: initialize, setActive, getState, setState, setBusArrangements and the latency query
// come on host threads; process on the audio thread; notify on the connection's thread. The engine
// is rebuilt on host threads while processing is stopped, or on the runtime shell's worker thread
// when the engine asked for it; the audio thread takes a new engine over at the start of a process
// call. Host threads reach the engine only through the runtime shell, which keeps them apart from
// the audio thread and from such a rebuild.

#include "engine/events/transport_record.h"
#include "engine/shell/i_shell_services.h"
#include "engine/shell/synth_runtime.h"
#include "plugin/processor/message_sender.h"
#include "plugin/processor/queue_retry_timer.h"
#include "vst/audio_effect.h"

#include <atomic>
#include <cstdint>
#include <vector>

class TsAudioMaster;
struct PluginIoLayout;

class ADelayProcessor : public vst3::AudioEffect, public IShellServices, private MessageOutlet
{
public:
    ADelayProcessor();
    // Stops the message thread, then the engine.
    ~ADelayProcessor() override;

    // The factory's "latencyCompensation" setting, given right after creation; passed to every
    // engine build (0 none, 1 up to 50 ms, 2 up to one second).
    void SetLatencyMode(int32_t mode) { latencyMode_ = mode; }

    // Declares the buses the patch document asks for (after the base's initialisation succeeded)
    // and starts the message thread; answers the base's result. The engine is not built yet: the
    // first activation builds it, at the processing setup the host gave by then (or a request for
    // the state before then, see getState).
    vst3::tresult initialize(vst3::FUnknown* context) override;

    // The base's faces, and the process's ILeftOutModules face for a host that asks which module
    // types the patch builds left out (plugin/protocol/left_out_modules_query.h).
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;

    // IComponent.
    // Activation builds the engine the first time, and rebuilds it when the sample rate or internal
    // block size changed.
    vst3::tresult setActive(vst3::TBool state) override;

    // IAudioProcessor. The interfaces call it only while inactive: while active it is refused
    // (kResultFalse) and changes nothing, as is a sample rate the engine cannot run
    // (engine/util/sample_rate_range.h) or a maximum block size below 1; a refused setup keeps the
    // one before it.
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    // The state chunk of the patch state (as it stands at the start of a block while processing;
    // before the first activation, the state the host set, else that of an engine built for it at
    // the processing setup given so far; empty before initialize); false when the stream does not
    // take it whole.
    vst3::tresult getState(vst3::IBStream* state) override;
    // Applies the chunk's text to the engine (at the start of a block while processing; before the
    // first activation, to the engine it builds): the values it names change, the others stay. A
    // second state before the first activation builds the engine at the setup given so far, so
    // that it names values on top of the first as it would later. kResultFalse, restoring
    // nothing, for a chunk whose byte count is unreadable or corrupt, an empty text or a text that
    // is no preset text.
    vst3::tresult setState(vst3::IBStream* state) override;

    // IAudioProcessor.
    // Only one input and one output bus of equal arrangement go to the base; anything else is
    // refused with kResultFalse.
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                     vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
    // The patch latency last announced, in samples.
    vst3::uint32 getLatencySamples() override;
    // [audio thread] Always kResultOk; no lock, no allocation. Only a block without an engine is
    // silent (or one that starts while a host thread holds the engine because no block had started
    // for a while).
    vst3::tresult process(vst3::ProcessData& data) override;

    // IConnectionPoint: a connection message's bytes go into the engine's controller-to-DSP queue;
    // other messages to the base; bytes that spill beyond the queue's ring move on at the retry
    // timer's ticks. [the connection's thread, takes the GUI lock; the queue's writer with the ticks]
    vst3::tresult notify(vst3::IMessage* message) override;

    // IShellServices. [audio thread, no lock]
    void WakeMessageSender() override { messageSender_.Wake(); }

    // For tests: the runtime shell.
    SynthRuntime& Runtime() { return runtime_; }

private:
    // MessageOutlet: messages made by the host's IHostApplication, sent to the connected peer.
    vst3::Ptr<vst3::IMessage> CreateMessage() override { return allocateMessage(); }
    void SendMessage(vst3::IMessage* message) override { sendMessage(message); }

    // Rebuilds the engine from the embedded patch at the current processing setup (see
    // SynthRuntime::Rebuild for when it does nothing). [host thread, processing stopped]
    void RebuildEngine();
    void DeclareBuses(const PluginIoLayout& layout);

    // [audio thread] The steps of process.
    void QueueParameterChanges(TsAudioMaster& master, vst3::IParameterChanges& changes,
                               vst3::int32 numSamples);
    // Reads at most 2 n events in a block of n samples beyond the room the engine keeps for a
    // host's MIDI controls (TsAudioMaster::kHostPointsPerParameter for each of its
    // kHostMidiControls), and stops at the first event the list cannot give.
    static void QueueEvents(TsAudioMaster& master, vst3::IEventList& events, vst3::int32 numSamples);

    SynthRuntime runtime_;
    QueueRetryTimer guiToDspRetry_{runtime_.GuiToDspQueue()};
    TransportRecord transport_;
    std::vector<float*> inputChannels_;
    std::vector<float*> outputChannels_;
    std::vector<int32_t> inputBusWidths_; // channels of each declared bus
    std::vector<int32_t> outputBusWidths_;
    bool stereoPairs_ = true;
    int32_t latencyMode_ = 0;
    // Between setActive(true) and setActive(false); read by a setup that may come on another thread.
    std::atomic<bool> active_{false};
    MessageSender messageSender_{*this};
};
