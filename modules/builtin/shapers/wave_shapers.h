#pragma once
// The wave shapers: "Signal In" mapped through a transfer curve held in a 514-entry table (entry k
// stands for the input k x 10/512 - 5 V; values are output samples), rebuilt whenever the
// parameter-bound text pin "shape" changes.
//   "WaveShaper" (`ug_wave_shaper`): the curve is drawn through eleven points "(x,y)" in volts.
//     Points beyond the eleventh are ignored; entries past the last point hold its value.
//   "WaveShaper2" (`ug_wave_shaper2`): the curve is a formula of x (volts) computed by `Evaluator`;
//     entries whose formula fails or gives an infinite or undefined result are 0.
// Inputs below -5 V give entry 0, at or above +5 V entry 512; between, entries are interpolated.
// An empty text stands for the pin's default curve, whenever it arrives: a pin that no parameter
// drives receives one at time 0. The curve the patch names is built before the first block: Start
// builds the pin's own text and PrepareFirstBlock the text the pin receives at time 0 (a patch
// parameter's). A later text that
// differs from the one built is built on the worker thread (building allocates), and the module keeps
// its old curve, awake, until the new one is taken over at the start of a process range; texts that
// arrive meanwhile are built in turn, the last one winning. Rendering offline, the audio thread waits
// for each build, so the new curve shapes the sample its text arrives at.
// [audio thread, except DescribePins, Start and PrepareFirstBlock on the building thread]

#include "modules/builtin/common/ug_control.h"
#include "modules/builtin/common/worker_task.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class TsAudioMaster;

class ug_wave_shaper : public ug_control
{
public:
    static constexpr int32_t kTableSize = 514;
    using CurveTable = std::array<float, kTableSize>;

    ug_wave_shaper();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void PrepareFirstBlock() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // Fills `table` from the curve text `shape`. [building thread or worker thread]
    virtual void BuildCurveTable(std::u16string_view shape, CurveTable& table) const;

    // The curve's output for input sample `sample` (1.0 = 10 V).
    static float Lookup(const CurveTable& table, float sample);

protected:
    // The default curve text of the "shape" pin.
    virtual const char16_t* DefaultShape() const;
    // The text the curve of the pin's value is built from: the default one for an empty value.
    std::u16string_view CurveText() const;
    // Waits for a curve build under way; a class that overrides BuildCurveTable calls it first in
    // its destructor. [not the audio thread]
    void StopCurveBuilds() { curveBuilder_.Detach(); }

private:
    void ChooseRoutine();
    void Process(int32_t start, int32_t count);
    void RunOnce(int32_t start, int32_t count);
    // A copy of the curve text in shape_ goes to the worker.
    void StartCurveBuild();
    // Runs while a build is under way: the old curve until the new one is ready.
    void AwaitCurve(int32_t start, int32_t count);

    float* input_ = nullptr;
    float* output_ = nullptr;
    std::u16string shape_;      // the pin's value: the latest text received
    std::u16string builtShape_; // the text curve_ was built from (never empty)
    CurveTable curve_{};

    // The build on the worker: the audio thread hands over buildText_ (a copy of shape_ into room kept
    // from Start) and takes builtCurve_ once curveBuilt_ is set; neither side touches them otherwise.
    std::u16string buildText_;
    CurveTable builtCurve_{};
    std::atomic<bool> curveBuilt_{false};
    const TsAudioMaster* patchMaster_ = nullptr; // says whether the host renders offline
    bool building_ = false;                      // [audio thread]
    bool shapeChanged_ = false;                  // a newer text arrived during the build [audio thread]
    WorkerTask curveBuilder_;                    // last: destroyed first, waiting for a build under way
};

class ug_wave_shaper2 : public ug_wave_shaper
{
public:
    ~ug_wave_shaper2() override { StopCurveBuilds(); }
    ug_base* CreateInstance() override;
    void BuildCurveTable(std::u16string_view shape, CurveTable& table) const override;

protected:
    const char16_t* DefaultShape() const override;
};
