#pragma once
// "KV_Waveshaper": bends two audio signals through one transfer curve given as a shape string. The
// shape's x axis is the input voltage from -5 V to +5 V, its y axis the output voltage. The curve is
// sampled into a table when the shape or the interpolation changes (the process's shared table of the
// curve, read by every module that bends through it); each sample is then a clamped table lookup
// with linear interpolation. [audio thread]

#include "packs/shapers/shapes/shape_pins.h"
#include "packs/shapers/shapes/shape_string.h"
#include "packs/shapers/shapes/shared_shape_tables.h"

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"

#include <array>
#include <cstdint>

class KV_Waveshaper : public MpBase2
{
public:
    KV_Waveshaper();

    // A new shape takes its table (an invalid one clears it); a new interpolation mode takes the
    // shape's table in that mode when its curve differs and a shape is held; the outputs stream
    // exactly when their inputs do.
    void onPinsChanged() override;
    // A shape the module receives at time 0 holds its table in the current mode before the first
    // block, so that the first block finds the table built (it takes the shape again as it arrives).
    // [building thread]
    int32_t prepareStartValue(int32_t pinId, int32_t size, const void* data) override;
    // For each sample of the sub-block, both channels: output = y of the shape at the input voltage.
    // A channel whose input does not stream gets one lookup, filled in.
    template <bool kFirstStreams, bool kSecondStreams> void render(int32_t sampleFrames);

    // The table: entry k is the output (on a -1-to-1 scale) for the input k / 4095 × 10 - 5 V.
    const float* table() const { return table_; }

private:
    // The routine for the inputs' stream states.
    void chooseRoutine();
    template <bool kStreaming>
    void shapeChannel(const AudioInPin& in, AudioOutPin& out, int32_t sampleFrames) const;

    TextViewInPin shape_;
    AudioInPin signalIn1_;
    AudioInPin signalIn2_;
    EnumInPin interpolation_;
    AudioOutPin signalOut1_;
    AudioOutPin signalOut2_;

    // Silence or the held shared table.
    const float* table_;
    // The table read, tables_[read_], and once the mode changed, the shape's table in the mode before
    // (otherMode_, -1 for none): a list a host moves back and forth then finds both tables again, held,
    // whatever other shapers build in between.
    std::array<SharedShapeTable, 2> tables_;
    std::array<const float*, 2> heldTables_{};
    int32_t read_ = 0;
    int32_t otherMode_ = -1;
    int32_t nodeCount_ = 0;
    int32_t mode_ = 0; // 0 Linear, 1 Spline, 2 Lagrange
};
