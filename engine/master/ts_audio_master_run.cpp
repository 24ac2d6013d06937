// Starting the graph and running host blocks.
#include "engine/master/ts_audio_master.h"

#include "engine/core/i_sdk_module.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/module_flags.h"
#include "engine/core/plug.h"
#include "engine/core/ug_base.h"
#include "engine/master/denormal_guard.h"
#include "engine/master/host_slices.h"
#include "engine/master/ug_vst_io.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/util/datatypes.h"
#include "engine/voices/ug_container.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

void TsAudioMaster::Start()
{
    ScopedFlushDenormals flushDenormals;
    // The start values come from the master's own stock, as the build's did.
    event_memory::Stock::Scope stockEntered(eventStock_);

    audioMaster = this;
    clock = 0;
    sampleClock_ = 0;
    subBlockEnd_ = 0;
    blockStartClock_ = 0;
    hostBlockStartClock_ = 0;
    running_ = nullptr;
    serviceRequested_ = false;
    latencyCheckRequested_ = false;

    MarkRunListAsleep();
    if (topContainer_)
    {
        topContainer_->audioMaster = this;
        topContainer_->Start();
        // Every module has started and sent its values for time 0: the first block's tables and
        // files are made now, off the audio thread, so that no sound waits for a worker.
        topContainer_->ForEachContainer(
            [](ug_container* container)
            { container->ForEachModule([](ug_base* module) { module->PrepareFirstBlock(); }); });
        // Only now are all of them queued: a container's defaults, say, are sent in its default
        // setter's preparation, which may come after that of the modules they reach.
        topContainer_->ForEachContainer(
            [](ug_container* container)
            {
                container->ForEachModule(
                    [](ug_base* module)
                    {
                        if (auto* sdkModule = dynamic_cast<ISdkModule*>(module))
                            sdkModule->OfferStartValues();
                    });
            });
    }
    SortRunList();
    if (vstOut_)
        vstOut_->PrepareOutputViews();
    // Room for modules that start later (voices), so that their first wake does not allocate.
    ReserveRunList(runList_.size() * 2 + 16);
    // In its first block every module takes the values queued for it while building, freeing them
    // into the stock, and announces its outputs: a value and a stream state on each connection of an
    // output plug. The announcements mostly reuse the freed values, so the stock keeps room for all
    // of them but holds only a margin of its own for what is sent before enough comes back: the
    // audio thread's first block neither allocates nor frees, and later blocks reuse what the first
    // ones freed.
    // A host may also set every parameter on many samples of a block, all queued before the block
    // runs. In later blocks the stock has room for them among what the first one freed; in the
    // first they come on top of the start values, so the stock holds their events from the start,
    // and those that the modules taking them send on at once.
    const int events = static_cast<int>(std::min<size_t>(2 * OutputConnectionCount() + 256, 4096));
    const int hostPointEvents = static_cast<int>(std::min<size_t>(HostPointEventCount(), INT32_MAX / 4));
    eventStock_.KeepRoomFor(2 * events + hostPointEvents, events / 2);
    // A text or blob the host sets (a drawn shape) reaches the connections of the outputs passing it
    // on in the block that takes it, at a length the build may never have held.
    eventStock_.KeepLongPayloadsFor(
        static_cast<int>(std::min<size_t>(HostLongValueConnectionCount(), INT32_MAX)));
    constexpr int kFirstBlockMargin = 256;
    eventStock_.Fill(kFirstBlockMargin + hostPointEvents, kFirstBlockMargin / 4);
    ShareUnreadBoundaryBlocks();
    hostMidiControls_.Reserve(WantsMidiInput() ? kHostPointsPerParameter * kHostMidiControls : 0);
    started_ = true;
}

