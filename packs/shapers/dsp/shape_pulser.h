#pragma once
// "KV_ShapePulser": plays a shape once per rising trigger edge, over the time given by the `Time`
// input's voltage in milliseconds, then holds the shape's last value. In mode 3 (None) the shape is
// a series of impulses at its nodes, each output once when the play passes it. [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"

#include <array>
#include <cstdint>
#include <limits>

class KV_ShapePulser : public MpBase2
{
public:
    KV_ShapePulser();

    // A new shape or mode rebuilds the table (an invalid shape clears it); a trigger stream change
    // starts the output stream, or ends it once the shape has finished.
    void onPinsChanged() override;
    // Mode 3: impulses at the nodes; other modes: the waveshaper's table unchanged.
    void buildTable();
    // One shape sample per sample of the sub-block.
    void renderSamples(int32_t sampleFrames);

    const float* table() const { return table_.data(); }
    double step() const { return step_; }

private:
    // The strongest entry the position passed since the previous sample in mode 3 (0 when none).
    float strongestPassed(int32_t k);
    // Recomputes the step when the time in milliseconds changed.
    void updateStep(float time);

    StringInPin shape_;
    AudioInPin time_;
    AudioInPin trigger_;
    EnumInPin interpolation_;
    AudioOutPin signalOut_;

    std::array<float, kShapeTableSize> table_{};
    ShapeNodes nodes_{};
    int32_t count_ = 0;
    int32_t mode_ = 0;
    double position_ = kShapeTableSize; // finished until the first trigger
    double step_ = 0.0;
    // Not a number, so that the first sample always computes the step (a first `Time` of 0 included).
    float lastTime_ = std::numeric_limits<float>::quiet_NaN();
    float heldLevel_ = 0.0f;
    bool previousTrigger_ = false;
    bool triggered_ = false; // a trigger has played the shape: only then does the end value hold
    int32_t lastIndex_ = 0;
};
