/*
 * Implements the voice splitter. Start picks the output plug that matches the voice number and
 * caches its buffer. InputStateChanged passes the input's stream state on to that output and
 * chooses between a continuous copy and a copy that counts down the block and then sleeps. The
 * other outputs are never written. Without an output for its voice, the module stays asleep.
 */
#include "engine/voices/ug_voice_splitter.h"

#include "engine/core/module_flags.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>

ug_voice_splitter::ug_voice_splitter()
{
    flags |= module_flags::kVoiceExit | module_flags::kVisited;
}

void ug_voice_splitter::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Input", DIR_IN, DT_VOLTS, u"0", u"", 0, u"", &input_);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"", u"", PF_AUTO_DUPLICATE | PF_NO_PLUG,
                      u"", nullptr);
}

int32_t ug_voice_splitter::Start()
{
    ug_base::Start();
    // Plug 0 is "Input", so the outputs are plugs 1 through outputCount_.
    outputCount_ = static_cast<int32_t>(plugs.size()) - 1;
    // Example: voice 3 gives slot 2 and plug 3, while voices 0 and 1 both give plug 1.
    voiceSlot_ = std::max(voice - 1, 0);
    processRoutine = &ug_base::SleepWhenIdle;
    if (voiceSlot_ < outputCount_)
    {
        chosenIndex_ = voiceSlot_ + 1;
        chosen_ = plugs[static_cast<size_t>(chosenIndex_)];
        USampBlock* block = chosen_->SampleBlock();
        chosenBuffer_ = block ? block->samples : nullptr;
    }
    return 0;
}

void ug_voice_splitter::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    // Without an output for its voice, nothing changes: the module stays asleep and sends no
    // stream state.
    if (!chosen_ || !chosenBuffer_)
        return;
    chosen_->SendStreamState(time, state);
    if (state == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_voice_splitter::Copy);
    }
    else
    {
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_voice_splitter::CopyThenSleep);
    }
}

void ug_voice_splitter::Copy(int32_t blockPosition, int32_t sampleCount)
{
    if (!input_)
        return;
    std::copy(input_ + blockPosition, input_ + blockPosition + sampleCount, chosenBuffer_ + blockPosition);
}

void ug_voice_splitter::CopyThenSleep(int32_t blockPosition, int32_t sampleCount)
{
    Copy(blockPosition, sampleCount);
    blockCount -= sampleCount;
    if (blockCount <= 0)
        processRoutine = &ug_base::SleepWhenIdle;
}
