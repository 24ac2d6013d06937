#include "engine/shell/synth_runtime.h"

#include "engine/core/shared_tables.h"
#include "engine/master/block_size.h"
#include "engine/master/ts_audio_master.h"
#include "engine/parameters/preset_values.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/shell/shell_port.h"
#include "engine/util/shared_text.h"
#include "engine/util/utf8.h"
#include "platform/library.h"
#include "platform/paths.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Work another thread has the audio thread do on the running master between two blocks.
class RuntimeBlockTask
{
public:
    // [the thread that holds the master's graph, no allocation]
    virtual void Run(TsAudioMaster& master) = 0;

protected:
    ~RuntimeBlockTask() = default;
};

// What carries the values the old master takes on while the new one is built: the values copied
// for the build (`before`) and room for a second copy when the new master takes over.
struct SynthRuntime::Handover
{
    TsAudioMaster* from = nullptr;
    PresetValues before;
    PresetValues after;
};

namespace
{
constexpr int32_t kTaskNone = 0;
constexpr int32_t kTaskPosted = 1;
constexpr int32_t kTaskServing = 2;
constexpr int32_t kTaskDone = 3;

// How often a thread waiting for the audio thread looks again, and the least time without a block
// start after which it takes processing as stopped: well past the delays a busy system puts between
// the blocks of a host that plays, since a thread that took a late block for the end of processing
// would hold the graph as it comes and silence it.
constexpr auto kTaskPoll = std::chrono::microseconds(100);
constexpr auto kShortestIdleWait = std::chrono::milliseconds(100);
// How long a host thread waits between two tries to take a master's graph while a block runs.
constexpr auto kTakeGraphRetry = std::chrono::microseconds(200);

ShellPort* portOf(TsAudioMaster* master)
{
    // Every master the runtime builds runs against a port of its own.
    return master ? static_cast<ShellPort*>(master->Shell()) : nullptr;
}

void stopAndDelete(TsAudioMaster* master)
{
    if (!master)
        return;
    ShellPort* port = portOf(master);
    master->StopPatch();
    delete master;
    delete port;
}

void takeGraphWhenFree(TsAudioMaster& master)
{
    while (!master.TakeGraph())
        std::this_thread::sleep_for(kTakeGraphRetry);
}

class CaptureValues final : public RuntimeBlockTask
{
public:
    explicit CaptureValues(PresetValues& values) : values_(values) {}
    void Run(TsAudioMaster&) override { complete = values_.Capture(); }
    bool complete = false;

private:
    PresetValues& values_;
};

class ApplyValues final : public RuntimeBlockTask
{
public:
    explicit ApplyValues(PresetValues& values) : values_(values) {}
    void Run(TsAudioMaster&) override { values_.Apply(); }

private:
    PresetValues& values_;
};

// Everything a rebuild starts from: parameter values, persistent values, reported latencies.
class CopyEngineState final : public RuntimeBlockTask
{
public:
    explicit CopyEngineState(PersistentValueStore& persistentTarget) : persistentTarget_(persistentTarget) {}

    void Run(TsAudioMaster& master) override
    {
        ShellPort* port = portOf(&master);
        valuesComplete_ = values.Capture();
        persistentComplete_ = port->PersistentValues().CopyInto(persistentTarget_, persistentNeeded_);
        const auto& table = port->LatencyTable();
        latenciesNeeded_ = table.size();
        latenciesComplete_ = latenciesNeeded_ <= latencies.capacity();
        if (latenciesComplete_)
        {
            latencies.clear();
            for (const auto& entry : table)
                latencies.push_back(entry);
        }
    }
    bool Complete() const { return valuesComplete_ && persistentComplete_ && latenciesComplete_; }
    // Room for what the last copy did not fit. [the waiting thread]
    void Grow()
    {
        values.Grow();
        if (!persistentComplete_)
            persistentTarget_.MakeRoom({persistentNeeded_.entries * 2, persistentNeeded_.bytes * 2});
        latencies.reserve(latenciesNeeded_ * 2);
    }

    PresetValues values;
    std::vector<std::pair<int32_t, int32_t>> latencies;

private:
    PersistentValueStore& persistentTarget_;
    PersistentValueStore::Room persistentNeeded_;
    size_t latenciesNeeded_ = 0;
    bool valuesComplete_ = false;
    bool persistentComplete_ = false;
    bool latenciesComplete_ = false;
};
} // namespace

SynthRuntime::SynthRuntime() : worker_([this] { WorkerLoop(); }) {}

