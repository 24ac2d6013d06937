#pragma once
// Clocked counters on `ug_logic_complex`: "Clock" and "Reset" read with the logic hysteresis, each
// output moving between 0 V and 5 V over 4 samples. A rising "Reset" sets the count to 0; a rising
// "Clock" while "Reset" reads low advances it.
//
// "Binary Counter" (`ug_logic_Bin_Count`): "B0" to "B7" show the low 8 bits of the count.
// "Step Counter" (`ug_logic_counter`): one "Out" per copy the patch makes; the step's output is
// high, starting with the first at start, and the step wraps after the last output.
// "Step Counter2" (`ug_logic_counter2`): as "Step Counter".
// "Decade Counter" (`ug_logic_decade`): as "Step Counter" with the ten outputs "B0" to "B9".
// "Binary Counter" and "Step Counter2" ignore a clock edge at time 0.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/logic/logic_complex.h"

#include <cstdint>

class ug_logic_Bin_Count : public ug_logic_complex
{
public:
    static constexpr int32_t kBits = 8;

    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;

protected:
    void OnInputsChanged(int64_t time) override;

private:
    // Unsigned: past the largest count it wraps to 0 like the outputs do.
    uint32_t count_ = 0;
};

class ug_logic_counter : public ug_logic_complex
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // The first step's output rises at once.
    int32_t Start() override;

    int32_t StepIndex() const { return index_; }

protected:
    void OnInputsChanged(int64_t time) override;
    // Whether a clock edge at time 0 is ignored.
    virtual bool IgnoresClockAtTimeZero() const { return false; }
    // "Clock" and "Reset".
    void DescribeClockPins(PinDescriptionList& pins);

private:
    void MoveTo(int32_t index, int64_t time);

    int32_t index_ = 0;
};

class ug_logic_counter2 : public ug_logic_counter
{
public:
    ug_base* CreateInstance() override;

protected:
    bool IgnoresClockAtTimeZero() const override { return true; }
};

class ug_logic_decade : public ug_logic_counter
{
public:
    static constexpr int32_t kSteps = 10;

    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
};
