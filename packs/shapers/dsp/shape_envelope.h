#pragma once
// "KV_ShapeEnv": a gate-driven envelope that plays a shape once over `Time` milliseconds, holding at
// an optional sustain node while the gate is on. The shape is sampled into a table of levels from 0
// to 1; a changed shape, time, interpolation or sustain node waits until a running envelope ends.
// [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"

#include <array>
#include <cstdint>

class KV_ShapeEnv : public MpBase2
{
public:
    KV_ShapeEnv();

    // Set-up values apply now while idle, else when the running envelope ends; a gate stream change
    // makes the output stream.
    void onPinsChanged() override;
#ifndef TS_OLDER_SHAPER_PACK
    // Replaces the SDK's start behaviour: the output starts as not streaming. (The older pack keeps
    // the SDK's: the output starts as streaming until the envelope first finds itself idle.)
    void onStartEvent() override;
#endif
    // The set-up: parses the shape (x as fractional table positions), takes the mode, the step (the
    // shape lasts at least 4096 samples) and the sustain node, builds the table and resets the run.
    void buildTable();
    // One envelope sample per sample of the sub-block.
    void renderSamples(int32_t sampleFrames);

    const float* table() const
    {
        return table_.data();
    }
    float step() const
    {
        return step_;
    }

private:
    // Moves the position for one sample by the gate's edge or state; an idle envelope waits for a rise.
    void advance(bool gate);
    float levelAtPosition() const;
    bool isIdle() const
    {
        return position_ < 0.0f;
    }

    StringInPin shape_;
    FloatInPin time_;
    AudioInPin gate_;
    EnumInPin interpolation_;
    IntInPin sustainNode_;
    AudioInPin level_;
    AudioOutPin signalOut_;

    std::array<float, kShapeTableSize> table_{};
    ShapeNodes nodes_{};
    int32_t count_ = 2; // a silent shape until the first set-up
    int32_t mode_ = 0;
    int32_t sustain_ = -1;
    float step_ = 0.0f;
    bool pendingRebuild_ = false;

    float position_ = -1.0f; // -1: idle
    float lastLevel_ = 0.0f;
    float scale_ = 1.0f;
    float fadeCounter_ = 0.0f;
    float fadeStart_ = 0.0f;
    float fadeTarget_ = 0.0f;
    bool previousGate_ = false;
};
