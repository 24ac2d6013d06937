#pragma once
// The classic audio filters. "Pitch" sets the cutoff: 1 V per octave (5 V = 440 Hz) or, with "Freq
// Scale" at "1 Volt/kHz", 10000 x the sample in Hz. Between 0 and 10 V at 1 V per octave the
// coefficients come from shared tables of the sample rate; elsewhere from the formulas.
//
// Each filter computes per sample while "Signal" streams (coefficients per sample only while a
// control input streams). Once "Signal" is static and the state has settled on it, the filter sets
// its state to the input, writes that value for one more block and sleeps; any input change wakes it.
// A state that became infinite or not a number is reset to 0 at the start of the next process call.
//
// "1 Pole LP" / "1 Pole HP": y = (y - x) a + x with a = exp(-2 pi f / sr), f at most 0.495 sr; the
// low pass outputs y, the high pass x - y.
// "All Pass": a second-order all-pass whose "Resonance" sets the width of the turn-over band; the
// turnover is at least 5 Hz.
// "Moog Filter": four one-pole stages with resonance feedback and a cubic limiter on the last stage
// that never flips the output's sign.
// "SV Filter": the state-variable form with low, high, band-pass and band-reject outputs;
// "Resonance" is limited to 9.992 V and the frequency coefficient to a resonance-dependent maximum.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_filter_1pole : public ug_base
{
public:
    ug_filter_1pole();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // The filtering routines run a batch of filters in one call. [audio thread]
    BatchRoutine BatchFormOf(ProcessRoutine routine) const override;

protected:
    bool lowPass_ = true;

private:
    static void StartCallback(ug_base* module, const TimedEvent* event);
    // FilterFixed of each module (all low pass or all high pass): filters whose input, coefficient
    // and state are equal compute once (runOnePoleLanes).
    template <bool kLowPass>
    static void RunFixedBatch(ug_base* const* modules, int32_t count, int32_t start, int32_t sampleCount);
    static void RunPitchStreamingBatch(ug_base* const* modules, int32_t count, int32_t start,
                                       int32_t sampleCount);
    float Coefficient(float pitch) const;
    // Called by every routine first: a state that became infinite or not a number starts again
    // from 0, so the output is finite again from the first range whose input is.
    void ResetRunawayState();

    void FilterPitchStreaming(int32_t start, int32_t count);
    void FilterFixed(int32_t start, int32_t count);
    void FilterFixedThenSettle(int32_t start, int32_t count);
    void RunOut(int32_t start, int32_t count);

    float* signal_ = nullptr;
    float* pitch_ = nullptr;
    float* output_ = nullptr;
    int16_t freqScale_ = 0;
    float y_ = 0.0f;
    float a_ = 0.0f;
    const float* table_ = nullptr;
    // Of the first filter of a batch: slices left before the batch looks for shared inputs again.
    int32_t slicesToLook_ = 0;
};

class ug_filter_1pole_hp : public ug_filter_1pole
{
public:
    ug_filter_1pole_hp() { lowPass_ = false; }
    ug_base* CreateInstance() override;
};

class ug_filter_allpass : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    static void SettleCheckCallback(ug_base* module, const TimedEvent* event);
    // Resets runaway states; settles when "Signal" is static and the state rests on it, else looks
    // again one second later. `atInputChange`: only the state's own fixed point counts, since the
    // state's history says nothing about an input that has just changed.
    void SettleCheck(bool atInputChange);
    // Called by every filtering routine first: a state that became infinite or not a number starts
    // again from 0, so the output is finite again from the first range whose input is.
    void ResetRunawayState();
    void SetCoefficients(float pitch, float resonance);

    void FilterStreaming(int32_t start, int32_t count);
    void FilterFixed(int32_t start, int32_t count);
    void RunOut(int32_t start, int32_t count);

    float* signal_ = nullptr;
    float* pitch_ = nullptr;
    float* resonance_ = nullptr;
    float* output_ = nullptr;
    int16_t freqScale_ = 0;
    float s1_ = 0.0f;
    float s2_ = 0.0f;
    float k1_ = 0.0f;
    float k2_ = 0.0f;
    const float* tableA_ = nullptr;
    const float* tableB_ = nullptr;
    bool settled_ = true;
};

class ug_filter_biquad : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    struct Coefficients
    {
        float kp;
        float p;
        float scale;
    };
    Coefficients CoefficientsFor(float pitch) const;
    void SetCoefficients(float pitch, float resonance);
    // Resets runaway states (as the one-pole filter does) on every call; every 51 calls, settles
    // once the output stands still. True when the module settled and must not write.
    bool CountDownCheck(int32_t start);
    inline float Step(float x);

    void FilterStreaming(int32_t start, int32_t count);
    void FilterFixed(int32_t start, int32_t count);

    float* signal_ = nullptr;
    float* pitch_ = nullptr;
    float* resonance_ = nullptr;
    float* output_ = nullptr;
    float* boostCut_ = nullptr; // not used
    int16_t mode_ = 0;          // not used
    int16_t freqScale_ = 0;
    float x1_ = 0.0f;
    float y1_ = 0.0f;
    float y2_ = 0.0f;
    float y3_ = 0.0f;
    float y4_ = 0.0f;
    float kp_ = 0.0f;
    float p_ = 0.0f;
    float scale_ = 0.0f;
    float r_ = 0.0f;
    const float* scaleTable_ = nullptr;
    const float* kpTable_ = nullptr;
    bool settled_ = true;
    int32_t checkCountdown_ = 0;
};

class ug_filter_sv : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    static void StartCallback(ug_base* module, const TimedEvent* event);
    static void SettleCheckCallback(ug_base* module, const TimedEvent* event);
    // As the all-pass filter's check; the output compared is one the running routine writes.
    void SettleCheck(bool atInputChange);
    // As the all-pass filter's.
    void ResetRunawayState();
    // Damping and the coefficient limit of a resonance sample.
    void SetResonance(float resonance, float& damping, float& limit) const;
    // The frequency coefficient of a pitch sample, at most `limit`.
    float Frequency(float pitch, float limit) const;
    void ChooseRoutine();

    template <bool PitchStreams, bool ResonanceStreams> void FilterAll(int32_t start, int32_t count);
    // Only the low pass (or only the high pass) is in use.
    template <bool PitchStreams, bool HighPass> void FilterOneOutput(int32_t start, int32_t count);
    void RunOut(int32_t start, int32_t count);

    float* signal_ = nullptr;
    float* pitch_ = nullptr;
    float* resonance_ = nullptr;
    float* lowPass_ = nullptr;
    float* highPass_ = nullptr;
    float* bandPass_ = nullptr;
    float* bandReject_ = nullptr;
    int16_t freqScale_ = 0;
    float low_ = 0.0f;
    float band_ = 0.0f;
    float f_ = 0.0f;
    float limit_ = 0.0f;
    float damping_ = 2.0f;
    const float* cutoffTable_ = nullptr;
    const float* resonanceLimitTable_ = nullptr;
    bool lowPassOnly_ = false;
    bool highPassOnly_ = false;
    bool settled_ = true;
};
