#pragma once
// Base of one-input one-output modules: "Signal in" (audio input) and "Signal Out" (audio output).
// A streaming input runs ProcessRange for every range; any other input runs it for one block, then
// the module sleeps. The output always takes the input's stream state. [audio thread, except
// DescribePins and Start on the building thread]

#include "engine/core/ug_base.h"

class ug_generic_1_1 : public ug_base
{
public:
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // Turns input[start, start + count) into output[start, start + count).
    virtual void ProcessRange(int32_t start, int32_t count) = 0;

protected:
    // ProcessRange, counting the block down; at its end the module sleeps.
    void RunOnceThenSleep(int32_t start, int32_t count);

    float* input_ = nullptr;
    float* output_ = nullptr;
};