SynthRuntime::~SynthRuntime()
{
    filing_.Leave();
    StopWorker();
    stopAndDelete(retired_.exchange(nullptr));
    stopAndDelete(next_.exchange(nullptr));
    stopAndDelete(live_.exchange(nullptr));
    handover_.reset();
    // The instance's own shared tables go with it; no later instance finds them.
    releaseSharedTables(this);
}

void SynthRuntime::StopWorker()
{
    workerStop_.store(true, std::memory_order_release);
    workerWake_.release();
    if (worker_.joinable())
        worker_.join();
}

TsAudioMaster* SynthRuntime::AudioMaster() const
{
    return Newest();
}

TsAudioMaster* SynthRuntime::Newest() const
{
    TsAudioMaster* next = next_.load(std::memory_order_acquire);
    return next ? next : live_.load(std::memory_order_acquire);
}

void SynthRuntime::RunAtBlockStart(TsAudioMaster& master, RuntimeBlockTask& task)
{
    using Clock = std::chrono::steady_clock;
    const double blockSeconds = settings_.sampleRate > 0
                                    ? static_cast<double>(settings_.hostMaxBlockSize) / settings_.sampleRate
                                    : 0.0;
    const auto idleWait = std::max(
        std::chrono::duration_cast<Clock::duration>(kShortestIdleWait),
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(3.0 * blockSeconds)));
    const auto runHere = [&]
    {
        // Processing is stopped: this thread holds the graph for the task (a block that starts
        // meanwhile is silent).
        takeGraphWhenFree(master);
        task.Run(master);
        master.ReleaseGraph();
    };
    const auto blockRuns = [](uint64_t edges) { return edges % 2 != 0; };
    const Clock::time_point lastEdge{Clock::duration(lastBlockEdge_.load(std::memory_order_acquire))};
    if (!blockRuns(blockEdges_.load(std::memory_order_acquire)) && Clock::now() - lastEdge > idleWait)
    {
        runHere();
        return;
    }

    task_ = &task;
    taskMaster_ = &master;
    // Pairs with the fence of a processor that reads its changes after its block began: either this
    // thread counts that block as begun (it does not serve the task), or the block reads the changes
    // this thread queued before.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    taskPosted_.store(blockEdges_.load(std::memory_order_seq_cst), std::memory_order_relaxed);
    taskState_.store(kTaskPosted, std::memory_order_release);
    uint64_t edges = blockEdges_.load(std::memory_order_acquire);
    Clock::time_point lastSeen = Clock::now();
    for (;;)
    {
        std::this_thread::sleep_for(kTaskPoll);
        if (taskState_.load(std::memory_order_acquire) == kTaskDone)
            break;
        const uint64_t seen = blockEdges_.load(std::memory_order_acquire);
        if (seen != edges || blockRuns(seen))
        {
            edges = seen;
            lastSeen = Clock::now();
            continue;
        }
        if (Clock::now() - lastSeen < idleWait)
            continue;
        // Processing stopped meanwhile, unless the audio thread is serving the task just now.
        int32_t expected = kTaskPosted;
        if (taskState_.compare_exchange_strong(expected, kTaskNone, std::memory_order_acq_rel))
        {
            runHere();
            return;
        }
    }
    taskState_.store(kTaskNone, std::memory_order_release);
}

void SynthRuntime::ServeTask(TsAudioMaster& master, uint64_t begun)
{
    if (taskState_.load(std::memory_order_acquire) != kTaskPosted)
        return;
    int32_t expected = kTaskPosted;
    if (!taskState_.compare_exchange_strong(expected, kTaskServing, std::memory_order_acq_rel))
        return;
    if (taskMaster_ != &master || begun <= taskPosted_.load(std::memory_order_relaxed))
    {
        taskState_.store(kTaskPosted, std::memory_order_release);
        return;
    }
    task_->Run(master);
    taskState_.store(kTaskDone, std::memory_order_release);
}

void SynthRuntime::TakeOver(TsAudioMaster* next, TsAudioMaster* old)
{
    portOf(next)->GoLive();
    if (old && handover_ && handover_->from == old)
    {
        // What the old master took on since its values were copied for the build. Values that
        // outgrew their room are not carried (a text longer than twice what it was).
        handover_->after.Capture();
        handover_->after.ApplyChangesSince(handover_->before);
    }
}

void SynthRuntime::TakeOverWhileStopped()
{
    TsAudioMaster* next = next_.exchange(nullptr, std::memory_order_acq_rel);
    if (!next)
        return;
    TsAudioMaster* old = live_.exchange(next, std::memory_order_acq_rel);
    takeGraphWhenFree(*next);
    TakeOver(next, old);
    next->ReleaseGraph();
    stopAndDelete(old);
    handover_.reset();
}

