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
// never waits, locks or allocates here. A rebuild the engine asks for while processing is built on
// the shell's own worker thread while the old master keeps running: the worker has the audio thread
// copy the old master's parameter values, persistent values and reported latencies at the start of
// a block, builds and starts a new master from them against a shell port of its own, and leaves it
// for the audio thread, which takes it over at the start of a later block. The values the old master
// took on meanwhile (host automation, controller changes, MIDI learn) are carried across then; MIDI
// notes of those blocks reach the old master only. Host threads rebuild while processing is stopped
// (Rebuild). They capture and restore the patch state at any time: the audio thread copies the
// values between two blocks (or applies values read from the text), and the text is written
// and read on the host thread; without blocks running the host thread holds the graph itself.
// Masters the audio thread let go are deleted on the worker. One shell mutex is held by the worker
// and by host threads for a whole rebuild, capture or restore; the audio thread never takes it.
// The controller-to-DSP queue is written by the processor (connection messages) and read on the
// audio thread; the DSP-to-controller queue is written by the running master's port (a master being
// built holds its messages until it takes over) and read by the processor's message thread.

#include "engine/queue/inter_thread_que.h"
#include "engine/queue/que_client.h"
#include "engine/shell/dsp_to_gui_queue.h"
#include "engine/util/atomic_wait.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/own_thread.h"
#include "platform/own_threads.h"

class IShellServices;
class PresetValues;
class RuntimeBlockTask;
class ShellPort;
class TsAudioMaster;

class SynthRuntime final
{
public:
    // Size in bytes of the ring of each queue.
    static constexpr int32_t kQueueBytes = kDspToControllerRingBytes;

    // Starts the worker thread.
    SynthRuntime();
    // Stops the worker, stops and deletes every master, then frees the instance's shared tables.
    ~SynthRuntime();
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

    // The newest engine's patch state (preset text without the unsaved parameters) as it stands
    // between two host blocks. Before the first build: the text the host restored meanwhile (the
    // last one), else empty. [host thread, takes the shell mutex]
    void CapturePatchState(std::string& out);
    // Applies a preset text to the newest engine between two host blocks, before the call
    // returns. Before the first build the text is kept (a later one replaces it) and the first
    // build starts from it: hosts restore a project's state before they give the sample rate.
    // False, changing nothing, for a text that is no preset text (PresetValues::IsPresetText).
    // [host thread, takes the shell mutex]
    bool RestorePatchState(const std::string& text);
    // A state restored before the first build waits for it. [host thread, takes the shell mutex]
    bool StateWaitsForBuild();

    // The audio thread's hold on the engine for one host block: takes over a master the worker
    // left (carrying the values the old one took on since the worker copied them), asks the worker
    // for a rebuild the engine requested, enters the master's block, and at its end does the copy
    // or restore another thread posted before the block began, after the block's own parameter
    // changes: a task posted while a block runs is done when the next block ends, so that a caller
    // whose changes the running block read before they came finds them in the copy. A processor that
    // reads its parameter changes after it made its Block (from a transfer a host thread fills)
    // hands the engine every change queued before a copy was posted. [audio thread, no lock, no
    // allocation]
    class Block
    {
    public:
        // `withSamples` false: a call that carries only parameter changes (a host's flush while it
        // does not play, a VST 2.4 save handing its edits over); it serves a posted task all the
        // same, but does not tell host threads that processing goes on.
        explicit Block(SynthRuntime& runtime, bool withSamples = true);
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        // The master to run this block; null without one (the block is then silent).
        TsAudioMaster* Master() const { return master_; }

    private:
        SynthRuntime& runtime_;
        TsAudioMaster* master_ = nullptr;
        bool withSamples_ = true;
        uint64_t begun_ = 0; // the block edges counted when it began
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

    // The plug-in folder put in front of a name that is not absolute (does not start with "/"),
    // `defaultExtension` added when the name has none. [any thread]
    void ResolveFileName(std::u16string& out, const std::u16string& name,
                         const std::u16string& defaultExtension);
    // The folder of the plug-in's own library file, ending in "/". [any thread]
    void PluginFolder(std::u16string& out);

private:
    friend class ShellPort;
    struct Handover;

