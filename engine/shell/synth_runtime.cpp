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
// A capture via the audio thread waits at most this many steps before it reads directly.
constexpr int kCaptureWaits = 50;
constexpr auto kCaptureWaitStep = std::chrono::milliseconds(10);
} // namespace

SynthRuntime::SynthRuntime() = default;

SynthRuntime::~SynthRuntime()
{
    if (master_)
        master_->StopPatch();
    master_.reset();
    // The instance's own shared tables go with it; no later instance finds them.
    releaseSharedTables(this);
}

void SynthRuntime::Rebuild(int32_t sampleRate, int32_t hostMaxBlockSize, std::string_view patchText,
                           int32_t latencyMode, bool force)
{
    const int32_t blockSize = ComputeInternalBlockSize(hostMaxBlockSize);
    std::lock_guard lock(mutex_);
    if (!force && master_ && master_->SampleRate() == static_cast<float>(sampleRate) &&
        master_->BlockSize() == blockSize)
        return;

    std::string patchState;
    if (master_)
    {
        // A state the host gave for the audio thread to apply must not be lost with the old master.
        master_->ApplyPendingRestore();
        master_->CapturePatchState(patchState, false, true);
        master_->StopPatch();
        // The waiting writers and the messages still queued belong to the old engine. The message
        // thread may be reading the queue now, so the reader drops the old bytes itself.
        pendingWriters_.Clear();
        dspToGui_.DiscardWritten();
        master_.reset();
    }
    persistentValues_.ReleaseReplaced();
    reloadRequested_.store(false, std::memory_order_release);

    ++buildCount_;
    master_ = std::make_unique<TsAudioMaster>(static_cast<float>(sampleRate), this, latencyMode);
    master_->SetBlockSize(blockSize);
    if (patchText.empty())
        return;

    master_->BuildPatch(patchText);
    if (!patchState.empty())
        master_->RestorePatchState(patchState, false);
    master_->Start();

    const int32_t latency = master_->PatchLatency();
    if (latency == announcedLatency_)
        return;
    announcedLatency_ = latency;
    // The controller asks the host to re-read the latency. A message that cannot be written whole
    // is not begun.
    if (dspToGui_.FreeSpace() < static_cast<int32_t>(sizeof(QueMessageHeader)))
        return;
    my_msg_que_output_stream stream(dspToGui_, TsAudioMaster::kHandle, que_msg_id::ltnc);
    stream << int32_t{0};
    dspToGui_.Send();
}

int32_t SynthRuntime::Latency()
{
    std::lock_guard lock(mutex_);
    return announcedLatency_;
}

void SynthRuntime::CapturePatchState(std::string& out, bool viaAudioThread)
{
    if (!viaAudioThread)
    {
        std::lock_guard lock(mutex_);
        out.clear();
        if (master_)
            master_->CapturePatchState(out, false, false);
        return;
    }
    // The lock is never held across a wait: the audio thread may need it for a rebuild.
    uint32_t askedBuild = 0;
    bool asked = false;
    for (int waits = 0;; ++waits)
    {
        {
            std::lock_guard lock(mutex_);
            if (!master_)
            {
                out.clear();
                return;
            }
            if (!asked || askedBuild != buildCount_)
            {
                master_->RequestCapture();
                asked = true;
                askedBuild = buildCount_;
            }
            else if (master_->TakeCapturedState(out))
            {
                return;
            }
            if (waits >= kCaptureWaits && master_->CaptureDirectlyIfIdle(out))
                return;
        }
        std::this_thread::sleep_for(kCaptureWaitStep);
    }
}

void SynthRuntime::RestorePatchState(const std::string& text, bool viaAudioThread)
{
    std::lock_guard lock(mutex_);
    if (master_)
        master_->RestorePatchState(text, viaAudioThread);
}

void SynthRuntime::ServiceGuiToDspQueue()
{
    if (master_)
        interThreadQueUser::ServiceQueue(guiToDsp_, *master_);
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
