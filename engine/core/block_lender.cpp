#include "engine/core/block_lender.h"

#include "engine/core/module_flags.h"
#include "engine/core/plug.h"
#include "engine/core/ug_base.h"
#include "engine/events/samp_block.h"

#include <algorithm>
#include <cstring>

void BlockLender::Bind(ug_base& module, UPlug* output)
{
    if (lentFrom_ && output_)
        output_->LendBlock(nullptr);
    lentFrom_ = nullptr;
    module_ = &module;
    module.flags |= module_flags::kLendsInputs;
    output_ = output;
    readersFollow_ = output && output->ReadersFollowLentBlocks();
}

bool BlockLender::CanLend(const UPlug* input) const
{
    if (!readersFollow_ || !input || input->connections.size() != 1 ||
        input->connections.front()->owner->audioMaster != module_->audioMaster)
        return false;
    const USampBlock* block = input->SampleBlock();
    const USampBlock* own = output_->SampleBlock();
    return block && own && block != own && block->Count() == own->Count();
}

bool BlockLender::LendForSlice(UPlug* input, int32_t sampleCount)
{
    const TimedEvent* first = module_->EarliestEvent();
    const bool eventDue = first && first->timestamp < module_->clock + sampleCount;
    if (eventDue || !CanLend(input))
    {
        TakeBack();
        return false;
    }
    if (lentFrom_ != input)
    {
        // A block lent from another input: the readers see the new one at once.
        lentFrom_ = input;
        output_->LendBlock(input->SampleBlock());
    }
    module_->clock += sampleCount;
    module_->SleepWhenIdle(0, 0);
    return true;
}

void BlockLender::InputMoved(UPlug* input)
{
    if (input != lentFrom_)
        return;
    if (CanLend(input))
    {
        output_->LendBlock(input->SampleBlock());
        return;
    }
    TakeBack();
}

void BlockLender::TakeBack()
{
    if (!lentFrom_)
        return;
    // The readers saw the lent block up to now; the own block must hold the same samples, including
    // those of earlier slices that a reader may still read in this block.
    // A view holds only the current slice's samples, which the module's routine writes itself.
    USampBlock* own = output_->SampleBlock();
    const USampBlock* lent = lentFrom_->SampleBlock();
    if (lent && lent != own && !lent->IsView())
        std::memcpy(own->samples, lent->samples,
                    static_cast<size_t>(std::min(own->Count(), lent->Count())) * sizeof(float));
    lentFrom_ = nullptr;
    output_->LendBlock(nullptr);
}
