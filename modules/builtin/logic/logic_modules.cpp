/*
 * Implements the logic gates, "NOT Gate", "Shift Register" and "Monostable". A gate reads every
 * plug after plug 0 through LogicReadings. Process updates the readings at each sample, and on any
 * change UpdateOutput re-evaluates the virtual EvaluateInputs and announces a new single-value
 * output. The inverter and the monostable each keep one hysteresis reading. They act on it either
 * once per state change, for a non-streaming input, or per sample in their process routine. The
 * monostable ends its pulse from Process, or from a queued event for pulses of a block or more.
 * Except for the inverter, which uses countDownBlockThenSleep, each module counts blockCount down
 * from its last output change and sleeps only when no input streams.
 */
#include "modules/builtin/logic/logic_modules.h"

#include "engine/util/float_to_int.h"
#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/common/block_positions.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <utility>

namespace
{
// The gates' inputs are copies of one pin that the patch makes; none exists by itself.
constexpr int32_t kGateInputFlags = PF_NONLINEAR_AUDIO_INPUT | PF_AUTO_DUPLICATE | PF_NO_PLUG;
} // namespace

// --- Gates ------------------------------------------------------------------------------------

void ug_logic_gate::DescribePins(PinDescriptionList& pins)
{
    // The output must be plug 0: Start reads inputs from plug 1 on, and UpdateOutput announces on
    // plugs[0].
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
    AddPinDescription(pins, nullptr, u"Input", DIR_IN, DT_VOLTS, u"", u"", kGateInputFlags, u"", nullptr);
}

int32_t ug_logic_gate::Start()
{
    std::vector<const float*> inputBuffers;
    // Starts at 1 to skip the output plug.
    for (size_t k = 1; k < plugs.size(); ++k)
        inputBuffers.push_back(samplesOf(plugs[k]));
    // Each input starts as kSingleValue until its own or another input's state change arrives.
    inputStates_.assign(inputBuffers.size(), stream_state::kSingleValue);
    readings_.Reset(std::move(inputBuffers));
    highestState_ = stream_state::kSingleValue;
    processRoutine = static_cast<ProcessRoutine>(&ug_logic_gate::Process);
    ug_base::Start();
    // The first update runs at the start time with all readings low. Because outputValue_ starts
    // at -99, it always sends. With no inputs, HighCount and InputCount are both 0, so AND (0 ==
    // 0) and NOR are high, and OR, XOR and NAND are low.
    QueueCallbackEvent(clock, &ug_logic_gate::FirstUpdate);
    return 0;
}

void ug_logic_gate::FirstUpdate(ug_base* module, const TimedEvent* /*event*/)
{
    static_cast<ug_logic_gate*>(module)->UpdateOutput(module->clock);
}

void ug_logic_gate::InputStateChanged(int64_t /*time*/, UPlug* input, int32_t state)
{
    // Plug index minus one gives the input number; the output plug gives -1 and is ignored.
    const int32_t changed = input->index - 1;
    if (changed < 0 || changed >= InputCount())
        return;
    // Recomputed over all inputs. Inputs still at kSingleValue from the start become kStatic once
    // any other input reports. Process compares the largest state with kStreaming.
    highestState_ = 0;
    for (int32_t k = 0; k < InputCount(); ++k)
    {
        int8_t& inputState = inputStates_[static_cast<size_t>(k)];
        if (k == changed)
            inputState = static_cast<int8_t>(state);
        else if (inputState == stream_state::kSingleValue)
            inputState = stream_state::kStatic;
        highestState_ = std::max(highestState_, inputState);
    }
    processRoutine = static_cast<ProcessRoutine>(&ug_logic_gate::Process);
}

bool ug_logic_gate::UpdateOutput(int64_t time)
{
    const float value = logic_level::output(EvaluateInputs());
    // An unchanged result sends nothing and returns false, so Process does not restart its sleep
    // countdown.
    if (value == outputValue_)
        return false;
    outputValue_ = value;
    plugs[0]->SendStreamState(time, stream_state::kSingleValue);
    RefreshBlockSize();
    processRoutine = static_cast<ProcessRoutine>(&ug_logic_gate::Process);
    return true;
}

void ug_logic_gate::Process(int32_t start, int32_t count)
{
    const int32_t end = start + count;
    int32_t countedFrom = start;
    for (int32_t position = start; position < end; ++position)
    {
        // Thanks to &&, UpdateOutput runs only at samples where a reading changed. countedFrom
        // moves only when the output itself changed.
        if (readings_.Update(position) && UpdateOutput(timeAtPosition(*this, position)))
            countedFrom = position;
        output_[position] = outputValue_;
    }
    // A streaming input keeps the gate awake.
    if (highestState_ == stream_state::kStreaming)
        return;
    // Only samples from the last output change count down. Example: range 0..63 with a change at
    // 20 subtracts 44.
    blockCount -= end - countedFrom;
    if (blockCount <= 0)
        SleepWhenIdle(start, count);
}

