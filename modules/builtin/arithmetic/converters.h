#pragma once
// Conversion between control values (float, in volts) and audio signals. All three modules are
// described by static records: their plugs come from the type's pin table and are bound to members
// by pin id.
//
// "FloatToVolts" (pins 0 "Smoothing" enum, 1 "Float In" float, 2 "Volts Out" audio): writes value x
// 0.1 to its output. A value at time 0 is written at once; later ones jump ("None") or move linearly
// over 4 samples ("Fast (4 samp)") or trunc(sample rate) / 32 samples ("Smooth (30ms)"). The output
// streams during a move, announces a single value where the target is reached, holds it for one more
// block and sleeps.
//
// "VoltsToFloat", "VoltsToFloat2" (pins 0 "Volts In" audio, 1 "Response" enum, 2 "Update Rate" enum,
// 3 "Float Out" float): measure the input with the detector that "Response" picks and send the
// result at the update rate, only when it moved by 1e-8 or more. A static input gives one update
// after its last change, then the module sleeps.
//
// [audio thread, except BindPlugById and Start on the building thread]

#include "modules/builtin/common/output_ramp.h"

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_float_to_volts : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void BindPlugById(int32_t pinId, UPlug* plug) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // A resumed voice writes its value for one whole block again.
    void Resume() override;

private:
    void RenderRamp(int32_t start, int32_t count);

    float floatIn_ = 0.0f;
    int16_t smoothing_ = 2;
    UPlug* floatInPlug_ = nullptr;
    OutputRamp ramp_;
};

class ug_volts_to_float : public ug_base
{
public:
    // Response values.
    enum Response : int16_t
    {
        kDbVu = 0,
        kDbPpm = 1,
        kDbPeak = 2,
        kDbHeadroom = 3,
        kVoltsDcFast = 4,
        kVoltsDcAverage = 5,
        kVoltsRms = 6,
        kClipDetect = 7,
    };

    // Module flags: voice-monitor ignore, polyphonic aggregator.
    ug_volts_to_float();

    ug_base* CreateInstance() override;
    void BindPlugById(int32_t pinId, UPlug* plug) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

protected:
    // Picks the detector routine and its coefficients for `response_`.
    void SelectResponse();
    // The periodic update: sends the measured value when it changed, then reschedules or sleeps.
    void Update();
    void ScheduleUpdate(int64_t time);
    float OutputValue(float measured) const;
    static void UpdateCallback(ug_base* module, const TimedEvent* event);
    // exp(-1 / (sample rate x seconds)).
    float Coefficient(float seconds) const;
    // Update interval in samples for `rate` updates a second (at least one sample).
    int32_t IntervalFor(int32_t rate) const;

    // Detector routines, per sample over the range.
    void DetectMeanSquare(int32_t start, int32_t count);
    void DetectPeak(int32_t start, int32_t count);
    void DetectAverage(int32_t start, int32_t count);
    void DetectClip(int32_t start, int32_t count);
    void DetectNothing(int32_t, int32_t) {}

    float lastSent_ = -1000.0f;
    int16_t response_ = kVoltsDcFast;
    int16_t updateRate_ = 10;
    float* input_ = nullptr;
    float floatOut_ = 0.0f;
    bool idle_ = false;
    bool updateScheduled_ = false;
    ProcessRoutine detector_ = &ug_base::ProcessNothing;
    int32_t interval_ = 0;
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float state_ = 0.0f;
    float meanSquare_ = 0.0f;
    float meanSquareCoefficient_ = 0.0f;
    UPlug* inputPlug_ = nullptr;
    UPlug* responsePlug_ = nullptr;
    UPlug* updateRatePlug_ = nullptr;
    UPlug* outputPlug_ = nullptr;
};

// The converter the engine inserts between an audio output and a float input: as "VoltsToFloat",
// but not a polyphonic aggregator.
class ug_volts_to_float2 : public ug_volts_to_float
{
public:
    ug_volts_to_float2();
    ug_base* CreateInstance() override;
};
