#pragma once
// "Float Adder2": sums any number of audio inputs. The engine inserts one wherever a second source
// reaches an audio input that is not an adder-type input (ug_base::ConnectPlugs), and containers use
// it to sum voices. Every source gets an input plug of its own (AddInput).
//
// Streaming inputs are summed sample by sample; inputs that are not streaming contribute their
// current value to a constant that is added once. With no streaming input the module writes the
// constant for one internal block, announces a single value and sleeps.
//
// Set up and connected on the building thread; runs on the audio thread.

#include "engine/core/i_adder.h"
#include "engine/core/ug_base.h"

#include <cstdint>
#include <vector>

class ug_adder2 : public ug_base, public IAdder
{
public:
    // Module flag 0x800: the summing routines may write up to three samples past the span.
    ug_adder2();

    ug_base* CreateInstance() override { return new ug_adder2(); }
    // "Out" (volts output) and "In" (volts input, adder-type, linear).
    void DescribePins(PinDescriptionList& pins) override;
    // The base start, then room for every input's buffer.
    int32_t Start() override;
    // Chooses the routine from the inputs' stream states and announces the output's state.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // The base connection, then the inputs are collected again.
    bool ConnectInputBuffer(UPlug* source, UPlug* input) override;

    // Gives `source` an input plug of its own: a copy of the last input plug is appended when that
    // one is connected already; then the source is connected to the last input plug.
    // [building thread]
    void AddInput(UPlug* source) override;

protected:
    // Streaming inputs' buffers into the array, the other inputs' current samples into the constant.
    void CollectInputs();

    // Routines for a span of the current internal block.
    void WriteConstant(int32_t blockPosition, int32_t sampleCount);
    void SumStreaming(int32_t blockPosition, int32_t sampleCount);
    void SumStreamingWithConstant(int32_t blockPosition, int32_t sampleCount);

    float constantSum_ = 123456.789f;  // so that the first input-state change counts as a change
    std::vector<const float*> inputs_; // streaming inputs' samples; sized at start
    float* output_ = nullptr;          // bound to "Out"
    int32_t lastStreaming_ = -1;       // index into inputs_ of the last streaming input, -1 none
    int32_t inputCount_ = 0;
};