ug_base* ug_logic_AND::CreateInstance()
{
    return new ug_logic_AND();
}

ug_base* ug_logic_OR::CreateInstance()
{
    return new ug_logic_OR();
}

ug_base* ug_logic_XOR::CreateInstance()
{
    return new ug_logic_XOR();
}

ug_base* ug_logic_NAND::CreateInstance()
{
    return new ug_logic_NAND();
}

ug_base* ug_logic_NOR::CreateInstance()
{
    return new ug_logic_NOR();
}

// --- "NOT Gate" -------------------------------------------------------------------------------

ug_base* ug_logic_not::CreateInstance()
{
    return new ug_logic_not();
}

int32_t ug_logic_not::Start()
{
    // Queues the initial announcement at the start time before the base Start runs.
    QueueCallbackEvent(clock, &ug_logic_not::AnnounceOutput);
    return ug_generic_1_1::Start();
}

void ug_logic_not::AnnounceOutput(ug_base* module, const TimedEvent* /*event*/)
{
    // Plug 1 is the output. It announces the initial kHigh, the inverse of the low starting
    // reading.
    module->plugs[1]->SendStreamState(module->clock, stream_state::kSingleValue);
}

void ug_logic_not::InputStateChanged(int64_t time, UPlug* /*input*/, int32_t state)
{
    inputState_ = static_cast<int8_t>(state);
    // A streaming input is checked per sample in ProcessRange instead.
    if (state == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_logic_not::ProcessRange);
        RefreshBlockSize();
        return;
    }
    // A non-streaming input is read once, at the clock's position in the block.
    Evaluate(input_[BlockPositionOfClock()], time);
}

void ug_logic_not::Evaluate(float sample, int64_t time)
{
    const bool high = logic_level::read(inputHigh_, sample);
    // No threshold crossing: output and stream state stay as they are.
    if (high == inputHigh_)
        return;
    inputHigh_ = high;
    outputValue_ = logic_level::output(!high);
    processRoutine = static_cast<ProcessRoutine>(&ug_logic_not::ProcessRange);
    RefreshBlockSize();
    plugs[1]->SendStreamState(time, stream_state::kSingleValue);
}

void ug_logic_not::ProcessRange(int32_t start, int32_t count)
{
    for (int32_t position = start; position < start + count; ++position)
    {
        // The same hysteresis test as Evaluate, so Evaluate is called only at crossings.
        if (logic_level::read(inputHigh_, input_[position]) != inputHigh_)
            Evaluate(input_[position], timeAtPosition(*this, position));
        output_[position] = outputValue_;
    }
    // Only a non-streaming input lets the countdown to sleep run.
    if (inputState_ != stream_state::kStreaming)
        countDownBlockThenSleep(*this, count);
}

// --- "Shift Register" -------------------------------------------------------------------------

namespace
{
// Inputs of "Shift Register", in plug order.
enum ShiftInput : int32_t
{
    // These values index Reading and Rising, which count audio inputs in plug order.
    kClock = 0,
    kData = 1,
    kReset = 2,
};
} // namespace

ug_base* ug_logic_shift::CreateInstance()
{
    return new ug_logic_shift();
}

void ug_logic_shift::DescribePins(PinDescriptionList& pins)
{
    // Inputs come first in ShiftInput order, then the bit outputs, so output numbers equal bit
    // numbers.
    for (const char16_t* name : {u"Clock", u"Input", u"Reset"})
        DescribeLogicInput(pins, name);
    DescribeBitOutputs(pins, kBits);
}

void ug_logic_shift::OnInputsChanged(int64_t time)
{
    const uint32_t before = register_;
    // Reset is handled before the clock: if both rise together, the register is cleared and then
    // the data bit is shifted in.
    if (Rising(kReset))
        register_ = 0;
    if (Rising(kClock))
        register_ = register_ * 2 + (Reading(kData) ? 1 : 0);

    ShowBits(before, register_, time);
}

// --- "Monostable" -----------------------------------------------------------------------------

ug_monostable::ug_monostable()
{
    processRoutine = static_cast<ProcessRoutine>(&ug_monostable::Process);
}

ug_base* ug_monostable::CreateInstance()
{
    return new ug_monostable();
}

