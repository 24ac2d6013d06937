/*
 * Delays a signal by a whole number of samples, reports the DAW's sample rate, and builds the
 * module that adds such a delay to a connection. The audio delay keeps a ring buffer of delay_
 * samples. The buffer is sized in startProcessing, primed with the input's first sample in
 * onStartEvent and run block by block in DelaySamples. onPinsChanged passes the input's streaming
 * state on delay_ samples later and holds off sleep until the line has played out.
 * CreateLatencyAdjuster picks that audio module for DT_VOLTS and an event-based adjuster for every
 * other datatype.
 */
#include "engine/master/latency_adjust.h"
#include "engine/master/engine_module_types.h"

#include "engine/core/i_sdk_module.h"
#include "engine/core/i_ts_audio_master.h"
#include "engine/core/inserted_module.h"
#include "engine/core/ug_base.h"
#include "engine/master/latency_adjust_event_based.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/datatypes.h"

#include <algorithm>

LatencyAdjust::LatencyAdjust()
{
    registerPin(input_);
    registerPin(output_);
}

int32_t LatencyAdjust::startProcessing()
{
    // Zero means this instance was given no delay, so it is taken from the first clone the host
    // iterates. If there is no iterator or clone, it stays 0 and DelaySamples passes the input
    // straight through.
    if (delay_ == 0)
    {
        // A clone made per voice: the first module of the chain was given the delay.
        void* iterator = nullptr;
        if (getHost() && getHost()->openCloneIterator(&iterator) == vexa::MP_OK && iterator)
        {
            auto* clones = static_cast<vexa::IMpCloneIterator*>(iterator);
            void* first = nullptr;
            if (clones->toFirstClone() == vexa::MP_OK && clones->nextClone(&first) == vexa::MP_OK && first)
            {
                auto* firstModule = dynamic_cast<LatencyAdjust*>(static_cast<vexa::IMpPlugin2*>(first));
                if (firstModule)
                    delay_ = firstModule->delay_;
            }
            // The iterator is released whether or not a first clone was found.
            clones->release();
        }
    }
    // The line is sized only here, so a later delay change takes effect at the next start; a zero
    // delay leaves it empty.
    line_.assign(static_cast<size_t>(delay_), 0.0f);
    position_ = 0;
    return MpBase2::startProcessing();
}

void LatencyAdjust::onStartEvent()
{
    MpBase2::onStartEvent();
    output_.announceStreaming(false);
    selectBlockRoutine(&LatencyAdjust::DelaySamples);
    // Priming with the first input sample rather than zeros means a constant 0.3 input gives 0.3
    // from the first output sample, not a step up from 0.
    const float initial = input_.getBuffer() ? input_.sampleAt(0) : 0.0f;
    std::fill(line_.begin(), line_.end(), initial);
}

void LatencyAdjust::onPinsChanged()
{
    const bool streaming = input_.isStreaming();
    // The output's streaming state changes delay_ samples after the input's, when the last samples
    // from before the change leave the line.
    if (getHost())
        getHost()->emitPinStreaming(getBlockPosition() + delay_, 1, streaming ? 1 : 0);
    if (!streaming)
    {
        // The delay line plays out before the module may sleep.
        rearmSleepCountdown();
        int32_t blockSize = 0;
        if (getHost())
            getHost()->queryBlockSize(&blockSize);
        // For example, a 64-sample block and a delay of 100 extend the countdown by 164.
        extendSleepCountdown(blockSize + delay_);
    }
}

void LatencyAdjust::DelaySamples(int32_t sampleFrames)
{
    const float* in = input_.getBuffer() + blockPosition;
    float* out = output_.getBuffer() + blockPosition;
    if (line_.empty())
    {
        std::copy(in, in + sampleFrames, out);
        return;
    }
    const auto length = static_cast<int32_t>(line_.size());
    for (int32_t i = 0; i < sampleFrames; ++i)
    {
        // position_ is the oldest slot: it is read before being overwritten, so with a delay of 3,
        // output i is input i-3, carried across blocks.
        float& slot = line_[static_cast<size_t>(position_)];
        out[i] = slot;
        slot = in[i];
        if (++position_ == length)
            position_ = 0;
    }
}

DawSampleRate::DawSampleRate()
{
    registerPin(rate_);
}

void DawSampleRate::onStartEvent()
{
    MpBase2::onStartEvent();
    float rate = 0.0f;
    // Inside the engine the host is the module's adapter: the outermost audio master has the DAW's
    // rate even when this module runs oversampled.
    auto* module = dynamic_cast<ug_base*>(getHost());
    if (TsAudioMaster* master = module ? FindTsAudioMaster(*module) : nullptr)
        rate = master->SampleRate();
    else if (getHost())
        getHost()->querySampleRate(&rate);
    // Only a changed rate is sent, so a restart at the same rate emits nothing.
    if (rate != lastSent_)
    {
        lastSent_ = rate;
        rate_.setValue(rate);
    }
}

vexa::IMpUnknown* CreateLatencyAdjust()
{
    return static_cast<vexa::IMpPlugin2*>(new LatencyAdjust());
}

vexa::IMpUnknown* CreateDawSampleRate()
{
    return static_cast<vexa::IMpPlugin2*>(new DawSampleRate());
}

ug_base* CreateLatencyAdjuster(ITsAudioMaster* master, IModuleContainer& container, int32_t datatype,
                               int32_t delay)
{
    if (datatype == DT_VOLTS)
    {
        // The audio adjuster is a module-SDK module: its delay goes to the DSP part inside the SDK
        // module adapter, before the part starts. Built-in SDK types run through the IMpPlugin2
        // adapter.
        ug_base* adapter = CreateInsertedModule(u"TS LatencyAdjust", master, &container);
        auto* sdkModule = dynamic_cast<ISdkModule*>(adapter);
        auto* part =
            sdkModule ? dynamic_cast<LatencyAdjust*>(static_cast<vexa::IMpPlugin2*>(sdkModule->SdkObject()))
                      : nullptr;
        if (part)
            part->SetDelay(delay);
        // Null comes back only when the created module is not an SDK module. If the part is not
        // found, the adapter is still returned with its delay unset.
        return sdkModule ? adapter : nullptr;
    }

    auto* adjuster = dynamic_cast<LatencyAdjustEventBased2*>(
        CreateInsertedModule(u"TS LatencyAdjust-eventbased2", master, &container));
    // The event-based adjuster gets plugs of the connection's datatype; a failed creation returns
    // null.
    if (adjuster)
        adjuster->AddPlugs(datatype);
    return adjuster;
}
