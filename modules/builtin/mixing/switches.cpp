/*
 * Implements two routing modules: "Switch (Many->1)" passes one of several routed inputs to its
 * output, and "Switch (1->Many)" passes its input to one of several routed outputs. In both, the
 * "Choice" enum is clamped to the routed pins present, which sit from plug index 2 on. Each module
 * tracks the stream states of its pins and announces states downstream when the choice or an
 * input's state changes. It then picks a process routine from those states: a plain copy while
 * streaming, or a copy or silence that counts down one block and sleeps. Each slice first asks a
 * BlockLender to show the input's buffer, and the routine runs only when lending declines.
 */
#include "modules/builtin/mixing/switches.h"

#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/common/block_positions.h"
#include "modules/builtin/common/classic_module_flags.h"
#include "modules/builtin/common/sample_groups.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>

using namespace sample_groups;

namespace
{
constexpr std::u16string_view kChoiceHelp =
    u"Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";
// Plugs before the routed ones: "Choice" and the single audio pin.
constexpr int32_t kFirstRoutedPlug = 2;

// Number of routed plugs after the first two, never below 0: five plugs give 3, one plug gives 0.
int32_t routedCount(const std::vector<UPlug*>& plugs)
{
    return std::max(static_cast<int32_t>(plugs.size()) - kFirstRoutedPlug, 0);
}
} // namespace

// --- "Switch (Many->1)" -----------------------------------------------------------------------

ug_switch2::ug_switch2()
{
    routineRunsSlice = false; // a slice may lend instead
    flags |= classic_flags::kSimdOverwritesBufferEnd | module_flags::kFollowsLentBlocks;
}

ug_base* ug_switch2::CreateInstance()
{
    return new ug_switch2();
}

void ug_switch2::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &choice_, u"Choice", DIR_IN, DT_ENUM, u"0", u"{AUTO}", 0, kChoiceHelp, nullptr);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
    // Plugs from index 2 on are taken as the routed inputs; with PF_AUTO_DUPLICATE, this pin is
    // the one that grows that list.
    AddPinDescription(pins, nullptr, u"Spare Input", DIR_IN, DT_VOLTS, u"", u"",
                      PF_AUTO_RENAME | PF_AUTO_DUPLICATE | PF_NO_PLUG | PF_LINEAR_INPUT, u"", nullptr);
}

// Order matters: the count and the states are sized before Select reads them, and Select sets
// selectedInput_ before ChooseRoutine tests it. Every routed input starts out static.
int32_t ug_switch2::Start()
{
    ug_base::Start();
    inputCount_ = routedCount(plugs);
    inputStates_.assign(static_cast<size_t>(inputCount_), stream_state::kStatic);
    // The lender works for plugs[1], the Output.
    lender_.Bind(*this, plugs[1]);
    Select();
    ChooseRoutine();
    return 0;
}

// Lends only while a copy routine is set and the chosen input has a buffer; otherwise nullptr goes
// to the lender. When LendForSlice returns false, the normal routine writes the slice.
void ug_switch2::ProcessSubBlock(int32_t blockPosition, int32_t sampleCount)
{
    const bool copying = processRoutine == static_cast<ProcessRoutine>(&ug_switch2::CopyStream) ||
                         processRoutine == static_cast<ProcessRoutine>(&ug_switch2::CopyThenSleep);
    if (lender_.LendForSlice(copying && samplesOf(selectedInput_) ? selectedInput_ : nullptr, sampleCount))
        return;
    ug_base::ProcessSubBlock(blockPosition, sampleCount);
}

void ug_switch2::InputBlockMoved(UPlug* input)
{
    lender_.InputMoved(input);
}

// A routed input records its state. A pin that is not selected changes nothing more, while the
// selected one forwards its state to Output at its own time. A Choice change reselects; in every
// case except that early return, the routine is chosen again.
void ug_switch2::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    if (input->index >= kFirstRoutedPlug)
    {
        inputStates_[static_cast<size_t>(input->index - kFirstRoutedPlug)] = static_cast<int8_t>(state);
        if (input != selectedInput_)
            return;
        plugs[1]->SendStreamState(time, state);
    }
    else if (input == plugs[0])
    {
        Select();
    }
    ChooseRoutine();
}

