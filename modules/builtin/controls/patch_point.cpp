/*
 * Copies "Input" to "Output" block by block; `onPinsChanged` passes the input's streaming state on
 * and installs the copy as the block routine.
 */
#include "modules/builtin/controls/patch_point.h"

#include <algorithm>

PatchPoint::PatchPoint()
{
    registerPin(0, input_);
    registerPin(1, output_);
}

void PatchPoint::onPinsChanged()
{
    output_.announceStreaming(input_.isStreaming());
    selectBlockRoutine(&PatchPoint::subProcess);
}

void PatchPoint::subProcess(int32_t sampleFrames)
{
    const int32_t position = getBlockPosition();
    // Both buffers are offset by the block position, so only this block's frames are copied.
    std::copy_n(input_.getBuffer() + position, sampleFrames, output_.getBuffer() + position);
}
