#pragma once
// The DSP-side shell of one plug-in instance. The processor holds one and drives it from the host's
// threads. The shell owns the audio master and replaces it with a new one built from the patch
// document when the sample rate, the internal block size or a setting that shapes the graph
// changes; it owns the two byte queues between the DSP side and the controller side; and it keeps
// what survives a rebuild: persistent host-control values, the latencies modules reported, the
// patch latency last announced. Towards the engine it is the `ITsShellDsp` that the audio master
// and every module reach.
//
// Threads. The audio thread reaches the master only through a `Block` for each host block; it
// never waits and never allocates here. Host threads rebuild while processing is stopped
// (Rebuild), and capture or restore the patch state at any time: they take the graph for a moment
// between two host blocks (a block that starts meanwhile is silent). A rebuild the engine asks for
// while processing is built on the shell's own worker thread: the worker takes the running master
// between two blocks (from then on blocks are silent), carries its parameter values into a new
// master built and started there, and leaves the new master for the audio thread, which takes it
// over at the start of its next block. Masters the audio thread let go are deleted on the worker.
// One shell mutex is held by the worker and by host threads for a whole rebuild, capture or
// restore; the audio thread never takes it.
// The controller-to-DSP queue is written by the processor (connection messages) and read on the
// audio thread; the DSP-to-controller queue is written on the thread that holds the engine (the
// audio thread, or the thread building a new master while no block runs) and read by the
// processor's message thread.

#include "engine/core/i_ts_shell_dsp.h"
#include "engine/queue/inter_thread_que.h"
#include "engine/shell/dsp_to_gui_queue.h"
#include "engine/shell/pending_writer_list.h"
#include "engine/shell/persistent_value_store.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

class IShellServices;
class TsAudioMaster;

class SynthRuntime final : public ITsShellDsp
{
public:
    // Size in bytes of the ring of each queue.
    static constexpr int32_t kQueueBytes = kDspToControllerRingBytes;

    // Starts the worker thread.
    SynthRuntime();
    // Stops the worker, stops and deletes every master, then frees the instance's shared tables.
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
    // latency changed. The text and settings are kept for the rebuilds the engine asks for.
    // [host thread, processing stopped, takes the shell mutex]
    void Rebuild(int32_t sampleRate, int32_t hostMaxBlockSize, std::string_view patchText,
                 int32_t latencyMode, bool force);
    // The patch latency last announced, in samples. [any thread but the audio thread, takes the
    // shell mutex]
    int32_t Latency();

    // The newest engine's patch state (preset text without the unsaved parameters), read between
    // two host blocks; empty without an engine. [host thread, takes the shell mutex]
    void CapturePatchState(std::string& out);
    // Applies a preset text to the newest engine between two host blocks; nothing without an
    // engine. [host thread, takes the shell mutex]
    void RestorePatchState(const std::string& text);

    // The audio thread's hold on the engine for one host block: takes over a master the worker
    // left, asks the worker for a rebuild the engine requested, and enters the master's block.
    // [audio thread, no lock, no allocation]
    class Block
    {
    public:
        explicit Block(SynthRuntime& runtime);
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        // The master to run this block; null without one, or while another thread holds it: the
        // block is then silent.
        TsAudioMaster* Master() const { return master_; }

    private:
        TsAudioMaster* master_ = nullptr;
    };

    // The newest audio master (the one a block would run next); null until the first rebuild.
    // [any thread but the audio thread, while processing is stopped, and tests]
    TsAudioMaster* AudioMaster() const;
    // The engine asked for a rebuild that no master has been built for yet. [any thread]
    bool ReloadRequested() const { return reloadRequested_.load(std::memory_order_acquire); }
    // Waits until the worker has no rebuild to do. [tests]
    void WaitForWorker();
    // The engine wants the host transport on every block. [audio thread]
    bool TransportWanted() const { return transportWanted_.load(std::memory_order_acquire); }
    // Written by the processor with the bytes of connection messages. [the processor's notify]
    interThreadQue& GuiToDspQueue() { return guiToDsp_; }
    // Read by the processor's message thread. [message thread]
    DspToGuiQueue& DspToGuiQueueForReader() { return dspToGui_; }

    // ITsShellDsp. [the thread that holds the engine]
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
    struct Settings
    {
        int32_t sampleRate = 0;
        int32_t hostMaxBlockSize = 0;
        int32_t latencyMode = 0;
        std::string patchText;
    };

    // The newest master: the one left for the audio thread, else the running one. [under mutex_]
    TsAudioMaster* Newest() const;
    // Takes `master`'s graph between two host blocks, waiting while a block runs. [under mutex_]
    static void TakeGraphWhenFree(TsAudioMaster& master);
    // A new master from settings_, carrying `old`'s parameter values (old is stopped; it must not
    // run again). Announces a changed latency. [under mutex_, no block running on old]
    TsAudioMaster* BuildReplacement(TsAudioMaster* old);
    // Processing is stopped: a master left for the audio thread becomes the running one. [under mutex_]
    void TakeOverWhileStopped();
    void DeleteRetired(); // [under mutex_]
    void WorkerLoop();
    void RebuildForEngine(); // [worker, under mutex_]

    IShellServices* services_ = nullptr;
    Settings settings_;
    // The master the audio thread runs; written by the audio thread (taking over) and, while
    // processing is stopped, by host threads.
    std::atomic<TsAudioMaster*> live_{nullptr};
    // Built and started on the worker, waiting for the audio thread.
    std::atomic<TsAudioMaster*> next_{nullptr};
    // Let go by the audio thread, to be deleted on the worker.
    std::atomic<TsAudioMaster*> retired_{nullptr};
    // The master that owns the engine side of the shell (the queues' writers, the pending writers):
    // the running one, or the one being built while no block runs.
    TsAudioMaster* engineMaster_ = nullptr;

    PendingWriterList pendingWriters_;
    interThreadQue guiToDsp_{kQueueBytes};
    DspToGuiQueue dspToGui_{kQueueBytes};
    PersistentValueStore persistentValues_;
    std::unordered_map<int32_t, int32_t> latencies_;
    std::atomic<bool> transportWanted_{false};
    std::atomic<bool> reloadRequested_{false};
    std::atomic<bool> reloadQueued_{false}; // the audio thread asked the worker; cleared by the worker
    int32_t announcedLatency_ = 0;
    std::mutex mutex_;

    std::binary_semaphore workerWake_{0};
    std::atomic<bool> workerStop_{false};
    std::thread worker_;
};
