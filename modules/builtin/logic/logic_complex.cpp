/*
 * Reads audio-rate logic inputs with hysteresis and drives logic outputs through short ramps for
 * modules built on ug_logic_complex. LogicReadings holds one 0/1 reading per input buffer. At
 * Start the module collects its audio plugs in plug order: inputs become reading buffers and each
 * output gets an OutputRamp. When any input streams, Scan updates the readings at every sample and
 * splits ramp rendering at each change. Otherwise the readings are taken once per state change and
 * RampRoutine only renders the ramps. InputsChanged calls the derived OnInputsChanged and then
 * copies the readings into previous_, which Rising compares against.
 */
#include "modules/builtin/logic/logic_complex.h"

#include "modules/builtin/common/block_positions.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <string>
#include <utility>

namespace
{
// Ramp length in samples for every output, so a change reaches its new level on the fourth sample.
constexpr int32_t kRampLength = 4;
} // namespace

void LogicReadings::Reset(std::vector<const float*> buffers)
{
    buffers_ = std::move(buffers);
    // Every reading starts low. Update only ever writes 0 or 1, which HighCount relies on.
    readings_.assign(buffers_.size(), 0);
}

bool LogicReadings::Update(int32_t position)
{
    bool changed = false;
    for (size_t k = 0; k < buffers_.size(); ++k)
    {
        // A null buffer reads 0 V, so that input reads low after at most one update.
        const float sample = buffers_[k] ? buffers_[k][position] : 0.0f;
        // Hysteresis: a low reading stays low at 0.3 (not above 1/3), and a high reading stays
        // high at 0.2 (not below 1/6).
        const bool high = logic_level::read(readings_[k] != 0, sample);
        if (high != (readings_[k] != 0))
        {
            readings_[k] = high ? 1 : 0;
            changed = true;
        }
    }
    return changed;
}

int32_t LogicReadings::HighCount() const
{
    return static_cast<int32_t>(std::count(readings_.begin(), readings_.end(), uint8_t{1}));
}

void ug_logic_complex::DescribeBitOutputs(PinDescriptionList& pins, int32_t count)
{
    for (int32_t bit = 0; bit < count; ++bit)
    {
        // The name is built from one digit character, so bit 3 gives "B3"; that is why count is
        // limited to 10.
        const std::u16string name{u'B', static_cast<char16_t>(u'0' + bit)};
        AddPinDescription(pins, nullptr, name, DIR_OUT, DT_VOLTS, u"", u"", 0, u"", nullptr);
    }
}

void ug_logic_complex::DescribeLogicInput(PinDescriptionList& pins, std::u16string_view name)
{
    AddPinDescription(pins, nullptr, name, DIR_IN, DT_VOLTS, u"", u"", PF_NONLINEAR_AUDIO_INPUT, u"",
                      nullptr);
}

int32_t ug_logic_complex::Start()
{
    ug_base::Start();
    std::vector<const float*> inputBuffers;
    ramps_.clear();
    // Only DT_VOLTS plugs are used, so input and output numbers count audio plugs only, each kind
    // in plug order.
    for (UPlug* plug : plugs)
    {
        if (plug->datatype != DT_VOLTS)
            continue;
        if (plug->direction == DIR_IN)
        {
            inputBuffers.push_back(samplesOf(plug));
            continue;
        }
        OutputRamp& ramp = ramps_.emplace_back();
        ramp.output = plug;
        ramp.buffer = samplesOf(plug);
        ramp.StartLinearAtZero(audioMaster->BlockSize());
        ramp.length = kRampLength;
    }
    // previous_ starts all low, so an input that reads high at its first change counts as rising.
    previous_.assign(inputBuffers.size(), 0);
    readings_.Reset(std::move(inputBuffers));
    // RampRoutine runs until an input state change selects a routine.
    processRoutine = static_cast<ProcessRoutine>(&ug_logic_complex::RampRoutine);
    return 0;
}

void ug_logic_complex::InputStateChanged(int64_t time, UPlug* /*input*/, int32_t /*state*/)
{
    // Wakes the module so the newly chosen routine runs even if it was asleep.
    Wake();
    someInputStreaming_ = false;
    for (const UPlug* plug : plugs)
    {
        if (plug->direction == DIR_IN && plug->streamState == stream_state::kStreaming)
            someInputStreaming_ = true;
    }
    if (someInputStreaming_)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_logic_complex::Scan);
        return;
    }
    processRoutine = static_cast<ProcessRoutine>(&ug_logic_complex::RampRoutine);
    // The result of Update is ignored: OnInputsChanged runs on every non-streaming state change,
    // even when no reading moved.
    readings_.Update(BlockPositionOfClock());
    InputsChanged(time);
}

void ug_logic_complex::InputsChanged(int64_t time)
{
    OnInputsChanged(time);
    for (int32_t k = 0; k < readings_.Count(); ++k)
        previous_[static_cast<size_t>(k)] = Reading(k) ? 1 : 0;
}

void ug_logic_complex::Resume()
{
    ug_base::Resume();
    // Each ramp holds its current value again for a whole block after a resume.
    for (OutputRamp& ramp : ramps_)
        ramp.RestartHold(audioMaster->BlockSize());
}

void ug_logic_complex::SetOutput(int32_t output, bool high, int64_t time)
{
    OutputRamp& ramp = ramps_[static_cast<size_t>(output)];
    ramp.SetTarget(time, logic_level::output(high), ramp.length);
}

void ug_logic_complex::ShowBits(uint32_t before, uint32_t after, int64_t time)
{
    const uint32_t changed = before ^ after;
    // Only the first 32 outputs can map to bits of a uint32_t. Example: before 0b0101, after
    // 0b0110 gives changed 0b0011, so outputs 0 and 1 move.
    for (int32_t bit = 0; bit < std::min(OutputCount(), 32); ++bit)
    {
        if (changed & (1u << bit))
            SetOutput(bit, (after & (1u << bit)) != 0, time);
    }
}

void ug_logic_complex::Scan(int32_t start, int32_t count)
{
    // Every change in the range is acted on at its own sample, so edges closer together than a
    // block are all counted.
    const int32_t end = start + count;
    // First sample not yet rendered; it advances to each change position.
    int32_t rendered = start;
    bool maySleep = true;
    for (int32_t position = start; position < end; ++position)
    {
        if (!readings_.Update(position))
            continue;
        // Renders up to the sample before the change, so new ramp targets set by OnInputsChanged
        // start exactly at `position`. Example: range 0..63 with a change at 10 renders 0..9 here
        // and 10..63 after the loop.
        RenderRamps(rendered, position - rendered, maySleep);
        rendered = position;
        InputsChanged(timeAtPosition(*this, position));
    }
    RenderRamps(rendered, end - rendered, maySleep);
}

void ug_logic_complex::RenderRamps(int32_t start, int32_t count, bool& maySleep)
{
    // Count is zero when a change falls on the first unrendered sample.
    if (count <= 0)
        return;
    for (OutputRamp& ramp : ramps_)
    {
        // A false return from any ramp keeps the module awake.
        if (!ramp.RenderAndHold(start, count))
            maySleep = false;
    }
}

void ug_logic_complex::RampRoutine(int32_t start, int32_t count)
{
    bool maySleep = true;
    RenderRamps(start, count, maySleep);
    // Sleeps only when every ramp returned true and no input streams.
    if (maySleep && !someInputStreaming_)
        SleepWhenIdle(start, count);
}
