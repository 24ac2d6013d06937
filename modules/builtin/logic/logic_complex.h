#pragma once
// Logic levels of built-in modules, and the base of clocked logic modules.
//
// A logic input reads high once it rises above 1/3 (3.33 V) and low once it falls below 1/6
// (1.67 V); between the two it keeps its previous reading. Logic outputs are 0.5 (5 V) high and 0
// low.
//
// `ug_logic_complex` keeps a reading of each audio input, calls OnInputsChanged at every sample where
// a reading changes (at once when no input streams) and drives each audio output through an output
// ramp: linear, 4 samples, starting at 0. It sleeps once every ramp has written its value for a
// block and no input streams. Derived classes describe the pins (inputs and outputs in any order)
// and decide what the readings do.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/common/output_ramp.h"

#include "engine/core/ug_base.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace logic_level
{
constexpr float kHighAbove = 1.0f / 3.0f;
constexpr float kLowBelow = 1.0f / 6.0f;
constexpr float kHigh = 0.5f;
constexpr float kLow = 0.0f;

// The reading of `sample` for an input that read `previous`.
inline bool read(bool previous, float sample)
{
    return previous ? !(sample < kLowBelow) : sample > kHighAbove;
}

inline float output(bool high)
{
    return high ? kHigh : kLow;
}
} // namespace logic_level

// The readings of a module's logic inputs, in input order. [audio thread; Reset on the building
// thread]
class LogicReadings
{
public:
    // One low reading per buffer; a null buffer reads 0 V.
    void Reset(std::vector<const float*> buffers);
    // Updates every reading from the samples at `position`; true when one changed.
    bool Update(int32_t position);
    bool High(int32_t input) const { return readings_[static_cast<size_t>(input)] != 0; }
    int32_t Count() const { return static_cast<int32_t>(readings_.size()); }
    int32_t HighCount() const;

private:
    std::vector<const float*> buffers_;
    std::vector<uint8_t> readings_;
};

class ug_logic_complex : public ug_base
{
public:
    // Finds the inputs and outputs, makes one ramp per output, chooses the ramp routine.
    int32_t Start() override;
    // Any input streaming: the scanning routine; else the readings are taken from the current
    // samples and OnInputsChanged runs at once.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // A resumed voice writes its outputs for one whole block again.
    void Resume() override;

protected:
    // Appends audio outputs "B0" to "B<count - 1>" (count at most 10).
    static void DescribeBitOutputs(PinDescriptionList& pins, int32_t count);
    // Appends a logic input (audio, no default).
    static void DescribeLogicInput(PinDescriptionList& pins, std::u16string_view name);

    // A reading changed at `time` (the sample the ramps start from). Empty in the base.
    virtual void OnInputsChanged(int64_t time) {}

    // Reading of the input with that number (audio inputs counted in plug order).
    bool Reading(int32_t input) const { return readings_.High(input); }
    // The input reads high now and read low at the previous OnInputsChanged (or the start).
    bool Rising(int32_t input) const { return Reading(input) && previous_[static_cast<size_t>(input)] == 0; }
    int32_t OutputCount() const { return static_cast<int32_t>(ramps_.size()); }
    // Moves output `output` (outputs counted in plug order) to high or low from `time`.
    void SetOutput(int32_t output, bool high, int64_t time);
    // Moves each output whose bit differs between `before` and `after` to that bit of `after`.
    void ShowBits(uint32_t before, uint32_t after, int64_t time);

private:
    // OnInputsChanged, then the readings it saw become the previous ones.
    void InputsChanged(int64_t time);
    void Scan(int32_t start, int32_t count);
    void RenderRamps(int32_t start, int32_t count, bool& maySleep);
    void RampRoutine(int32_t start, int32_t count);

    LogicReadings readings_;
    std::vector<uint8_t> previous_;
    std::vector<OutputRamp> ramps_;
    bool someInputStreaming_ = false;
};