    struct Settings
    {
        int32_t sampleRate = 0;
        int32_t hostMaxBlockSize = 0;
        int32_t latencyMode = 0;
        // Shared with every other instance built from an equal text; null before the first rebuild.
        std::shared_ptr<const std::string> patchText;
    };

    // Ends the worker and joins it; nothing is built or deleted on it afterwards. [host thread]
    void StopWorker();
    // The newest master: the one left for the audio thread, else the running one. [under mutex_]
    TsAudioMaster* Newest() const;
    // Runs `task` on `master` at the start of the audio thread's next block and waits for it; when
    // no block ran for a while (processing stopped), runs it here holding the graph. [under
    // mutex_]
    void RunAtBlockStart(TsAudioMaster& master, RuntimeBlockTask& task);
    // A new master from settings_, built against `port` (holding the persistent values and
    // latencies to start from), with the values `carried` from the master it replaces, or else
    // those of `presetText`; announces a changed latency. [under mutex_]
    TsAudioMaster* BuildMaster(PresetValues& carried, const std::string& presetText,
                               std::unique_ptr<ShellPort> port);
    // `next` becomes the running master in place of `old`: its port goes live and the handover's
    // changes are carried. [audio thread, or a host thread while processing is stopped]
    void TakeOver(TsAudioMaster* next, TsAudioMaster* old);
    // Processing is stopped: a master left for the audio thread becomes the running one. [under mutex_]
    void TakeOverWhileStopped();
    void DeleteRetired(); // [under mutex_]
    void WorkerLoop();
    void RebuildForEngine(); // [worker, under mutex_]
    // At the end of a block that began when the block edges were `begun`: a task posted before then
    // for the running master. [audio thread]
    void ServeTask(TsAudioMaster& master, uint64_t begun);
    // A block starts or ends; the end of one with samples (`stamp`) also moves the time processing
    // was last seen, which is read only while no block runs, so a start need not take the time.
    // Answers the block edges counted with this one. [audio thread, no lock, no allocation]
    uint64_t MarkBlockEdge(bool stamp);

    IShellServices* services_ = nullptr;
    Settings settings_;
    // The master the audio thread runs; written by the audio thread (taking over) and, while
    // processing is stopped, by host threads.
    std::atomic<TsAudioMaster*> live_{nullptr};
    // Built and started on the worker, waiting for the audio thread, with what carries the old
    // master's later changes across (written before next_, read after it).
    std::atomic<TsAudioMaster*> next_{nullptr};
    std::unique_ptr<Handover> handover_;
    // Let go by the audio thread, to be deleted on the worker.
    std::atomic<TsAudioMaster*> retired_{nullptr};

    // A task posted for the audio thread: kTaskNone, kTaskPosted, kTaskServing, kTaskDone.
    std::atomic<int32_t> taskState_{0};
    RuntimeBlockTask* task_ = nullptr;
    TsAudioMaster* taskMaster_ = nullptr;
    // The block edges counted when the task was posted: blocks that began by then do not serve it.
    std::atomic<uint64_t> taskPosted_{0};
    // Block starts and ends (odd while a block runs) and the steady-clock ticks at the last of
    // them with samples: a block that runs long means processing goes on, not that it stopped.
    std::atomic<uint64_t> blockEdges_{0};
    std::atomic<int64_t> lastBlockEdge_{0};

    interThreadQue guiToDsp_{kQueueBytes};
    DspToGuiQueue dspToGui_{kQueueBytes};
    std::atomic<bool> transportWanted_{false};
    std::atomic<bool> reloadRequested_{false};
    std::atomic<bool> reloadQueued_{false}; // the audio thread asked the worker; cleared by the worker
    int32_t announcedLatency_ = 0;
    std::string pendingState_; // restored before the first build [under mutex_]
    std::mutex mutex_;

    atomic_wait::Semaphore workerWake_;
    std::atomic<bool> workerStop_{false};
    platform::OwnThread worker_;
    // Ends the worker with the library, should a host unload it while this instance lives.
    platform::OwnThreadFiling filing_{[](void* self) { static_cast<SynthRuntime*>(self)->StopWorker(); },
                                      this};
};
