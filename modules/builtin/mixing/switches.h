#pragma once
// Audio routers chosen by the enum "Choice" (limited to the routed pins), switching at the sample of
// the "Choice" event without a crossfade. The routed pins are auto-duplicated from a spare pin: the
// patch document adds one plug per connection.
//
// "Switch (Many->1)" (plugs 0 "Choice", 1 "Output", 2.. inputs): copies the chosen input to the
// output; the output streams while that input streams, else it announces a single value, writes one
// block and sleeps. Without inputs it writes silence. Slices without an event lend the chosen
// input's block to the output's readers instead of copying it (BlockLender).
// "Switch (1->Many)" (plugs 0 "Choice", 1 "Input", 2.. outputs): copies the input to the chosen output;
// an output that loses the choice announces a single value and is written with zeros for one block.
// While the input streams and no output still needs zeros, slices without an event lend the input's
// block to the chosen output's readers instead.
//
// Copies write whole groups of four samples (simdOverwritesBufferEnd).
// [audio thread, except DescribePins and Start on the building thread]

#include "engine/core/block_lender.h"
#include "engine/core/ug_base.h"

#include <cstdint>
#include <vector>

class ug_switch2 : public ug_base
{
public:
    ug_switch2();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    void InputBlockMoved(UPlug* input) override;

private:
    // Chooses the input from "Choice" and announces the output's state at the module clock.
    void Select();
    void ChooseRoutine();
    void CopyStream(int32_t start, int32_t count);
    void CopyThenSleep(int32_t start, int32_t count);
    void SilenceThenSleep(int32_t start, int32_t count);

    int16_t choice_ = 0;
    int32_t inputCount_ = 0;
    int16_t selectedIndex_ = 0;
    UPlug* selectedInput_ = nullptr; // its block null: the chosen input has no source, silence
    float* output_ = nullptr;
    std::vector<int8_t> inputStates_; // each input's last stream state
    BlockLender lender_;
};

class ug_switch : public ug_base
{
public:
    ug_switch();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    void InputBlockMoved(UPlug* input) override;

private:
    void SelectOutput();
    // Zeros into every deselected output whose silence counter is still positive.
    void SilenceOthers(int32_t start, int32_t count);
    void Copy(int32_t start, int32_t count);
    void SilenceAndCopy(int32_t start, int32_t count);
    void SilenceAndCopyThenSleep(int32_t start, int32_t count);

    int16_t choice_ = 0;
    int32_t outputCount_ = 0;
    int32_t selectedPlug_ = -1; // plug index of the chosen output, -1 before the first choice
    UPlug* selectedOutput_ = nullptr;
    float* selectedBuffer_ = nullptr;
    int8_t inputState_ = 0;
    std::vector<int32_t> silenceCounters_; // zeros still to write into each output
    float* input_ = nullptr;
    std::vector<BlockLender> lenders_; // one per routed output
};
