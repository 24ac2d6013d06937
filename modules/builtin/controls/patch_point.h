#pragma once
// "TS Patch Point in" and "TS Patch Point out" (`PatchPoint`): where an end-user patch cable can be
// plugged. The DSP part passes "Input" to "Output" sample for sample, streaming as its input does.
// [audio thread]

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"

class PatchPoint : public MpBase2
{
public:
    PatchPoint();
    void onPinsChanged() override;

private:
    void subProcess(int32_t sampleFrames);

    AudioInPin input_;
    AudioOutPin output_;
};