void SynthRuntime::DeleteRetired()
{
    if (TsAudioMaster* retired = retired_.exchange(nullptr, std::memory_order_acq_rel))
    {
        stopAndDelete(retired);
        handover_.reset();
    }
}

void SynthRuntime::Rebuild(int32_t sampleRate, int32_t hostMaxBlockSize, std::string_view patchText,
                           int32_t latencyMode, bool force)
{
    const int32_t blockSize = ComputeInternalBlockSize(hostMaxBlockSize);
    std::lock_guard lock(mutex_);
    DeleteRetired();
    TakeOverWhileStopped();
    settings_.sampleRate = sampleRate;
    settings_.hostMaxBlockSize = hostMaxBlockSize;
    settings_.latencyMode = latencyMode;
    if (!settings_.patchText || *settings_.patchText != patchText)
        settings_.patchText = sharedText(patchText);

    TsAudioMaster* old = live_.load(std::memory_order_acquire);
    if (!force && old && old->SampleRate() == static_cast<float>(sampleRate) && old->BlockSize() == blockSize)
        return;
    reloadRequested_.store(false, std::memory_order_release);
    auto port = std::make_unique<ShellPort>(*this);
    PresetValues carried;
    std::string presetText;
    if (old)
    {
        // Processing is stopped: the old master's values are read here.
        if (carried.Prepare(old->TopPatchManager(), true))
            while (!carried.Capture())
                carried.Grow();
        old->StopPatch();
        port->PersistentValues() = portOf(old)->PersistentValues();
        port->LatencyTable() = portOf(old)->LatencyTable();
    }
    else
    {
        presetText = std::move(pendingState_);
    }
    pendingState_.clear();
    TsAudioMaster* next = BuildMaster(carried, presetText, std::move(port));
    portOf(next)->GoLive();
    live_.store(next, std::memory_order_release);
    stopAndDelete(old);
}

TsAudioMaster* SynthRuntime::BuildMaster(PresetValues& carried, const std::string& presetText,
                                         std::unique_ptr<ShellPort> port)
{
    ShellPort* shell = port.get();
    auto* next = new TsAudioMaster(static_cast<float>(settings_.sampleRate), shell, settings_.latencyMode);
    port.release(); // deleted with its master
    shell->SetMaster(next);
    next->SetBlockSize(ComputeInternalBlockSize(settings_.hostMaxBlockSize));
    next->SetHostMaximumBlock(settings_.hostMaxBlockSize);
    if (!settings_.patchText || settings_.patchText->empty())
        return next;

    next->BuildPatch(*settings_.patchText);
    if (!carried.IsEmpty())
        carried.CarryTo(next->TopPatchManager());
    else if (!presetText.empty())
        next->RestorePatchState(presetText);
    next->Start();

    const int32_t latency = next->PatchLatency();
    if (latency == announcedLatency_)
        return next;
    announcedLatency_ = latency;
    // The controller asks the host to re-read the latency once the master takes over. A message that
    // cannot be written whole is not begun.
    IWriteableQue& queue = *shell->GuiQueue();
    if (queue.FreeSpace() < static_cast<int32_t>(sizeof(QueMessageHeader)))
        return next;
    my_msg_que_output_stream stream(queue, TsAudioMaster::kHandle, que_msg_id::ltnc);
    stream << int32_t{0};
    queue.Send();
    return next;
}

void SynthRuntime::WorkerLoop()
{
    for (;;)
    {
        workerWake_.acquire();
        if (workerStop_.load(std::memory_order_acquire))
            return;
        std::lock_guard lock(mutex_);
        DeleteRetired();
        if (reloadQueued_.load(std::memory_order_acquire))
        {
            RebuildForEngine();
            reloadQueued_.store(false, std::memory_order_release);
        }
    }
}

void SynthRuntime::RebuildForEngine()
{
    TsAudioMaster* old = live_.load(std::memory_order_acquire);
    // A master already waiting for the audio thread was built after the request.
    if (!old || next_.load(std::memory_order_acquire))
        return;
    // The old master keeps running; the audio thread copies its state at the start of a block. A
    // request it makes from then on asks for another rebuild.
    reloadRequested_.store(false, std::memory_order_release);
    auto port = std::make_unique<ShellPort>(*this);
    CopyEngineState copy(port->PersistentValues());
    copy.values.Prepare(old->TopPatchManager(), true);
    for (;;)
    {
        RunAtBlockStart(*old, copy);
        if (copy.Complete())
            break;
        copy.Grow();
    }
    port->PersistentValues().DropUnusedRoom();
    port->LatencyTable().insert(copy.latencies.begin(), copy.latencies.end());

    auto handover = std::make_unique<Handover>();
    handover->from = old;
    handover->after.PrepareLike(copy.values);
    handover->before = std::move(copy.values);
    TsAudioMaster* next = BuildMaster(handover->before, {}, std::move(port));
    handover->after.PairWith(next->TopPatchManager());
    handover_ = std::move(handover);
    next_.store(next, std::memory_order_release);
}

