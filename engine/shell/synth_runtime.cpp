#include "engine/shell/synth_runtime.h"

#include "engine/core/shared_tables.h"
#include "engine/master/block_size.h"
#include "engine/master/ts_audio_master.h"
#include "engine/queue/inter_thread_que_user.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/shell/i_shell_services.h"
#include "engine/util/utf8.h"
#include "platform/library.h"
#include "platform/paths.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace
{
// How long a host thread waits between two tries to take a master's graph while a block runs.
constexpr auto kTakeGraphRetry = std::chrono::microseconds(200);

void stopAndDelete(TsAudioMaster* master)
{
    if (!master)
        return;
    master->StopPatch();
    delete master;
}
} // namespace

SynthRuntime::SynthRuntime() : worker_([this] { WorkerLoop(); }) {}

SynthRuntime::~SynthRuntime()
{
    workerStop_.store(true, std::memory_order_release);
    workerWake_.release();
    worker_.join();
    stopAndDelete(retired_.exchange(nullptr));
    stopAndDelete(next_.exchange(nullptr));
    stopAndDelete(live_.exchange(nullptr));
    // The instance's own shared tables go with it; no later instance finds them.
    releaseSharedTables(this);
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

void SynthRuntime::TakeGraphWhenFree(TsAudioMaster& master)
{
    while (!master.TakeGraph())
        std::this_thread::sleep_for(kTakeGraphRetry);
}

void SynthRuntime::TakeOverWhileStopped()
{
    TsAudioMaster* next = next_.exchange(nullptr, std::memory_order_acq_rel);
    if (!next)
        return;
    stopAndDelete(live_.exchange(next, std::memory_order_acq_rel));
}

void SynthRuntime::DeleteRetired()
{
    stopAndDelete(retired_.exchange(nullptr, std::memory_order_acq_rel));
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
    settings_.patchText.assign(patchText);

    TsAudioMaster* old = live_.load(std::memory_order_acquire);
    if (!force && old && old->SampleRate() == static_cast<float>(sampleRate) && old->BlockSize() == blockSize)
        return;
    TsAudioMaster* next = BuildReplacement(old);
    live_.store(next, std::memory_order_release);
    stopAndDelete(old);
}

TsAudioMaster* SynthRuntime::BuildReplacement(TsAudioMaster* old)
{
    std::string patchState;
    if (old)
    {
        old->CapturePatchState(patchState, true);
        old->StopPatch();
    }
    // The waiting writers and the messages still queued belong to the old engine. The message
    // thread may be reading the queue now, so the reader drops the old bytes itself.
    pendingWriters_.Clear();
    dspToGui_.DiscardWritten();
    persistentValues_.ReleaseReplaced();
    reloadRequested_.store(false, std::memory_order_release);

    auto* next = new TsAudioMaster(static_cast<float>(settings_.sampleRate), this, settings_.latencyMode);
    engineMaster_ = next;
    next->SetBlockSize(ComputeInternalBlockSize(settings_.hostMaxBlockSize));
    if (settings_.patchText.empty())
        return next;

    next->BuildPatch(settings_.patchText);
    if (!patchState.empty())
        next->RestorePatchState(patchState);
    next->Start();

    const int32_t latency = next->PatchLatency();
    if (latency == announcedLatency_)
        return next;
    announcedLatency_ = latency;
    // The controller asks the host to re-read the latency. A message that cannot be written whole
    // is not begun.
    if (dspToGui_.FreeSpace() < static_cast<int32_t>(sizeof(QueMessageHeader)))
        return next;
    my_msg_que_output_stream stream(dspToGui_, TsAudioMaster::kHandle, que_msg_id::ltnc);
    stream << int32_t{0};
    dspToGui_.Send();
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
    TsAudioMaster* old = Newest();
    // A master already waiting for the audio thread was built after the request.
    if (!old || next_.load(std::memory_order_acquire))
        return;
    // From here the old master runs no more blocks; it is deleted once the audio thread let go.
    TakeGraphWhenFree(*old);
    next_.store(BuildReplacement(old), std::memory_order_release);
}

void SynthRuntime::WaitForWorker()
{
    while (reloadQueued_.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SynthRuntime::Block::Block(SynthRuntime& runtime)
{
    if (TsAudioMaster* next = runtime.next_.exchange(nullptr, std::memory_order_acq_rel))
    {
        // The worker deletes a retired master before it leaves another one here, so the slot is
        // free.
        runtime.retired_.store(runtime.live_.exchange(next, std::memory_order_acq_rel),
                               std::memory_order_release);
        runtime.workerWake_.release();
    }
    if (runtime.reloadRequested_.load(std::memory_order_acquire) &&
        !runtime.reloadQueued_.exchange(true, std::memory_order_acq_rel))
        runtime.workerWake_.release();

    TsAudioMaster* master = runtime.live_.load(std::memory_order_acquire);
    if (master && master->EnterBlock())
        master_ = master;
}

SynthRuntime::Block::~Block()
{
    if (master_)
        master_->LeaveBlock();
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
        return;
    TakeGraphWhenFree(*master);
    master->CapturePatchState(out, false);
    master->ReleaseGraph();
}

void SynthRuntime::RestorePatchState(const std::string& text)
{
    std::lock_guard lock(mutex_);
    TsAudioMaster* master = Newest();
    if (!master)
        return;
    TakeGraphWhenFree(*master);
    master->RestorePatchState(text);
    master->ReleaseGraph();
}

void SynthRuntime::ServiceGuiToDspQueue()
{
    if (engineMaster_)
        interThreadQueUser::ServiceQueue(guiToDsp_, *engineMaster_);
}
void SynthRuntime::ServiceDspToGui(int32_t sampleFrames, int32_t interval)
{
    pendingWriters_.Service(dspToGui_, sampleFrames, interval);
    if (services_ && dspToGui_.HoldsUnreadBytes())
        services_->WakeMessageSender();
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

void SynthRuntime::GetPersistentValue(ByteView& out, int32_t containerHandle, int32_t hostControl,
                                      ByteView defaultValue)
{
    out = persistentValues_.Get(containerHandle, hostControl, defaultValue);
}

bool SynthRuntime::SetPersistentValue(int32_t containerHandle, int32_t hostControl, ByteView value)
{
    return persistentValues_.Set(containerHandle, hostControl, value);
}
