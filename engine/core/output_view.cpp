/*
 * Implements the lending half of OutputView. Lend points the view at a channel position and lends
 * it to the output's readers, and TakeBack returns the module and its readers to the own block.
 * KeepSlice saves a slice written in the channel into the own block before showing it.
 */
#include "engine/core/output_view.h"

#include "engine/core/plug.h"
#include "engine/core/ug_base.h"
#include "engine/events/samp_block.h"

#include <cstring>

OutputView::OutputView(UPlug* output, LentView::Reader* room, size_t capacity, float* const* channelStart,
                       const SlicePlace* place, float* const* channelSamples)
    : view_(output->SampleBlock()->Count(), room, capacity), member_(output->memberAddress),
      own_(output->SampleBlock()->samples), channelStart_(channelStart), place_(place),
      channelSamples_(channelSamples), output_(output)
{
}

void OutputView::Lend(float* position)
{
    view_.samples = position;
    shown_ = true;
    output_->LendBlock(&view_);
}

void OutputView::TakeBack()
{
    // Clearing the decision makes the next ShowForSlice decide afresh rather than trust the stamp.
    decidedAt_ = 0;
    inChannel_ = false;
    if (!shown_)
        return;
    shown_ = false;
    *member_ = own_;
    output_->LendBlock(nullptr);
}

void OutputView::KeepSlice(const float* position, int32_t blockPosition, int32_t sampleCount)
{
    decidedAt_ = 0;
    inChannel_ = false;
    if (!shown_)
        return;
    // A copy is needed only when the module wrote through the view at `position`; a slice already
    // in the own block needs none.
    if (view_.samples == position)
        std::memcpy(own_ + blockPosition, position + blockPosition,
                    static_cast<size_t>(sampleCount) * sizeof(float));
    ShowOwnBlock();
}
