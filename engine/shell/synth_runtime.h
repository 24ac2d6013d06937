#pragma once
// The DSP-side shell of one plug-in instance. The processor holds one and drives it from the host's
// threads. The shell owns the current audio master and rebuilds it from the patch document when the
// sample rate, the internal block size or a setting that shapes the graph changes; it owns the two
// byte queues between the DSP side and the controller side; and it keeps what survives a rebuild:
// persistent host-control values, the latencies modules reported, the patch latency last announced.
// Towards the engine it is the `ITsShellDsp` that the audio master and every module reach.
//
// Threads: Rebuild runs on a host thread (initialise, activate) or, forced after a reload request,
// on the audio thread at the start of a process call; never while a host block runs. The
// `ITsShellDsp` operations run on the audio thread, and during a build on the rebuilding thread.
// The controller-to-DSP queue is written by the processor (connection messages) and read on the
// audio thread; the DSP-to-controller queue is written on the audio thread and read by the
// processor's message thread. The shell mutex is held for a whole rebuild, while Latency reads and
// while a capture or restore reaches the engine, never across a wait; processing a block never
// takes it.

#include "engine/core/i_ts_shell_dsp.h"
#include "engine/queue/inter_thread_que.h"
#include "engine/shell/dsp_to_gui_queue.h"
#include "engine/shell/pending_writer_list.h"
#include "engine/shell/persistent_value_store.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class IShellServices;
class TsAudioMaster;

class SynthRuntime final : public ITsShellDsp
{
public:
    // Size in bytes of the ring of each queue.
    static constexpr int32_t kQueueBytes = 0x500000;

    SynthRuntime();
    // Stops and deletes the audio master, then frees the instance's shared tables and the queues.
    ~SynthRuntime() override;
    SynthRuntime(const SynthRuntime&) = delete;
    SynthRuntime& operator=(const SynthRuntime&) = delete;

    // The processor's services; not owned. [before the first block]
    void SetShellServices(IShellServices* services) { services_ = services; }

    // Builds a new audio master for `sampleRate` Hz and the host's maximum block size from the patch
    // document (UTF-8), carrying the parameter values of the current master across. Unless `force`,
    // nothing happens while the current master runs at the same rate and internal block size. An
    // empty text leaves a new master that is neither built nor started. `latencyMode`: 0 no latency
    // compensation, 1 up to 50 ms, 2 up to one second. Sends "ltnc" to the controller when the patch
    // latency changed. [host thread or audio thread, never during a host block]
    void Rebuild(int32_t sampleRate, int32_t hostMaxBlockSize, std::string_view patchText,
                 int32_t latencyMode, bool force);
    // The patch latency last announced, in samples. [any thread, takes the shell mutex]
    int32_t Latency();

    // The current engine's patch state (preset text without the unsaved parameters); empty without
    // an engine. Via the audio thread (while processing) it is made there before the next block,
    // waited for at most about 500 ms and then read here once the audio thread is outside a block.
    // A rebuild on the audio thread during the wait is safe: the new engine is asked instead.
    // [host thread, takes the shell mutex for moments, and for a capture read here]
    void CapturePatchState(std::string& out, bool viaAudioThread);
    // Hands a preset text to the current engine: applied now, or via the audio thread before its
    // next block (a rebuild meanwhile applies it first). Nothing without an engine.
    // [host thread, takes the shell mutex]
    void RestorePatchState(const std::string& text, bool viaAudioThread);

    // The current audio master; null until the first rebuild. A forced rebuild on the audio thread
    // replaces it, so other threads reach the engine through the shell's own operations.
    // [audio thread, other threads only while processing is stopped]
    TsAudioMaster* AudioMaster() const { return master_.get(); }
    // The engine asked for a forced rebuild; the processor serves it at the start of the next
    // process call. Rebuild clears it. [audio thread]
    bool ReloadRequested() const { return reloadRequested_.load(std::memory_order_acquire); }
    // The engine wants the host transport on every block. [audio thread]
    bool TransportWanted() const { return transportWanted_.load(std::memory_order_acquire); }
    // Written by the processor with the bytes of connection messages. [the processor's notify]
    IWriteableQue& GuiToDspQueue() { return guiToDsp_; }
    // Read by the processor's message thread. [message thread]
    DspToGuiQueue& DspToGuiQueueForReader() { return dspToGui_; }

    // ITsShellDsp.
    IWriteableQue* GuiQueue() override { return &dspToGui_; }
    void ServiceGuiToDspQueue() override;
    void ServiceDspToGui(int32_t sampleFrames, int32_t interval) override;
    void QueueClientForSend(QueClient* client) override { pendingWriters_.Add(client); }
    void EnableTransportUpdates() override { transportWanted_.store(true, std::memory_order_release); }
    // `defaultExtension` added when the name has none; the plug-in folder put in front of a name that
    // is not absolute (does not start with "/").
    void ResolveFileName(std::u16string& out, const std::u16string& name,
                         const std::u16string& defaultExtension) override;
    // The folder of the plug-in's own library file, ending in "/".
    void PluginFolder(std::u16string& out) override;
    void ShellText(std::u16string& out) override {}
    void RequestReload() override { reloadRequested_.store(true, std::memory_order_release); }
    void GetPersistentValue(ByteView& out, int32_t containerHandle, int32_t hostControl,
                            ByteView defaultValue) override;
    bool SetPersistentValue(int32_t containerHandle, int32_t hostControl, ByteView value) override;
    void Reserved11() override {}
    int32_t Reserved12() override { return 0; }
    std::unordered_map<int32_t, int32_t>& LatencyTable() override { return latencies_; }
    void Reserved14() override {}

    const PendingWriterList& PendingWriters() const { return pendingWriters_; }

private:
    IShellServices* services_ = nullptr;
    std::unique_ptr<TsAudioMaster> master_;
    PendingWriterList pendingWriters_;
    interThreadQue guiToDsp_{kQueueBytes};
    DspToGuiQueue dspToGui_{kQueueBytes};
    PersistentValueStore persistentValues_;
    std::unordered_map<int32_t, int32_t> latencies_;
    std::atomic<bool> transportWanted_{false};
    std::atomic<bool> reloadRequested_{false};
    int32_t announcedLatency_ = 0;
    uint32_t buildCount_ = 0; // counts rebuilds, so a waiting capture notices a new engine
    std::mutex mutex_;
};
