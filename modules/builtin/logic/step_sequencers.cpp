/*
 * Implements the two audio step sequencers and the integer counter declared in the header. A
 * sequencer finds its variable set of "In" pins only in startProcessing. It walks the host's pin
 * iterator twice: once to count the audio inputs from its first input id, and once to register
 * them in that order into a new array. After that, onPinsChanged moves step_ on Gate and Reset and
 * announces the output's streaming state, and CopyStep copies the selected input's buffer to
 * "Out". StepSequencer3 passes "Step Count" to SetLimit before the shared step logic runs, and
 * IntegerCounter keeps its own count and sets "Out" only when the count changes.
 */
#include "modules/builtin/logic/step_sequencers.h"

#include <algorithm>
#include <new>

namespace
{
// Calls visit(pin id) for each audio input the host reports with an id from `firstId` on.
template <typename Visit> void forEachStepInput(vexa::IMpHost* host, int32_t firstId, Visit visit)
{
    void* opened = nullptr;
    // Returns without visiting anything when there is no host, opening fails, or the host hands
    // back a null iterator.
    if (!host || host->openPinIterator(&opened) != vexa::MP_OK || !opened)
        return;
    auto* pins = static_cast<vexa::IMpPinIterator*>(opened);
    // Walks the pins while toFirstPin and then toNextPin report MP_OK.
    for (int32_t more = pins->toFirstPin(); more == vexa::MP_OK; more = pins->toNextPin())
    {
        int32_t id = -1;
        int32_t direction = -1;
        int32_t datatype = -1;
        pins->currentPinId(&id);
        pins->currentPinDirection(&direction);
        pins->currentPinDatatype(&datatype);
        // Only audio inputs at or above firstId are passed on, so the fixed pins registered in the
        // constructors are skipped.
        if (id >= firstId && direction == vexa::MP_IN && datatype == vexa::MP_DT_AUDIO)
            visit(id);
    }
    // The iterator is released only on the path where it was opened.
    pins->release();
}
} // namespace

// --- Step sequencers --------------------------------------------------------------------------

int32_t StepSequencer::startProcessing()
{
    MpBase2::startProcessing();
    int32_t count = 0;
    forEachStepInput(getHost(), firstInputId_, [&count](int32_t) { ++count; });
    // The array is sized by the first pass and allocated without throwing; if allocation fails,
    // inputCount_ becomes 0 and the module runs as if it had no inputs.
    inputs_.reset(new (std::nothrow) AudioInPin[static_cast<size_t>(count)]);
    inputCount_ = inputs_ ? count : 0;
    int32_t next = 0;
    forEachStepInput(getHost(), firstInputId_,
                     [&](int32_t id)
                     {
                         // Registration follows the same pin order as the count, and this bound
                         // keeps a second pass that reports more pins from writing past the array.
                         if (next < inputCount_)
                             registerPin(id, inputs_[static_cast<size_t>(next++)]);
                     });
    step_ = 0;
    // Every new start begins at the first input with all inputs in play.
    limit_ = inputCount_;
    selectBlockRoutine(&StepSequencer::CopyStep);
    return vexa::MP_OK;
}

void StepSequencer::SetLimit(int32_t limit)
{
    // With 4 inputs, a limit of 2 gives 2, while 0, 4 or 9 all give 4.
    limit_ = limit > 0 && limit < inputCount_ ? limit : inputCount_;
}

void StepSequencer::onPinsChanged()
{
    // With no inputs, step_ is left alone so inputs_ is never indexed, and the output is announced
    // as not streaming.
    if (inputCount_ == 0)
    {
        out_.announceStreaming(false);
        return;
    }
    const int32_t before = step_;
    // Only a Gate update that is true while Reset is false advances; with limit 3 the steps go 0,
    // 1, 2, 0.
    if (gate_.isUpdated() && gate_.getValue() && !reset_.getValue())
        step_ = step_ + 1 >= limit_ ? 0 : step_ + 1;
    // Reset is checked after Gate, so it wins when both arrive in the same call.
    if (reset_.isUpdated() && reset_.getValue())
        step_ = 0;
    // A current input that stopped streaming is announced too, so the output may rest again.
    const AudioInPin& current = inputs_[static_cast<size_t>(step_)];
    // The announcement is made on a step change, or when the current input streams or has just
    // changed.
    if (step_ != before || current.isStreaming() || current.isUpdated())
        out_.announceStreaming(current.isStreaming());
    selectBlockRoutine(&StepSequencer::CopyStep);
}

void StepSequencer::CopyStep(int32_t sampleFrames)
{
    float* out = out_.getBuffer();
    // Without an output buffer nothing is written.
    if (!out)
        return;
    out += getBlockPosition();
    // With no inputs, or when the current input has no buffer, the block is filled with zeros
    // instead.
    const float* in = inputCount_ > 0 ? inputs_[static_cast<size_t>(step_)].getBuffer() : nullptr;
    if (in)
        std::copy_n(in + getBlockPosition(), sampleFrames, out);
    else
        std::fill_n(out, sampleFrames, 0.0f);
}

// Gate, Reset and Out take ids 0 to 2, so the "In" copies start at 3.
StepSequencer2::StepSequencer2() : StepSequencer(3)
{
    registerPin(0, gate_);
    registerPin(1, reset_);
    registerPin(2, out_);
}

// The extra "Step Count" pin moves the first "In" copy to id 4.
StepSequencer3::StepSequencer3() : StepSequencer(4)
{
    registerPin(0, gate_);
    registerPin(1, reset_);
    registerPin(2, stepCount_);
    registerPin(3, out_);
}

void StepSequencer3::onPinsChanged()
{
    // The limit is applied before the base logic, so a Step Count and a Gate in the same call use
    // the new limit.
    if (stepCount_.isUpdated())
        SetLimit(stepCount_.getValue());
    StepSequencer::onPinsChanged();
}

// --- "TS Integer Counter2" --------------------------------------------------------------------

IntegerCounter::IntegerCounter()
{
    registerPin(0, gate_);
    registerPin(1, reset_);
    registerPin(2, steps_);
    registerPin(3, out_);
}

void IntegerCounter::onPinsChanged()
{
    if (gate_.isUpdated() && gate_.getValue() && !reset_.getValue())
    {
        // With Steps 3 the count goes 0, 1, 2, 0; with Steps 1 or less, next is always 0, so
        // nothing is sent.
        const int32_t next = count_ + 1 < steps_.getValue() ? count_ + 1 : 0;
        if (next != count_)
        {
            count_ = next;
            out_.setValue(count_);
        }
    }
    // A reset sends 0 only when the count is not already 0.
    if (reset_.isUpdated() && reset_.getValue() && count_ != 0)
    {
        count_ = 0;
        out_.setValue(count_);
    }
}

vexa::IMpUnknown* CreateStepSequencer2()
{
    // Casting to IMpPlugin2 first selects that base before the conversion to IMpUnknown; a failed
    // nothrow allocation returns null.
    return static_cast<vexa::IMpPlugin2*>(new (std::nothrow) StepSequencer2());
}

vexa::IMpUnknown* CreateStepSequencer3()
{
    return static_cast<vexa::IMpPlugin2*>(new (std::nothrow) StepSequencer3());
}

vexa::IMpUnknown* CreateIntegerCounter()
{
    return static_cast<vexa::IMpPlugin2*>(new (std::nothrow) IntegerCounter());
}
