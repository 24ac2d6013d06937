/*
 * Implements pin lists and edge handling for the clocked counters. Each OnInputsChanged call acts
 * on the edges the base class reports and handles "Reset" before "Clock". The step counters keep
 * the index of their one high output and move it through MoveTo. The binary counter passes its old
 * and new counts to ShowBits.
 */
#include "modules/builtin/logic/counters.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

namespace
{
// Inputs of every counter, in plug order.
constexpr int32_t kClock = 0;
constexpr int32_t kReset = 1;
} // namespace

// --- "Binary Counter" -------------------------------------------------------------------------

ug_base* ug_logic_Bin_Count::CreateInstance()
{
    return new ug_logic_Bin_Count();
}

void ug_logic_Bin_Count::DescribePins(PinDescriptionList& pins)
{
    DescribeLogicInput(pins, u"Clock");
    DescribeLogicInput(pins, u"Reset");
    DescribeBitOutputs(pins, kBits);
}

void ug_logic_Bin_Count::OnInputsChanged(int64_t time)
{
    const uint32_t before = count_;
    if (Rising(kReset))
        count_ = 0;
    // A clock counts only while "Reset" reads low and after time 0, so a clock edge in the same
    // call as a reset leaves the count at 0.
    if (Rising(kClock) && !Reading(kReset) && time > 0)
        ++count_;

    ShowBits(before, count_, time);
}

// --- "Step Counter", "Step Counter2", "Decade Counter" ------------------------------------------

ug_base* ug_logic_counter::CreateInstance()
{
    return new ug_logic_counter();
}

void ug_logic_counter::DescribeClockPins(PinDescriptionList& pins)
{
    DescribeLogicInput(pins, u"Clock");
    DescribeLogicInput(pins, u"Reset");
}

void ug_logic_counter::DescribePins(PinDescriptionList& pins)
{
    DescribeClockPins(pins);
    AddPinDescription(pins, nullptr, u"Out", DIR_OUT, DT_VOLTS, u"", u"", PF_AUTO_DUPLICATE, u"", nullptr);
}

int32_t ug_logic_counter::Start()
{
    ug_logic_complex::Start();
    index_ = 0;
    // With no output copies there is no step to raise. OnInputsChanged and MoveTo make the same
    // kind of check.
    if (OutputCount() > 0)
        SetOutput(0, true, clock);
    return 0;
}

void ug_logic_counter::OnInputsChanged(int64_t time)
{
    if (Rising(kReset))
        MoveTo(0, time);
    // The next step wraps after the last output: with three outputs, step 2 moves to 0.
    if (Rising(kClock) && !Reading(kReset) && (time > 0 || !IgnoresClockAtTimeZero()) && OutputCount() > 0)
        MoveTo(index_ + 1 < OutputCount() ? index_ + 1 : 0, time);
}

void ug_logic_counter::MoveTo(int32_t index, int64_t time)
{
    // Moving to the current step, such as a reset while on step 0, sends nothing.
    if (index == index_)
        return;
    // These range checks keep SetOutput within the outputs the patch made.
    if (index_ < OutputCount())
        SetOutput(index_, false, time);
    if (index < OutputCount())
        SetOutput(index, true, time);
    index_ = index;
}

ug_base* ug_logic_counter2::CreateInstance()
{
    return new ug_logic_counter2();
}

ug_base* ug_logic_decade::CreateInstance()
{
    return new ug_logic_decade();
}

void ug_logic_decade::DescribePins(PinDescriptionList& pins)
{
    DescribeClockPins(pins);
    DescribeBitOutputs(pins, kSteps);
}
