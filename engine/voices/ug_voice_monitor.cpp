/*
 * Watches one voice's inputs and posts events about the voice to the container's parameter setter,
 * tagged with the voice index. DispatchEvent records each input's stream state, and InputsChanged
 * reduces those states to streaming_ and restarts a one-block silence countdown. After the base
 * has handled events, ProcessSubBlock keeps the absolute peak while anything streams and sends a
 * report at block ends. Once the voice is released and silent, it steps releaseState_ from a
 * release request to a reset request. Resume clears that state when the voice plays again.
 */
#include "engine/voices/ug_voice_monitor.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/events/samp_block.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <algorithm>
#include <cstring>

ug_voice_monitor::ug_voice_monitor()
{
    routineRunsSlice = false; // every slice watches its streams
    sortOrder = 0;
}

int32_t ug_voice_monitor::Start()
{
    ug_adder2::Start();
    processRoutine = &ug_base::ProcessNothing;
    ug_container* container = ParentContainer();
    // A voice number outside the container's list leaves voice_ null, and QueueOnSetter then sends
    // nothing.
    if (container && voice >= 0 && voice < static_cast<int32_t>(container->voices.size()))
        voice_ = container->voices[static_cast<size_t>(voice)];
    // Streaming is assumed until the first stream-state event, so the silence countdown does not
    // run before then.
    streaming_ = 2;
    setter_ = container ? container->PatchParameterSetter() : nullptr;
    // Example: 48000 Hz with 96-sample blocks gives 48000 / 9600 = 5 blocks between reports, which
    // is 10 ms. A result below 1, or a very large one, falls back to reporting every block.
    const float blocksPerSecond =
        audioMaster->SampleRate() / static_cast<float>(audioMaster->BlockSize() * 100);
    reportInterval_ =
        blocksPerSecond >= 1.0f && blocksPerSecond < 1.0e9f ? static_cast<int32_t>(blocksPerSecond) : 1;
    return 0;
}

void ug_voice_monitor::Resume()
{
    blocksUntilReport_ = reportInterval_;
    releaseState_ = 0;
    ug_base::Resume();
}

void ug_voice_monitor::DispatchEvent(const TimedEvent* event)
{
    if (event->kind != event_kind::kStreaming && event->kind != event_kind::kNotStreaming)
    {
        ug_base::DispatchEvent(event);
        return;
    }
    if (UPlug* input = PlugAt(event->pinIndex))
        input->streamState =
            event->kind == event_kind::kStreaming ? stream_state::kStreaming : stream_state::kStatic;
    InputsChanged();
}

void ug_voice_monitor::InputsChanged()
{
    // The countdown is one block of samples: after the inputs stop, silence must last this long
    // before a reset is requested.
    silenceCountdown_ = audioMaster->BlockSize();
    const bool any =
        std::any_of(plugs.begin(), plugs.end(),
                    [](const UPlug* plug)
                    { return plug->direction == DIR_IN && plug->streamState == stream_state::kStreaming; });
    // The values are 2 and 0 rather than true and false, because the value is also sent as the
    // report's pin index.
    streaming_ = any ? 2 : 0;
}

void ug_voice_monitor::QueueOnSetter(int64_t time, int32_t kind, int32_t pinIndex, int32_t size)
{
    if (setter_ && voice_)
        setter_->QueueEvent(new TimedEvent(time, kind, pinIndex, size, voice_->index));
}

void ug_voice_monitor::ProcessSubBlock(int32_t blockPosition, int32_t sampleCount)
{
    ug_base::ProcessSubBlock(blockPosition, sampleCount);

    if (streaming_)
    {
        for (const UPlug* plug : plugs)
        {
            const USampBlock* block =
                plug->direction == DIR_IN && plug->streamState == stream_state::kStreaming
                    ? plug->SampleBlock()
                    : nullptr;
            if (!block)
                continue;
            for (int32_t i = blockPosition; i < blockPosition + sampleCount; ++i)
                peak_ = std::max({peak_, block->samples[i], -block->samples[i]});
        }
    }
    else
    {
        // The countdown only runs while nothing streams, and InputsChanged restarts it.
        silenceCountdown_ -= sampleCount;
    }

    const bool blockEnd = blockPosition + sampleCount == audioMaster->BlockSize();
    // A report is sent at a block end when the interval is used up, and immediately when the
    // streaming state differs from the last one reported.
    if (blockEnd && (--blocksUntilReport_ <= 0 || streaming_ != reportedStreaming_))
    {
        int32_t peakBits = 0;
        // The bits of the float peak travel in the event's size field.
        std::memcpy(&peakBits, &peak_, sizeof peakBits);
        QueueOnSetter(audioMaster->SubBlockEnd(), event_kind::kVoiceActivity, streaming_, peakBits);
        reportedStreaming_ = streaming_;
        peak_ = 0.0f;
        blocksUntilReport_ = reportInterval_;
    }

    if (streaming_)
    {
        // A voice that streams again after a reset request goes back to watching.
        if (releaseState_ == 2)
            releaseState_ = 0;
        return;
    }
    if (!blockEnd || !voice_)
        return;

    // Released within the last 3 samples counts as held.
    const int64_t release = voice_->releaseTime;
    // Example: at clock 1000, a release at 998 (which is at least 997) counts as held, so nothing
    // is requested yet.
    if (release >= clock - 3)
    {
        releaseState_ = 0;
        return;
    }
    switch (releaseState_)
    {
    case 0:
    {
        // The hold pedal keeps a voice that is still fully active.
        const bool sustained = voice_->owner->holdPedal && voice_->active == 1.0f && release != 0;
        if (!sustained)
        {
            QueueOnSetter(audioMaster->SubBlockEnd(), event_kind::kReleaseVoice, 0, 0);
            releaseState_ = 1;
        }
        break;
    }
    case 1:
        // A negative value means more than one block of samples has passed since the inputs
        // stopped.
        if (silenceCountdown_ < 0)
        {
            QueueOnSetter(clock, event_kind::kResetVoice, 0, 0);
            releaseState_ = 2;
            // This is remembered so that a different release time later shows the voice was played
            // again.
            releaseTime_ = release;
        }
        break;
    default:
        if (release != releaseTime_)
            releaseState_ = 0; // played and released again
        break;
    }
}
