// Services the processor calls at run time: the patch-state handshake with the audio thread, host
// parameters and host transport.
#include "engine/master/ts_audio_master.h"

#include "engine/automation/ug_patch_automator.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/parameters/i_parameter_container.h"
#include "engine/voices/ug_container.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
// Who uses the graph (TsAudioMaster::graphUser_).
constexpr int32_t kGraphFree = 0;
constexpr int32_t kGraphInBlock = 1;
constexpr int32_t kGraphCapturing = 2;

constexpr int kCaptureWaits = 50;
constexpr auto kCaptureWaitStep = std::chrono::milliseconds(10);

// One lock for the patch-state texts of every instance in the process; held only to move a text.
std::mutex& patchStateMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

bool TsAudioMaster::EnterBlock()
{
    int32_t expected = kGraphFree;
    return graphUser_.compare_exchange_strong(expected, kGraphInBlock, std::memory_order_acquire);
}

void TsAudioMaster::LeaveBlock()
{
    graphUser_.store(kGraphFree, std::memory_order_release);
}

bool TsAudioMaster::ClaimForDirectCapture()
{
    int32_t expected = kGraphFree;
    return graphUser_.compare_exchange_strong(expected, kGraphCapturing, std::memory_order_acquire);
}

void TsAudioMaster::CaptureDirectly(std::string& out, bool includeUnsaved)
{
    out.clear();
    if (topPatchManager_)
        topPatchManager_->GetPresetXml(out, includeUnsaved);
}

void TsAudioMaster::CapturePatchState(std::string& out, bool viaAudioThread, bool includeUnsaved)
{
    if (!viaAudioThread)
    {
        CaptureDirectly(out, includeUnsaved);
        return;
    }
    RequestCapture();
    for (int waits = 0;; ++waits)
    {
        if (TakeCapturedState(out))
            return;
        if (waits >= kCaptureWaits && CaptureDirectlyIfIdle(out))
            return;
        std::this_thread::sleep_for(kCaptureWaitStep);
    }
}

void TsAudioMaster::RequestCapture()
{
    captureDone_.store(false, std::memory_order_relaxed);
    captureRequested_.store(true, std::memory_order_release);
    serviceRequested_.store(true, std::memory_order_release);
}

bool TsAudioMaster::TakeCapturedState(std::string& out)
{
    if (!captureDone_.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(patchStateMutex());
    out = std::move(captureText_);
    captureText_.clear();
    return true;
}

bool TsAudioMaster::CaptureDirectlyIfIdle(std::string& out)
{
    // Never while the audio thread is inside a block: it may be capturing or changing parameters.
    // The request stands meanwhile, so a running audio thread still serves it.
    if (!ClaimForDirectCapture())
        return false;
    const bool withdrawn = captureRequested_.exchange(false, std::memory_order_acq_rel);
    if (!withdrawn && TakeCapturedState(out))
    {
        // The audio thread served it in the block it just left.
        LeaveBlock();
        return true;
    }
    CaptureDirectly(out, false);
    LeaveBlock();
    return true;
}

void TsAudioMaster::RestorePatchState(const std::string& text, bool viaAudioThread)
{
    if (!viaAudioThread)
    {
        if (topPatchManager_)
            topPatchManager_->SetPresetXml(text);
        return;
    }
    {
        std::lock_guard lock(patchStateMutex());
        restoreText_ = text;
    }
    restoreRequested_.store(true, std::memory_order_release);
    serviceRequested_.store(true, std::memory_order_release);
}

void TsAudioMaster::ApplyPendingRestore()
{
    if (!restoreRequested_.exchange(false, std::memory_order_acq_rel))
        return;
    std::string text;
    {
        std::lock_guard lock(patchStateMutex());
        text.swap(restoreText_);
    }
    if (topPatchManager_)
        topPatchManager_->SetPresetXml(text);
}

void TsAudioMaster::ServicePatchStateRequests()
{
    if (captureRequested_.exchange(false, std::memory_order_acq_rel))
    {
        std::string text;
        CaptureDirectly(text, false);
        {
            std::lock_guard lock(patchStateMutex());
            captureText_.swap(text);
        }
        captureDone_.store(true, std::memory_order_release);
    }
    // The text is taken out under the lock and applied outside it, so no other instance waits for
    // the parse.
    ApplyPendingRestore();
}

void TsAudioMaster::QueueHostParameter(int32_t sampleOffset, int32_t index, float normalized)
{
    if (!topPatchManager_)
        return;
    int64_t timestamp = sampleClock_ + sampleOffset;
    IParameterContainer* target = topPatchManager_->GetContainer();
    auto* top = dynamic_cast<IParameterContainer*>(topContainer_);
    if (target && top)
        timestamp = target->TranslateTimestamp(top, timestamp);
    topPatchManager_->SetParameterNormalized(timestamp, index, normalized);
}

void TsAudioMaster::UpdateTransport(const TransportRecord& transport)
{
    transport_ = transport;
    for (ug_base* listener : transportListeners_)
    {
        if (auto* automator = dynamic_cast<ug_patch_automator*>(listener))
            automator->ForwardHostTransport(transport_);
    }
}