// Output is announced as a single value unless the chosen input streams; with no routed inputs,
// selectedInput_ stays null.
void ug_switch2::Select()
{
    int32_t state = stream_state::kSingleValue;
    selectedInput_ = nullptr;
    if (inputCount_ >= 1)
    {
        // Clamped to the inputs present: a choice of 5 with 3 inputs gives index 2 (plug 4), and
        // -1 gives index 0 (plug 2).
        selectedIndex_ = static_cast<int16_t>(std::clamp<int32_t>(choice_, 0, inputCount_ - 1));
        selectedInput_ = plugs[static_cast<size_t>(selectedIndex_ + kFirstRoutedPlug)];
        if (inputStates_[static_cast<size_t>(selectedIndex_)] == stream_state::kStreaming)
            state = stream_state::kStreaming;
    }
    plugs[1]->SendStreamState(clock, state);
}

// No input: silence, then sleep. A streaming chosen input: copy on every slice. A static chosen
// input: copy for one block, then sleep.
void ug_switch2::ChooseRoutine()
{
    if (!selectedInput_)
    {
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_switch2::SilenceThenSleep);
    }
    else if (inputStates_[static_cast<size_t>(selectedIndex_)] == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_switch2::CopyStream);
    }
    else
    {
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_switch2::CopyThenSleep);
    }
}

void ug_switch2::CopyStream(int32_t start, int32_t count)
{
    // Fetched here: the chosen input may show a view that moves from slice to slice.
    if (const float* selected = samplesOf(selectedInput_))
        copyWholeGroups(output_ + start, selected + start, count);
    else
        fillWholeGroups(output_ + start, count, 0.0f);
}

void ug_switch2::CopyThenSleep(int32_t start, int32_t count)
{
    CopyStream(start, count);
    // Feeds this slice's count into the block countdown, after which the module sleeps.
    countDownBlockThenSleep(*this, count);
}

void ug_switch2::SilenceThenSleep(int32_t start, int32_t count)
{
    fillWholeGroups(output_ + start, count, 0.0f);
    countDownBlockThenSleep(*this, count);
}

// --- "Switch (1->Many)" -----------------------------------------------------------------------

ug_switch::ug_switch()
{
    routineRunsSlice = false; // a slice may lend instead
    flags |= classic_flags::kSimdOverwritesBufferEnd | module_flags::kFollowsLentBlocks;
}

ug_base* ug_switch::CreateInstance()
{
    return new ug_switch();
}

void ug_switch::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &choice_, u"Choice", DIR_IN, DT_ENUM, u"0", u"{AUTO}", 0, kChoiceHelp, nullptr);
    AddPinDescription(pins, nullptr, u"Input", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"", &input_);
    AddPinDescription(pins, nullptr, u"Spare Output", DIR_OUT, DT_VOLTS, u"", u"",
                      PF_AUTO_RENAME | PF_AUTO_DUPLICATE | PF_NO_PLUG, u"", nullptr);
}

int32_t ug_switch::Start()
{
    // Nothing to route before the first choice.
    processRoutine = &ug_base::SleepWhenIdle;
    ug_base::Start();
    outputCount_ = routedCount(plugs);
    // One silence counter per output, each starting at a full block, so an output that is not
    // selected gets a block of zeros before it stops being written.
    silenceCounters_.assign(static_cast<size_t>(outputCount_), audioMaster->BlockSize());
    lenders_.resize(static_cast<size_t>(outputCount_));
    // Output k lends from plug k + 2.
    for (int32_t k = 0; k < outputCount_; ++k)
        lenders_[static_cast<size_t>(k)].Bind(*this, plugs[static_cast<size_t>(k + kFirstRoutedPlug)]);
    return 0;
}

// Every lender except the selected output's takes its block back, and all of them do when the
// routine is not the plain Copy. The selected one may then lend the input, plugs[1], which ends
// the slice without running the routine.
void ug_switch::ProcessSubBlock(int32_t blockPosition, int32_t sampleCount)
{
    const bool copying = processRoutine == static_cast<ProcessRoutine>(&ug_switch::Copy);
    for (int32_t k = 0; k < outputCount_; ++k)
    {
        if (k + kFirstRoutedPlug != selectedPlug_ || !copying)
            lenders_[static_cast<size_t>(k)].TakeBack();
    }
    if (copying && selectedPlug_ >= kFirstRoutedPlug &&
        lenders_[static_cast<size_t>(selectedPlug_ - kFirstRoutedPlug)].LendForSlice(plugs[1], sampleCount))
        return;
    ug_base::ProcessSubBlock(blockPosition, sampleCount);
}

