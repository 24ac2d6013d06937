#pragma once
// "KV_ShapeOsc": an oscillator whose single cycle is a shape (x one period, y the output voltage).
// The shape is sampled into a wave table with a running sum beside every entry; a read position
// that moves by more than one entry per sample outputs the mean of the table over the swept span,
// otherwise the table is interpolated linearly. A new table is built into a second bank and taken
// into use at the next cycle boundary. Pitch follows one volt per octave (5 V = 440 Hz) or hertz;
// hard sync, phase modulation and feedback inputs. [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"

#include <array>
#include <cstdint>
#include <limits>

class KV_ShapeOsc : public MpBase2
{
public:
    struct Bank
    {
        std::array<float, kShapeTableSize> values{};
        std::array<float, kShapeTableSize> sums{};
    };

    KV_ShapeOsc();

    // A new shape or interpolation builds the pending bank (an invalid shape clears both banks at
    // once); `Pitch Mode` 0 selects hertz; `Active` starts or silences the oscillator and its stream.
    void onPinsChanged() override;
    // Builds the table into the bank that is not being read, which becomes the pending bank.
    void buildTable();
    // One oscillator sample per sample of the sub-block; silence while inactive.
    void renderSamples(int32_t sampleFrames);

    // 2 to the power p by the fast approximation of single-precision bits (within 0.007 %).
    static float powerOfTwo(float p);

    const Bank& currentBank() const { return banks_[current_]; }
    double step() const { return step_; }

private:
    // Updates the step when the pitch input's volts changed.
    void updateStep(float volts, float sampleRate);
    // The output on the -1-to-1 scale for a read position that moved from h to H.
    float readTable(double h, double H) const;

    EnumInPin active_;
    StringInPin shape_;
    EnumInPin pitchMode_;
    AudioInPin pitch_;
    AudioInPin sync_;
    AudioInPin phaseMod_;
    AudioInPin feedback_;
    EnumInPin interpolation_;
    AudioOutPin signalOut_;

    std::array<Bank, 2> banks_{};
    int32_t current_ = 0;
    int32_t pending_ = 1;
    ShapeNodes nodes_{};
    int32_t count_ = 0;
    int32_t mode_ = 0;
    bool isActive_ = false;
    bool isHertz_ = false;

    double phase_ = 0.0;        // in table entries, below 4096 after each sample
    double previousRead_ = 0.0; // h
    double step_ = 0.0;         // entries per sample
    double wrapCompensation_ = 0.0;
    int32_t previousPage_ = 0;
    // Not a number until the first sample and after a pitch mode change, so that the step is always
    // computed then (a first pitch of 0 V included; a number means another thing in the other mode).
    float lastPitch_ = std::numeric_limits<float>::quiet_NaN();
    float previousSync_ = 0.0f;
    float previousRaw_ = 0.0f;
};