void SynthRuntime::WaitForWorker()
{
    while (reloadQueued_.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SynthRuntime::Block::Block(SynthRuntime& runtime, bool withSamples)
    : runtime_(runtime), withSamples_(withSamples)
{
    begun_ = runtime.MarkBlockEdge(false);
    TsAudioMaster* next = runtime.next_.load(std::memory_order_acquire);
    // A host thread that found no blocks running may hold the new master for a moment; the old one
    // then runs this block.
    if (next && next->EnterBlock())
    {
        if (!runtime.next_.compare_exchange_strong(next, nullptr, std::memory_order_acq_rel))
        {
            // A host thread took it over while processing was meant to be stopped.
            next->LeaveBlock();
            return;
        }
        TsAudioMaster* old = runtime.live_.exchange(next, std::memory_order_acq_rel);
        runtime.TakeOver(next, old);
        // The worker deletes a retired master before it builds another one, so the slot is free.
        runtime.retired_.store(old, std::memory_order_release);
        runtime.workerWake_.release();
        master_ = next;
    }
    else if (TsAudioMaster* live = runtime.live_.load(std::memory_order_acquire); live && live->EnterBlock())
    {
        master_ = live;
    }

    if (runtime.reloadRequested_.load(std::memory_order_acquire) &&
        !runtime.reloadQueued_.exchange(true, std::memory_order_acq_rel))
        runtime.workerWake_.release();
}

SynthRuntime::Block::~Block()
{
    if (master_)
    {
        // A task posted before the block began is done at its end, after the block's own
        // parameter changes.
        runtime_.ServeTask(*master_, begun_);
        master_->LeaveBlock();
    }
    runtime_.MarkBlockEdge(withSamples_);
}

uint64_t SynthRuntime::MarkBlockEdge(bool stamp)
{
    const uint64_t edges = blockEdges_.fetch_add(1, std::memory_order_seq_cst) + 1;
    if (stamp)
    {
        lastBlockEdge_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                             std::memory_order_release);
    }
    return edges;
}

int32_t SynthRuntime::Latency()
{
    std::lock_guard lock(mutex_);
    return announcedLatency_;
}

void SynthRuntime::CapturePatchState(std::string& out)
{
    std::lock_guard lock(mutex_);
    out.clear();
    TsAudioMaster* master = Newest();
    if (!master)
    {
        out = pendingState_;
        return;
    }
    PresetValues values;
    if (!values.Prepare(master->TopPatchManager(), false))
        return;
    CaptureValues capture(values);
    for (;;)
    {
        RunAtBlockStart(*master, capture);
        if (capture.complete)
            break;
        values.Grow();
    }
    values.WriteXml(out);
}

bool SynthRuntime::RestorePatchState(const std::string& text)
{
    std::lock_guard lock(mutex_);
    TsAudioMaster* master = Newest();
    if (!master)
    {
        // A text that is no state must not take the place of a good one kept for the first build.
        if (!PresetValues::IsPresetText(text))
            return false;
        pendingState_ = text;
        return true;
    }
    PresetValues values;
    if (!values.ReadXml(master->TopPatchManager(), text))
        return false;
    ApplyValues apply(values);
    RunAtBlockStart(*master, apply);
    return true;
}

bool SynthRuntime::StateWaitsForBuild()
{
    std::lock_guard lock(mutex_);
    return !pendingState_.empty();
}

void SynthRuntime::ResolveFileName(std::u16string& out, const std::u16string& name,
                                   const std::u16string& defaultExtension)
{
    std::u16string path = name;
    if (!defaultExtension.empty() && platform::lowerExtension(narrowUtf8Path(name)).empty())
        path += u"." + defaultExtension;
    if (path.empty() || path.front() != u'/')
    {
        std::u16string folder;
        PluginFolder(folder);
        path.insert(0, folder);
    }
    out = std::move(path);
}

void SynthRuntime::PluginFolder(std::u16string& out)
{
    out = widenUtf8String(platform::ownModuleFolder());
}
