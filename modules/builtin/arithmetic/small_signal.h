#pragma once
// Small utility modules on audio signals (1.0 = 10 V):
//   "Quantiser" (`ug_quantiser`): "Signal In" rounded to the nearest multiple of "Step Size" (halves
//     upward); a step of 0 V or less passes the signal unchanged.
//   "random" (`ug_random`): a new value from 0 to 10 V on "Output" at time 0 and whenever "Trigger
//     in" receives true. The values come from one private generator per engine.
//   "Sample and Hold" (`ug_sample_hold`): "Output" takes the "Audio" sample where "Hold" rises above
//     0 and keeps it (a non-finite sample is kept as 0). A "Hold" that is high from the start samples
//     only after it has been low.
//   "Denormal Detector" (`ug_denormal_detect`): 5.0 (50 V) for a sample whose bit pattern has bits 20
//     to 30 clear and bits 0 to 19 not all clear, else 0.
//   "Denormal Cleaner" (`ug_denormal_stop`): 0 for a sample whose bits 20 to 30 are clear, else the
//     sample unchanged.
//   "1 KHz Tone" (`ug_test_tone`): a 1 kHz sine of 5 V peak; never sleeps.
//   "Peak Follower" (`ug_peak_det`): follows abs("Signal in") with the time constants "Attack" and
//     "Decay" (1 V = 10 ms); on a static input it settles, writes the level for a block and sleeps.
//     A level made non-finite by its input starts again from 0 at the next range.
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/arithmetic/arithmetic.h"
#include "modules/builtin/common/output_ramp.h"
#include "modules/builtin/common/ug_generic_1_1.h"

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_quantiser : public ug_math_rule<ug_quantiser>
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    static Float4 Combine(Float4 signal, Float4 step);

private:
    void PassThrough(int32_t start, int32_t count);
};

class ug_random : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // Attaches the engine's generator; the output starts at 0 with no move under way.
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // A resumed voice writes its value for one whole block again.
    void Resume() override;

    // The generator the "random" modules of one engine share: the values 0 to 32767, as the C
    // runtime's rand() on its reference platform, from a fixed start so that renders repeat.
    struct Generator
    {
        uint32_t state;
        int32_t Next();
    };

private:
    void RenderRamp(int32_t start, int32_t count);

    bool trigger_ = true;
    OutputRamp ramp_;
    Generator* generator_ = nullptr;
    Generator ownGenerator_{1}; // used when the engine's cannot be made
};

class ug_sample_hold : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    void Process(int32_t start, int32_t count);
    void RunOnce(int32_t start, int32_t count);

    float* audio_ = nullptr;
    float* hold_ = nullptr;
    float* output_ = nullptr;
    bool gate_ = true; // "Hold" at the last sample
    float held_ = 0.0f;
};

class ug_denormal_detect : public ug_generic_1_1
{
public:
    ug_base* CreateInstance() override;
    void ProcessRange(int32_t start, int32_t count) override;
};

class ug_denormal_stop : public ug_generic_1_1
{
public:
    ug_base* CreateInstance() override;
    void ProcessRange(int32_t start, int32_t count) override;
};

class ug_test_tone : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // Announces streaming and starts the sine at phase 0.
    int32_t Start() override;

private:
    void Process(int32_t start, int32_t count);

    float* output_ = nullptr;
    double phase_ = 0.0;
    double step_ = 0.0;
};

class ug_peak_det : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    // exp(-100 / (sample rate x max(v, 0.001))) for a time constant of v / 100 seconds.
    double Coefficient(float volts) const;
    // Called by every following routine first: a level that became infinite or not a number starts
    // again from 0.
    void ResetRunawayLevel();
    // One sample toward abs(x).
    float Follow(float x, double attack, double decay);
    void ProcessCoefficientsStreaming(int32_t start, int32_t count);
    void ProcessSignalStreaming(int32_t start, int32_t count);
    void ProcessSettling(int32_t start, int32_t count);
    void ProcessSettled(int32_t start, int32_t count);

    float* input_ = nullptr;
    float* attackIn_ = nullptr;
    float* decayIn_ = nullptr;
    float* output_ = nullptr;
    double level_ = 0.0;
    double attack_ = 0.0;
    double decay_ = 0.0;
};