size_t TsAudioMaster::OutputConnectionCount() const
{
    size_t count = 0;
    for (size_t i = 0; i < RunListSize(); ++i)
    {
        const auto* module = dynamic_cast<const ug_base*>(RunListEntry(i));
        if (!module)
            continue;
        for (const UPlug* plug : module->plugs)
        {
            if (plug->direction == DIR_OUT)
                count += plug->connections.size();
        }
    }
    return count;
}

size_t TsAudioMaster::HostLongValueConnectionCount() const
{
    const auto longOutput = [](const UPlug* plug)
    {
        return plug->direction == DIR_OUT &&
               (plug->datatype == DT_TEXT || plug->datatype == DT_BLOB || plug->datatype == DT_TEXT_UTF8);
    };
    std::vector<const UPlug*> toFollow;
    for (size_t i = 0; i < RunListSize(); ++i)
    {
        const auto* setter = dynamic_cast<const ug_base*>(RunListEntry(i));
        if (!setter || !(setter->flags & module_flags::kParameterSetter))
            continue;
        for (const UPlug* plug : setter->plugs)
        {
            if (longOutput(plug))
                toFollow.push_back(plug);
        }
    }
    // Each output counts once, however many roads reach it (a patch may loop back on itself).
    std::unordered_set<const UPlug*> followed;
    size_t count = 0;
    while (!toFollow.empty())
    {
        const UPlug* output = toFollow.back();
        toFollow.pop_back();
        if (!followed.insert(output).second)
            continue;
        count += output->connections.size();
        for (const UPlug* to : output->connections)
        {
            for (const UPlug* onward : to->owner->plugs)
            {
                if (longOutput(onward))
                    toFollow.push_back(onward);
            }
        }
    }
    // A value sent again for the same time (a module's first announcement of an output that has
    // just taken the host's value) replaces the queued one, but is made before that one goes.
    return count > 0 ? count + 1 : 0;
}

size_t TsAudioMaster::HostPointEventCount() const
{
    // Each value a host sets is one event on every connection it is sent on (parameter and MIDI
    // values fit in an event, with no payload of their own): a continuous parameter takes up to
    // HostCurvePoints values a block of the host's maximum, every other one kHostPointsPerParameter. A module
    // that takes one sends on, in the same slice, a value or a stream state at the point's time on
    // every connection of its outputs: with every point of a slice at once, none of those comes
    // back to the stock before the slice ends. A curve gives two values per 32-sample step, so
    // kHostPointsPerParameter cover a slice of up to 224 samples; the internal block size chosen
    // for a host's maximum stays below that unless the maximum has no divisor near 96 (a large
    // prime), where the stock grows once.
    size_t stepped = topPatchManager_ ? topPatchManager_->HostAutomationConnections(false) : 0;
    if (vstIn_ && !vstIn_->plugs.empty())
        stepped += kHostMidiControls * vstIn_->plugs[0]->connections.size();
    const size_t continuous = topPatchManager_ ? topPatchManager_->HostAutomationConnections(true) : 0;
    size_t onward = 0;
    for (size_t i = 0; i < RunListSize(); ++i)
    {
        const auto* setter = dynamic_cast<const ug_base*>(RunListEntry(i));
        if (setter && (setter->flags & module_flags::kParameterSetter))
            onward += OnwardConnectionCount(*setter);
    }
    if (vstIn_ && !vstIn_->plugs.empty())
        onward += kHostMidiControls * OnwardConnectionCount(*vstIn_, 1);
    return kHostPointsPerParameter * (stepped + onward) +
           static_cast<size_t>(HostCurvePoints(hostMaximumBlock_)) * continuous;
}

size_t TsAudioMaster::OnwardConnectionCount(const ug_base& module, size_t plugs)
{
    size_t count = 0;
    for (size_t p = 0; p < std::min(plugs, module.plugs.size()); ++p)
    {
        const UPlug* plug = module.plugs[p];
        if (plug->direction != DIR_OUT)
            continue;
        for (const UPlug* to : plug->connections)
        {
            for (const UPlug* onward : to->owner->plugs)
            {
                if (onward->direction == DIR_OUT)
                    count += onward->connections.size();
            }
        }
    }
    return count;
}

