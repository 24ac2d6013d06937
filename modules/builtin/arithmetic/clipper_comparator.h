#pragma once
// "Clipper" limits "Signal In" to the window between "Lo Limit" and "Hi Limit" (all audio): above the
// high limit it gives the high limit, below the low limit the low limit; with the low limit above the
// high one, inputs above the high limit give it and all others give the low limit.
// "Comparator" outputs "Hi Out Val" when "Input A" > "Input B", else "Lo Out Val" (float values in
// volts; equal inputs give the low value).
//
// Both run per sample while an input streams and otherwise write one value for one block and sleep.
// A change of either comparator level while both inputs are static is announced as a single value.
// [audio thread, except DescribePins and Start on the building thread]

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_clipper : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    void ClipStream(int32_t start, int32_t count);
    // The signal streams and both limits are static: they are read once per range.
    void ClipWithinFixedLimits(int32_t start, int32_t count);
    void RunOnce(int32_t start, int32_t count);

    float* signal_ = nullptr;
    float* high_ = nullptr;
    float* low_ = nullptr;
    float* output_ = nullptr;
};

class ug_comparator : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    void CompareBothStreaming(int32_t start, int32_t count);
    void CompareAStreaming(int32_t start, int32_t count);
    void CompareBStreaming(int32_t start, int32_t count);
    void RunOnce(int32_t start, int32_t count);

    float* inputA_ = nullptr;
    float* inputB_ = nullptr;
    float* output_ = nullptr;
    float highVolts_ = 5.0f;
    float lowVolts_ = -5.0f;
};
