// Services the processor and the runtime shell call at run time: who holds the graph, the patch
// state, host parameters and host transport.
#include "engine/master/ts_audio_master.h"

#include "engine/automation/ug_patch_automator.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/parameters/i_parameter_container.h"
#include "engine/voices/ug_container.h"

namespace
{
// Who holds the graph (TsAudioMaster::graphUser_).
constexpr int32_t kGraphFree = 0;
// A block is running; kGraphTaken means TakeGraph holds the graph. Either state makes both
// EnterBlock and TakeGraph fail until the holder stores kGraphFree.
constexpr int32_t kGraphInBlock = 1;
constexpr int32_t kGraphTaken = 2;
} // namespace

bool TsAudioMaster::EnterBlock()
{
    int32_t expected = kGraphFree;
    // Succeeds only from kGraphFree, so a second block or a taken graph gets false, and the caller
    // must then skip LeaveBlock.
    if (!graphUser_.compare_exchange_strong(expected, kGraphInBlock, std::memory_order_acquire))
        return false;
    // The block's events come from the master's own caches, whichever thread the host runs it on.
    eventStock_.Enter();
    return true;
}

void TsAudioMaster::LeaveBlock()
{
    // Reverse of EnterBlock's order: the stock is left while the graph is still held.
    eventStock_.Leave();
    graphUser_.store(kGraphFree, std::memory_order_release);
}

bool TsAudioMaster::TakeGraph()
{
    int32_t expected = kGraphFree;
    return graphUser_.compare_exchange_strong(expected, kGraphTaken, std::memory_order_acquire);
}

void TsAudioMaster::ReleaseGraph()
{
    // Stores free unconditionally, so it belongs only after a TakeGraph that returned true.
    graphUser_.store(kGraphFree, std::memory_order_release);
}

void TsAudioMaster::CapturePatchState(std::string& out, bool includeUnsaved)
{
    // Without a patch manager the caller gets an empty string.
    out.clear();
    if (topPatchManager_)
        topPatchManager_->GetPresetXml(out, includeUnsaved);
}

void TsAudioMaster::RestorePatchState(const std::string& text)
{
    if (topPatchManager_)
        topPatchManager_->SetPresetXml(text);
}

int64_t TsAudioMaster::HostParameterTime(int32_t sampleOffset) const
{
    // E.g. sampleClock_ 960 and offset 5 give 965. That is then passed through TranslateTimestamp
    // with the top container as source, when both exist.
    int64_t timestamp = sampleClock_ + sampleOffset;
    // Used unchecked: each caller tests topPatchManager_ first.
    IParameterContainer* target = topPatchManager_->GetContainer();
    auto* top = dynamic_cast<IParameterContainer*>(topContainer_);
    if (target && top)
        timestamp = target->TranslateTimestamp(top, timestamp);
    return timestamp;
}

void TsAudioMaster::QueueHostParameter(int32_t sampleOffset, int32_t index, float normalized)
{
    if (topPatchManager_)
        topPatchManager_->SetParameterNormalized(HostParameterTime(sampleOffset), index, normalized);
}

void TsAudioMaster::QueueHostRamp(int32_t sampleOffset, int32_t index, float normalized, int32_t samples)
{
    if (topPatchManager_)
        topPatchManager_->SetParameterRamp(HostParameterTime(sampleOffset), index, normalized, samples);
}

bool TsAudioMaster::ContinuousHostValue(int32_t index, float& normalized) const
{
    // False without a patch manager, leaving normalized untouched.
    return topPatchManager_ && topPatchManager_->ContinuousHostValue(index, normalized);
}

void TsAudioMaster::UpdateTransport(const TransportRecord& transport)
{
    // Kept so TransportInfo answers with the latest record.
    transport_ = transport;
    for (ug_patch_automator* automator : transportListeners_)
        automator->ForwardHostTransport(transport_);
}