void TsAudioMaster::StopPatch()
{
    if (topContainer_)
        topContainer_->Stop();
}

void TsAudioMaster::RunBlock(int32_t frames)
{
    ScopedFlushDenormals flushDenormals;
    if (serviceRequested_)
        ServiceRequests();

    const int32_t hostFrames = frames;
    hostBlockStartClock_ = sampleClock_;
    const int64_t internalBlock = blockSize_;
    int64_t blockEnd = blockStartClock_ + internalBlock;
    // Slices end on multiples of the internal block counted from clock 0, so no module ever sees a
    // slice that crosses an internal block.
    while (frames > 0)
    {
        int64_t count = blockEnd - sampleClock_;
        if (count == 0)
        {
            blockStartClock_ = blockEnd;
            blockEnd += internalBlock;
            count = internalBlock;
        }
        count = std::min<int64_t>(count, frames);
        subBlockEnd_ = sampleClock_ + count;
        const int32_t position = BlockPosition();
        if (vstOut_)
            vstOut_->ShowOutputViews(position, static_cast<int32_t>(count));
        splitsGuarded_ = !host_slices::GroupsInside(frames - static_cast<int32_t>(count));
        RunModules(position, static_cast<int32_t>(count));
        running_ = nullptr;
        sampleClock_ += count;
        frames -= static_cast<int32_t>(count);
    }

    if (shell_)
        shell_->ServiceDspToGui(hostFrames, guiServiceInterval_);
}

bool TsAudioMaster::SplitsNeedGuard(const EventProcessor& object) const
{
    if (&object == vstOut_)
        return false;
    const auto* module = dynamic_cast<const ug_base*>(&object);
    return !module || std::any_of(module->plugs.begin(), module->plugs.end(),
                                  [](const UPlug* plug) { return plug->datatype == DT_VOLTS; });
}

void TsAudioMaster::GuardSplitSlice(const EventProcessor& /*module*/)
{
    splitsGuarded_ = false;
    const auto position = BlockPosition();
    const auto count = static_cast<int32_t>(subBlockEnd_ - sampleClock_);
    if (vstIn_)
        vstIn_->CopyRestOfBlock(vstIn_->clock == subBlockEnd_, position, count);
    if (vstOut_)
        vstOut_->KeepRestOfBlock(position, count);
}

void TsAudioMaster::ProcessHostBlock(int32_t frames, const float* const* inputs, float* const* outputs,
                                     int32_t inputCount, int32_t outputCount, int32_t inputStride,
                                     int32_t outputStride, int32_t keptValue)
{
    if (!EnterBlock())
    {
        // Another thread holds the graph: this block is silent.
        for (int32_t c = 0; c < outputCount && outputs; ++c)
        {
            for (int32_t i = 0; outputs[c] && i < frames; ++i)
                outputs[c][static_cast<std::ptrdiff_t>(i) * outputStride] = 0.0f;
        }
        return;
    }
    ProcessEnteredBlock(frames, inputs, outputs, inputCount, outputCount, inputStride, outputStride,
                        keptValue);
    LeaveBlock();
}

void TsAudioMaster::ProcessEnteredBlock(int32_t frames, const float* const* inputs, float* const* outputs,
                                        int32_t inputCount, int32_t outputCount, int32_t inputStride,
                                        int32_t outputStride, int32_t keptValue)
{
    if (vstIn_)
    {
        vstIn_->SetInputPointers(inputs, inputCount, keptValue);
        vstIn_->SetInputStride(inputStride);
        vstIn_->SetHostOutputs(outputs, std::min(outputCount, PluginOutputChannelCount()), frames,
                               outputStride);
    }
    if (vstOut_)
    {
        vstOut_->SetOutputPointers(outputs, outputCount, frames);
        vstOut_->SetOutputStride(outputStride);
    }
    RunBlock(frames);
}
