#pragma once
// Clocked modules written against the module SDK, taking boolean "Gate" and "Reset" pins. A change
// of "Gate" to true while "Reset" is false advances; a change of "Reset" to true returns to the start.
//
// "TS StepSequencer2" (`StepSequencer2`): pins 0 "Gate", 1 "Reset", 2 "Out" (audio), then one "In"
// (audio) per copy the patch makes, from id 3. "Out" copies the current step's input; the steps
// wrap after the last input.
// "TS StepSequencer3" (`StepSequencer3`): pins 0 "Gate", 1 "Reset", 2 "Step Count" (int), 3 "Out",
// "In" copies from id 4; only the first "Step Count" inputs take part when 0 < "Step Count" <
// number of inputs.
// "TS Integer Counter2" (`IntegerCounter`): pins 0 "Gate", 1 "Reset", 2 "Steps" (int), 3 "Out"
// (int): counts 0 to "Steps" - 1 and wraps, sending each new count.
//
// [audio thread; startProcessing on the building thread]

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"

#include <cstdint>
#include <memory>

class StepSequencer : public MpBase2
{
public:
    // Makes one audio input for each "In" copy the host reports, in pin order.
    int32_t startProcessing() override;
    void onPinsChanged() override;

    int32_t CurrentStep() const { return step_; }
    int32_t InputCount() const { return inputCount_; }

protected:
    explicit StepSequencer(int32_t firstInputId) : firstInputId_(firstInputId) {}
    // Only the first `limit` inputs take part; a limit outside 1 .. number of inputs - 1 takes all.
    void SetLimit(int32_t limit);

    MpControlPin<bool, vexa::MP_IN, vexa::MP_DT_BOOL> gate_;
    MpControlPin<bool, vexa::MP_IN, vexa::MP_DT_BOOL> reset_;
    AudioOutPin out_;

private:
    // Copies the current step's input to "Out".
    void CopyStep(int32_t sampleFrames);

    int32_t firstInputId_;
    std::unique_ptr<AudioInPin[]> inputs_;
    int32_t inputCount_ = 0;
    int32_t step_ = 0;
    int32_t limit_ = 0; // steps wrap to 0 here
};

class StepSequencer2 final : public StepSequencer
{
public:
    StepSequencer2();
};

class StepSequencer3 final : public StepSequencer
{
public:
    StepSequencer3();
    // A new "Step Count" sets the limit first.
    void onPinsChanged() override;

private:
    MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_INT> stepCount_;
};

class IntegerCounter final : public MpBase2
{
public:
    IntegerCounter();
    void onPinsChanged() override;

private:
    MpControlPin<bool, vexa::MP_IN, vexa::MP_DT_BOOL> gate_;
    MpControlPin<bool, vexa::MP_IN, vexa::MP_DT_BOOL> reset_;
    MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_INT> steps_;
    MpControlPin<int32_t, vexa::MP_OUT, vexa::MP_DT_INT> out_;
    int32_t count_ = 0;
};

// Create routines of the registry: a new DSP part with one reference, or null.
vexa::IMpUnknown* CreateStepSequencer2();
vexa::IMpUnknown* CreateStepSequencer3();
vexa::IMpUnknown* CreateIntegerCounter();
