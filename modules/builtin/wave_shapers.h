#pragma once
// The wave shapers: "Signal In" mapped through a transfer curve held in a 514-entry table (entry k
// stands for the input k x 10/512 - 5 V; values are output samples), rebuilt whenever the
// parameter-bound text pin "shape" changes.
//   "WaveShaper" (`ug_wave_shaper`): the curve is drawn through eleven points "(x,y)" in volts.
//     Points beyond the eleventh are ignored; entries past the last point hold its value.
//   "WaveShaper2" (`ug_wave_shaper2`): the curve is a formula of x (volts) computed by `Evaluator`;
//     entries whose formula fails or gives an infinite or undefined result are 0.
// Inputs below -5 V give entry 0, at or above +5 V entry 512; between, entries are interpolated.
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/ug_control.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class ug_wave_shaper : public ug_control
{
public:
    static constexpr int32_t kTableSize = 514;
    using CurveTable = std::array<float, kTableSize>;

    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // Fills `table` from the curve text `shape`.
    virtual void BuildCurveTable(std::u16string_view shape, CurveTable& table) const;

    // The curve's output for input sample `sample` (1.0 = 10 V).
    static float Lookup(const CurveTable& table, float sample);

protected:
    // The default curve text of the "shape" pin.
    virtual const char16_t* DefaultShape() const;

private:
    void ChooseRoutine(int64_t time);
    void Process(int32_t start, int32_t count);
    void RunOnce(int32_t start, int32_t count);

    float* input_ = nullptr;
    float* output_ = nullptr;
    std::u16string shape_;
    CurveTable curve_{};
};

class ug_wave_shaper2 : public ug_wave_shaper
{
public:
    ug_base* CreateInstance() override;
    void BuildCurveTable(std::u16string_view shape, CurveTable& table) const override;

protected:
    const char16_t* DefaultShape() const override;
};
