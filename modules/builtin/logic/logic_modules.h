#pragma once
// Logic modules on audio-rate signals, reading inputs with the logic hysteresis of logic_complex.h
// and writing 5 V for high, 0 V for low.
//
// Gates ("AND Gate", "OR Gate", "XOR Gate", "NAND Gate", "NOR Gate" on `ug_logic_gate`): plug 0
// "Output", then one "Input" per copy the patch makes. The output changes at the exact sample where
// a reading change changes the result. Without inputs AND and NOR are high, the others low.
// "NOT Gate" (`ug_logic_not`): "Signal in", "Signal Out"; the output is the inverted reading.
// "Shift Register" (`ug_logic_shift`): "Clock", "Input", "Reset", then "B0" to "B9"; a rising
// "Reset" clears the register, a rising "Clock" shifts the "Input" reading in at "B0".
// "Monostable" (`ug_monostable`): "Signal in", "Pulse Length (ds)" (10 V = 1 s), "Signal Out"; a
// rising input starts a pulse of that length unless one is running.
//
// Each sleeps one block after its last output change when no input streams.
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/common/ug_generic_1_1.h"
#include "modules/builtin/logic/logic_complex.h"

#include "engine/core/ug_base.h"

#include <cstdint>
#include <limits>
#include <vector>

class ug_logic_gate : public ug_base
{
public:
    void DescribePins(PinDescriptionList& pins) override;
    // All readings low; the first output update runs at the start.
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // The gate's result for the present readings.
    virtual bool EvaluateInputs() const = 0;

protected:
    int32_t InputCount() const { return readings_.Count(); }
    int32_t HighCount() const { return readings_.HighCount(); }

private:
    static void FirstUpdate(ug_base* module, const TimedEvent* event);
    // Sets the output from EvaluateInputs at `time`; true when it changed.
    bool UpdateOutput(int64_t time);
    void Process(int32_t start, int32_t count);

    LogicReadings readings_;
    std::vector<int8_t> inputStates_;
    float* output_ = nullptr;
    float outputValue_ = -99.0f; // no value yet: the first update always sends
    int8_t highestState_ = 0;
};

class ug_logic_AND : public ug_logic_gate
{
public:
    ug_base* CreateInstance() override;
    bool EvaluateInputs() const override { return HighCount() == InputCount(); }
};

class ug_logic_OR : public ug_logic_gate
{
public:
    ug_base* CreateInstance() override;
    bool EvaluateInputs() const override { return HighCount() > 0; }
};

class ug_logic_XOR : public ug_logic_gate
{
public:
    ug_base* CreateInstance() override;
    bool EvaluateInputs() const override { return (HighCount() & 1) != 0; }
};

class ug_logic_NAND : public ug_logic_gate
{
public:
    ug_base* CreateInstance() override;
    bool EvaluateInputs() const override { return HighCount() < InputCount(); }
};

class ug_logic_NOR : public ug_logic_gate
{
public:
    ug_base* CreateInstance() override;
    bool EvaluateInputs() const override { return HighCount() == 0; }
};

class ug_logic_not : public ug_generic_1_1
{
public:
    ug_base* CreateInstance() override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    void ProcessRange(int32_t start, int32_t count) override;

private:
    static void AnnounceOutput(ug_base* module, const TimedEvent* event);
    // Acts on a crossing of the thresholds by `sample` at `time`.
    void Evaluate(float sample, int64_t time);

    bool inputHigh_ = false;
    float outputValue_ = logic_level::kHigh;
    int8_t inputState_ = 0;
};

class ug_logic_shift : public ug_logic_complex
{
public:
    static constexpr int32_t kBits = 10;

    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;

protected:
    void OnInputsChanged(int64_t time) override;

private:
    // Unsigned: bits shifted past the top are simply lost.
    uint32_t register_ = 0;
};

class ug_monostable : public ug_base
{
public:
    ug_monostable();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    static constexpr int64_t kNoPulse = std::numeric_limits<int64_t>::max();

    static void AnnounceOutput(ug_base* module, const TimedEvent* event);
    static void EndPulseEvent(ug_base* module, const TimedEvent* event);
    // Acts on a crossing of the thresholds by `sample` at `time`.
    void Evaluate(float sample, int32_t position, int64_t time);
    void EndPulse(int64_t time);
    void Process(int32_t start, int32_t count);

    float* input_ = nullptr;
    float* pulseLength_ = nullptr;
    float* output_ = nullptr;
    int64_t pulseEnd_ = kNoPulse;
    float outputValue_ = 0.0f;
    int8_t inputState_ = 0;
    bool inputHigh_ = false;
};