void ug_monostable::DescribePins(PinDescriptionList& pins)
{
    // Plug 0; InputStateChanged ignores every other plug.
    AddPinDescription(pins, nullptr, u"Signal in", DIR_IN, DT_VOLTS, u"0", u"", PF_NONLINEAR_AUDIO_INPUT, u"",
                      &input_);
    // The default 0.1 V is 0.01 as a sample. Multiplied by the sample rate, that gives the 10 ms
    // pulse the tests expect.
    AddPinDescription(pins, nullptr, u"Pulse Length (ds)", DIR_IN, DT_VOLTS, u"0.1", u"",
                      PF_NONLINEAR_AUDIO_INPUT, u"10 Volt = 1 Second", &pulseLength_);
    // Plug 2, which AnnounceOutput, Evaluate and EndPulse announce on.
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
}

int32_t ug_monostable::Start()
{
    processRoutine = static_cast<ProcessRoutine>(&ug_monostable::Process);
    // Announces the initial low output at the start time.
    QueueCallbackEvent(clock, &ug_monostable::AnnounceOutput);
    return ug_base::Start();
}

void ug_monostable::AnnounceOutput(ug_base* module, const TimedEvent* /*event*/)
{
    module->plugs[2]->SendStreamState(module->clock, stream_state::kSingleValue);
}

void ug_monostable::EndPulseEvent(ug_base* module, const TimedEvent* event)
{
    // The event is queued at pulseEnd_, so its timestamp is the end time.
    static_cast<ug_monostable*>(module)->EndPulse(event->timestamp);
}

void ug_monostable::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    if (input->index != 0)
        return;
    inputState_ = static_cast<int8_t>(state);
    processRoutine = static_cast<ProcessRoutine>(&ug_monostable::Process);
    if (state != stream_state::kStreaming)
    {
        const int32_t position = BlockPositionOfClock();
        // A non-streaming input is read once, at the clock's position in the block.
        Evaluate(input_[position], position, time);
    }
}

void ug_monostable::Evaluate(float sample, int32_t position, int64_t time)
{
    const bool high = logic_level::read(inputHigh_, sample);
    // The reading is updated even during a pulse, so a retrigger must fall and rise again after
    // the pulse to count.
    const bool rising = high && !inputHigh_;
    inputHigh_ = high;
    // A rising edge during a pulse neither extends nor restarts it.
    if (!rising || pulseEnd_ != kNoPulse)
        return;
    outputValue_ = logic_level::kHigh;
    RefreshBlockSize();
    plugs[2]->SendStreamState(time, stream_state::kSingleValue);
    // Length is the pulse-length sample times the sample rate, truncated and at least 1 sample.
    // Example: 0.01 at 48000 Hz gives 480. Zero or negative gives 1.
    const int32_t length = std::max(truncToInt32(pulseLength_[position] * SampleRate()), 1);
    pulseEnd_ = time + length;
    // A pulse of a block or more may outlast the module's waking block; the event wakes it to end
    // the pulse on time.
    if (length >= audioMaster->BlockSize())
        QueueCallbackEvent(pulseEnd_, &ug_monostable::EndPulseEvent);
}

void ug_monostable::EndPulse(int64_t time)
{
    // Process and the event can both try to end the same pulse; the later call finds kNoPulse and
    // returns. A call before the end time does nothing.
    if (pulseEnd_ == kNoPulse || time < pulseEnd_)
        return;
    outputValue_ = logic_level::kLow;
    pulseEnd_ = kNoPulse;
    RefreshBlockSize();
    plugs[2]->SendStreamState(time, stream_state::kSingleValue);
}

void ug_monostable::Process(int32_t start, int32_t count)
{
    const int32_t end = start + count;
    int32_t countedFrom = start;
    for (int32_t position = start; position < end; ++position)
    {
        const int64_t time = timeAtPosition(*this, position);
        // kNoPulse is the largest int64_t, so this never holds when no pulse is running.
        if (time >= pulseEnd_)
        {
            EndPulse(time);
            // The sleep countdown restarts from the end of the pulse.
            countedFrom = position;
        }
        if (logic_level::read(inputHigh_, input_[position]) != inputHigh_)
        {
            // countedFrom also moves when a pulse starts, but not on other crossings.
            const bool wasRunning = pulseEnd_ != kNoPulse;
            Evaluate(input_[position], position, time);
            if (!wasRunning && pulseEnd_ != kNoPulse)
                countedFrom = position;
        }
        output_[position] = outputValue_;
    }
    // Without a streaming input the module may sleep during a long pulse; the queued EndPulseEvent
    // ends it on time.
    if (inputState_ == stream_state::kStreaming)
        return;
    blockCount -= end - countedFrom;
    if (blockCount <= 0)
        SleepWhenIdle(start, count);
}