void ug_switch::InputBlockMoved(UPlug* input)
{
    for (BlockLender& lender : lenders_)
        lender.InputMoved(input);
}

void ug_switch::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    // Until an output is first chosen, the first state change announces the routed outputs as
    // single values and then selects one.
    if (selectedPlug_ < 0)
    {
        for (int32_t k = 0; k < outputCount_; ++k)
        {
            if (k != choice_)
                plugs[static_cast<size_t>(k + kFirstRoutedPlug)]->SendStreamState(clock,
                                                                                  stream_state::kSingleValue);
        }
    }
    if (input == plugs[0] || selectedPlug_ < 0)
        SelectOutput();
    if (input == plugs[1])
    {
        inputState_ = static_cast<int8_t>(state);
        if (selectedOutput_)
            selectedOutput_->SendStreamState(time, state);
    }

    if (outputCount_ == 0)
    {
        processRoutine = &ug_base::SleepWhenIdle;
        return;
    }
    // A static input copies for one block and sleeps. A streaming input runs SilenceAndCopy, which
    // becomes Copy once no other output has silence pending.
    int32_t& selectedCounter = silenceCounters_[static_cast<size_t>(selectedPlug_ - kFirstRoutedPlug)];
    if (inputState_ != stream_state::kStreaming)
    {
        selectedCounter = audioMaster->BlockSize();
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_switch::SilenceAndCopyThenSleep);
    }
    else
    {
        selectedCounter = -1;
        processRoutine = static_cast<ProcessRoutine>(&ug_switch::SilenceAndCopy);
    }
}

// The output left behind is announced as a single value and gets a fresh block of zeros through
// its counter. The new one takes the input's state, with static announced as a single value. Its
// buffer is cached here for Copy to write into.
void ug_switch::SelectOutput()
{
    if (outputCount_ < 1)
        return;
    if (selectedPlug_ >= 0)
    {
        silenceCounters_[static_cast<size_t>(selectedPlug_ - kFirstRoutedPlug)] = audioMaster->BlockSize();
        plugs[static_cast<size_t>(selectedPlug_)]->SendStreamState(clock, stream_state::kSingleValue);
    }
    // A choice of 9 with 4 outputs clamps to 3, which is plug 5.
    selectedPlug_ = std::clamp<int32_t>(choice_, 0, outputCount_ - 1) + kFirstRoutedPlug;
    selectedOutput_ = plugs[static_cast<size_t>(selectedPlug_)];
    selectedBuffer_ = samplesOf(selectedOutput_);
    selectedOutput_->SendStreamState(clock, inputState_ == stream_state::kStatic ? stream_state::kSingleValue
                                                                                 : inputState_);
    RefreshBlockSize();
}

// Writes zeros to each output that is not selected and still has a positive counter, then counts
// it down by the slice length. With a 96-sample block in 32-sample slices, that takes three calls.
void ug_switch::SilenceOthers(int32_t start, int32_t count)
{
    bool pending = false;
    for (int32_t k = 0; k < outputCount_; ++k)
    {
        int32_t& counter = silenceCounters_[static_cast<size_t>(k)];
        if (k + kFirstRoutedPlug == selectedPlug_ || k == choice_ || counter <= 0)
            continue;
        fillWholeGroups(samplesOf(plugs[static_cast<size_t>(k + kFirstRoutedPlug)]) + start, count, 0.0f);
        counter -= count;
        pending = pending || counter > 0;
    }
    // Only SilenceAndCopy drops to plain Copy, which can then lend; the sleeping variant keeps its
    // countdown.
    if (!pending && processRoutine == static_cast<ProcessRoutine>(&ug_switch::SilenceAndCopy))
        processRoutine = static_cast<ProcessRoutine>(&ug_switch::Copy);
}

void ug_switch::Copy(int32_t start, int32_t count)
{
    copyWholeGroups(selectedBuffer_ + start, input_ + start, count);
}

void ug_switch::SilenceAndCopy(int32_t start, int32_t count)
{
    SilenceOthers(start, count);
    Copy(start, count);
}

void ug_switch::SilenceAndCopyThenSleep(int32_t start, int32_t count)
{
    SilenceOthers(start, count);
    Copy(start, count);
    // Copies first, then counts the slice toward sleep, so the last block before sleeping is still
    // written.
    countDownBlockThenSleep(*this, count);
}
