#pragma once
// Gain and mixing modules on audio signals (1.0 = 10 V), with fade laws and volume curves from the
// shared tables of gain_curves.h:
//   "Pan" (`ug_pan`): "Input" split into "Left Out" and "Right Out". Position a = 0.5 - pan sample,
//     limited to 0..1 (-5 V fully left, +5 V fully right); gains left a, right 1 - a ("Fade Law" 0,
//     Equal Intensity) or law(a), law(1 - a) (1 Equal Power: the sine table; 2 Sqr Root: the square
//     root table), both times "db Curve"(volume sample) (1 at 10 V, 0 at 0 V).
//   "X-Mix" (`ug_cross_fade`): B x left gain + A x right gain with the gains of "Pan" without volume,
//     so +5 V gives "Input A" and -5 V "Input B". A static "Mix" whose gains are exactly 1 for a
//     streaming input and 0 for the other passes that input on bit for bit: its block is lent to the
//     output's readers for every slice without an event (BlockLender), else copied.
//   "VCA" (`ug_vca`): "Signal" x curve(volume) for "Response Curve" 0 Decibel (old), 1 Exponential,
//     2 Linear (the volume itself, not below 0), 3 Decibel. Any other value behaves as Exponential.
//
// Each runs a per-sample routine while a gain input streams (in groups of four, each lane the same
// arithmetic as a sample alone), one multiplication per sample while only the signal streams (for
// "X-Mix" two and an addition, in whole groups of four), and otherwise writes one value for a block
// and sleeps.
// [audio thread, except DescribePins and Start on the building thread]

#include "engine/core/block_lender.h"
#include "engine/core/ug_base.h"

#include <cstdint>

class ug_pan : public ug_base
{
public:
    // "Fade Law" values.
    enum FadeLaw : int16_t
    {
        kEqualIntensity = 0,
        kEqualPower = 1,
        kSqrRoot = 2,
    };

    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // Attaches the law tables and "db Curve", selects the law.
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // "Input" and either "Pan" or "Volume" reached by polyphony.
    bool HasPolyphonicNonlinearInput() override;

protected:
    // The table of "Fade Law" (Equal Intensity uses none but keeps the square root table selected).
    void SelectLaw();
    // Left and right gains of position a, without volume.
    void LawGains(float a, float& left, float& right) const;

    int16_t fadeLaw_ = kEqualPower;
    const float* law_ = nullptr;
    const float* equalPower_ = nullptr;
    const float* sinEqualPower_ = nullptr;
    const float* dbCurve_ = nullptr;
    float leftGain_ = 0.0f;
    float rightGain_ = 0.0f;

private:
    void ComputeStaticGains();
    void ProcessGainsStreaming(int32_t start, int32_t count);
    void ProcessInputStreaming(int32_t start, int32_t count);
    void RunOnce(int32_t start, int32_t count);

    float* input_ = nullptr;
    float* pan_ = nullptr;
    float* left_ = nullptr;
    float* right_ = nullptr;
    float* volume_ = nullptr;
};

class ug_cross_fade : public ug_pan
{
public:
    ug_cross_fade();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    void InputBlockMoved(UPlug* input) override { lender_.InputMoved(input); }
    // "Mix" and either input reached by polyphony: the output is not linear in an input whose gain
    // moves per voice.
    bool HasPolyphonicNonlinearInput() override;

private:
    void ComputeStaticGains();
    // The streaming input whose gain is exactly 1 while the other's is exactly 0 and "Mix" holds
    // still, or null.
    UPlug* PassedInput() const;
    void ProcessMixStreaming(int32_t start, int32_t count);
    void ProcessInputsStreaming(int32_t start, int32_t count);
    // One input streams, the other is static.
    template <bool kAStreams> void ProcessOneInputStreaming(int32_t start, int32_t count);
    void PassThrough(int32_t start, int32_t count);
    void RunOnce(int32_t start, int32_t count);

    UPlug* passedInput_ = nullptr; // the input passed on unchanged, null while computing
    BlockLender lender_;
    float* inputA_ = nullptr;
    float* inputB_ = nullptr;
    float* mix_ = nullptr;
    float* output_ = nullptr;
};

class ug_vca : public ug_base
{
public:
    // "Response Curve" values.
    enum Response : int16_t
    {
        kDecibelOld = 0,
        kExponential = 1,
        kLinear = 2,
        kDecibel = 3,
    };

    ug_vca();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // Attaches the three curves.
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // "Signal" and "Volume" both reached by polyphony.
    bool HasPolyphonicNonlinearInput() override;

    // The gain of a static volume sample for `response`. [any thread]
    static float StaticGain(int16_t response, float volume);

private:
    // The curve of `response_`; null for Linear.
    void SelectCurve();
    void ProcessVolumeStreaming(int32_t start, int32_t count);
    void ProcessLinearVolumeStreaming(int32_t start, int32_t count);
    void ProcessStaticGain(int32_t start, int32_t count);
    void PassThrough(int32_t start, int32_t count);
    void RunOnce(int32_t start, int32_t count);

    int16_t response_ = kExponential;
    float staticGain_ = 0.0f;
    const float* truncExp_ = nullptr;
    const float* db_ = nullptr;
    const float* dbOld_ = nullptr;
    const float* curve_ = nullptr;
    float lastStatic_ = 99999.0f; // the last static output value
    float* signal_ = nullptr;
    float* volume_ = nullptr;
    float* output_ = nullptr;
};
