/*
 * Panel meters that turn an audio input into a periodic reading on plug 5, plus a scope that only
 * describes two inputs. `Start` installs the subclass's `detector_` as `processRoutine`, and the
 * detector folds each processed range into `level_`. A queued timed callback then reaches the
 * subclass's `Update`. `Update` sends `level_` scaled by 10 when it differs from `lastSent_`, then
 * either schedules the next callback `Interval()` samples later or switches to `SleepWhenIdle`. An
 * event on "Signal in" restarts the detector and, when no update is pending, the update cycle.
 * `idle_` records whether the input was still streaming at the last update.
 */
#include "modules/builtin/controls/meters.h"

#include "engine/util/float_to_int.h"

#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cmath>

namespace
{
// These plug indices follow the order of `DescribePins`. Each meter describes five pins before
// "patchValue" and the volt meter's "Mode" second, so reordering the pins would send readings on,
// or reselect detectors for, the wrong plug.
constexpr size_t kSignalPlug = 0;
constexpr size_t kPatchValuePlug = 5;

constexpr int32_t kPatchValueOut = PF_PATCH_PARAMETER | PF_PRIVATE | PF_IGNORE_PATCH_CHANGE; // 0x10102
constexpr int32_t kPatchValuePanel = kPatchValueOut | PF_GUI;                                // 0x10502
constexpr int32_t kShowTitle = PF_GUI | PF_PRIVATE;                                          // 0x500

// Updates a second of the LED and the peak meter.
constexpr int32_t kLedUpdateRate = 6;
// The LED's level while lit.
constexpr float kLit = 100.0f;

void describeSignalIn(PinDescriptionList& pins, float** buffer)
{
    ug_base::AddPinDescription(pins, nullptr, u"Signal in", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT,
                               u"Input signal", buffer);
}

void describeMidiPins(PinDescriptionList& pins)
{
    ug_base::AddPinDescription(pins, nullptr, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", PF_PRIVATE, u"",
                               nullptr);
    ug_base::AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"", u"", PF_PRIVATE, u"",
                               nullptr);
}

void describeShowTitle(PinDescriptionList& pins, bool* showTitle)
{
    ug_base::AddPinDescription(pins, showTitle, u"Show Title On Panel", DIR_IN, DT_BOOL, u"1", u"",
                               kShowTitle, u"", nullptr);
}

int32_t intervalFor(float sampleRate, int32_t rate)
{
    // At 48 kHz a rate of 6 gives 8000 samples, 2 gives 24000 and 5 gives 9600. The lower bound of
    // 1 keeps the interval positive for rates above the sample rate.
    return std::max(truncToInt32(sampleRate) / rate, 1);
}
} // namespace

// --- The update cycle -------------------------------------------------------------------------

ug_meter::ug_meter()
{
    flags |= module_flags::kVoiceMonitorIgnore | module_flags::kPolyphonicAggregator;
}

void ug_meter::DescribePatchValuePins(PinDescriptionList& pins)
{
    // Only the first pin is bound to `patchValue_`, which `SendReading` writes. The panel twin has
    // no variable.
    AddPinDescription(pins, &patchValue_, u"patchValue", DIR_OUT, DT_FLOAT, u"0", u"", kPatchValueOut, u"",
                      nullptr);
    AddPinDescription(pins, nullptr, u"patchValue", DIR_OUT, DT_FLOAT, u"", u"", kPatchValuePanel, u"",
                      nullptr);
}

int32_t ug_meter::Start()
{
    ug_base::Start();
    processRoutine = detector_;
    // -1 never equals a level, so the first update always sends; at the start that is a reading of
    // 0 at time 0.
    lastSent_ = -1.0f;
    ScheduleUpdate(clock);
    return 0;
}

void ug_meter::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    // Events on other inputs, and states below a single value, leave the meter as it is.
    if (input != plugs[kSignalPlug] || state < stream_state::kSingleValue)
        return;
    processRoutine = detector_;
    // `updateScheduled_` keeps a pending callback from being queued twice.
    if (!updateScheduled_)
        ScheduleUpdate(time + Interval());
    idle_ = false;
}

void ug_meter::UpdateCallback(ug_base* module, const TimedEvent* /*event*/)
{
    // Timed events carry a plain function, so this static function casts the module back and
    // dispatches to the subclass's `Update`.
    static_cast<ug_meter*>(module)->Update();
}

void ug_meter::ScheduleUpdate(int64_t time)
{
    QueueCallbackEvent(time, &ug_meter::UpdateCallback);
    updateScheduled_ = true;
}

void ug_meter::SendReading(float value, int64_t time)
{
    // `patchValue_` is the variable behind plug 5's pin, so it must hold the value before the
    // send.
    patchValue_ = value;
    SendPlugValue(this, time, plugs[kPatchValuePlug]);
}

void ug_meter::ContinueUpdates()
{
    // The detector is restored here because the LED's detector switches itself to `ProcessNothing`
    // once it has lit.
    processRoutine = detector_;
    ScheduleUpdate(clock + Interval());
}

void ug_meter::StopUpdates()
{
    // Clearing the flag lets the next input event schedule a fresh update.
    updateScheduled_ = false;
    processRoutine = &ug_base::SleepWhenIdle;
}

bool ug_meter::InputStreams() const
{
    return plugs[kSignalPlug]->streamState == stream_state::kStreaming;
}

// --- "LED Indicator" --------------------------------------------------------------------------

ug_led::ug_led()
{
    // `ug_peak_meter`'s constructor runs after this one and replaces the detector with its own.
    detector_ = static_cast<ProcessRoutine>(&ug_led::DetectThreshold);
}

ug_base* ug_led::CreateInstance()
{
    return new ug_led();
}

void ug_led::DescribePins(PinDescriptionList& pins)
{
    describeSignalIn(pins, &input_);
    AddPinDescription(pins, nullptr, u"Threshold", DIR_IN, DT_VOLTS, u"3.333", u"100, 0, 10, 0",
                      PF_LINEAR_INPUT, u"Voltage where light switches on", &threshold_);
    AddPinDescription(pins, &appearance_, u"Appearance", DIR_IN, DT_ENUM, u"0", u"LED", PF_PRIVATE,
                      u"Not currently Used", nullptr);
    describeMidiPins(pins);
    DescribePatchValuePins(pins);
    describeShowTitle(pins, &showTitle_);
}

int32_t ug_led::Interval() const
{
    return intervalFor(SampleRate(), kLedUpdateRate);
}

void ug_led::DetectThreshold(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    const float* threshold = threshold_ + start;
    for (int32_t i = 0; i < count; ++i)
    {
        // The negated test means a NaN sample never lights the LED. The first sample over the
        // threshold ends the scan.
        if (!(in[i] > threshold[i]))
            continue;
        level_ = kLit;
        // No more samples are scanned until the next update restores the detector. The reading of
        // 1000 goes out at the lighting sample's own time unless it was already sent.
        processRoutine = &ug_base::ProcessNothing;
        if (lastSent_ != kLit)
        {
            lastSent_ = kLit;
            SendReading(10.0f * kLit, clock + i);
        }
        return;
    }
}

void ug_led::Update()
{
    // `level_` is 100 if the LED lit since the last update and 0 otherwise. For example, if it
    // lights at 1000, the update at 8000 finds 100 already sent and sends nothing, and the update
    // at 16000 sends 0.
    if (level_ != lastSent_)
    {
        lastSent_ = level_;
        SendReading(10.0f * level_, clock);
    }
    level_ = 0.0f;
    // `idle_` still holds the previous update's view, so the meter stops only if the input was not
    // streaming then and no event has woken it since.
    if (idle_)
        StopUpdates();
    else
        ContinueUpdates();
    idle_ = !InputStreams();
}

// --- "Peak Meter" -----------------------------------------------------------------------------

namespace
{
// A falling reading drops at most this much per update.
constexpr float kLargestFall = -0.5f;
} // namespace

ug_peak_meter::ug_peak_meter()
{
    detector_ = static_cast<ProcessRoutine>(&ug_peak_meter::DetectPeak);
}

ug_base* ug_peak_meter::CreateInstance()
{
    return new ug_peak_meter();
}

void ug_peak_meter::DescribePins(PinDescriptionList& pins)
{
    describeSignalIn(pins, &input_);
    AddPinDescription(pins, &response_, u"Response", DIR_IN, DT_ENUM, u"0", u"Decibel, Linear", 0, u"",
                      nullptr);
    describeMidiPins(pins);
    AddPinDescription(pins, &dummy_, u"Dummy", DIR_IN, DT_BOOL, u"0", u"", PF_PRIVATE, u"", nullptr);
    DescribePatchValuePins(pins);
    describeShowTitle(pins, &showTitle_);
}

void ug_peak_meter::DetectPeak(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    for (int32_t i = 0; i < count; ++i)
        level_ = std::max(level_, in[i]);
}

void ug_peak_meter::Update()
{
    // For example, a peak of 0.25 gives 0.5, and in decibels 100 + 50 log10(0.5) ≈ 84.95, times
    // 0.01 = 0.8495, which is sent as 8.495. The 1e-12 floor keeps a zero or negative peak out of
    // `log10`, and such a peak reads -1.
    float reading = 2.0f * level_;
    if (response_ == kDecibel)
        reading = std::max(100.0f + 50.0f * std::log10(std::max(reading, 1e-12f)), -100.0f) * 0.01f;
    float change = 0.0f;
    // A reading that is not a number or infinite is skipped: sent once, it would stay the meter's
    // last reading for good.
    if (std::isfinite(reading))
    {
        // A rise is sent in full, while a fall is limited to 0.5 per update (5 once scaled). A
        // linear fall from 1 to 0 therefore sends 0.5 and then 0.
        change = std::max(reading - lastSent_, kLargestFall);
        if (change != 0.0f)
        {
            lastSent_ += change;
            SendReading(10.0f * lastSent_, clock);
        }
    }

    // The next peak starts from the current sample, not 0, so a static input keeps its level. The
    // meter sleeps only once that level, the reading and the stream have all settled.
    const float current = plugs[kSignalPlug]->CurrentSample();
    if (current != level_ || change != 0.0f || InputStreams())
    {
        level_ = current;
        ContinueUpdates();
    }
    else
    {
        StopUpdates();
    }
}

// --- "Volt Meter" -----------------------------------------------------------------------------

namespace
{
enum VoltMeterPlug : size_t
{
    kModePlug = 1,
};

// "Update Rate" values.
constexpr int16_t kRegularRate = 2;

// DC: each range moves the level 5 % of the way to the range's mean.
constexpr double kDcKeep = 0.95;
// AC RMS: the mean square averages over about this many samples.
constexpr int32_t kRmsSamples = 1000;
} // namespace

ug_volt_meter::ug_volt_meter()
{
    // The constructor picks the DC detector for the default mode; events on "Mode" reselect it
    // later.
    SelectDetector();
}

ug_base* ug_volt_meter::CreateInstance()
{
    return new ug_volt_meter();
}

void ug_volt_meter::DescribePins(PinDescriptionList& pins)
{
    describeSignalIn(pins, &input_);
    AddPinDescription(pins, &mode_, u"Mode", DIR_IN, DT_ENUM, u"0", u"DC,AC RMS", PF_MINIMISED,
                      u"Choose between DC Average Voltage, or AC RMS Voltage Readout", nullptr);
    AddPinDescription(pins, &updateRate_, u"Update Rate", DIR_IN, DT_ENUM, u"2", u"Regular=2, Fast=5",
                      PF_MINIMISED, u"Chooses how often the display is updated", nullptr);
    describeMidiPins(pins);
    DescribePatchValuePins(pins);
}

int32_t ug_volt_meter::Interval() const
{
    // 0, and any rate below it, counts as the regular rate.
    return intervalFor(SampleRate(), updateRate_ > 0 ? updateRate_ : kRegularRate);
}

void ug_volt_meter::SelectDetector()
{
    detector_ = mode_ == kAcRms ? static_cast<ProcessRoutine>(&ug_volt_meter::DetectRms)
                                : static_cast<ProcessRoutine>(&ug_volt_meter::DetectDc);
}

void ug_volt_meter::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    if (input == plugs[kModePlug])
    {
        // The new detector is installed only if the old one was running, so a sleeping meter stays
        // asleep. The base call then ignores the mode plug.
        const bool detecting = processRoutine == detector_;
        SelectDetector();
        if (detecting)
            processRoutine = detector_;
    }
    ug_meter::InputStateChanged(time, input, state);
}

void ug_volt_meter::DetectDc(int32_t start, int32_t count)
{
    if (count <= 0)
        return;
    double sum = 0.0;
    for (int32_t i = start; i < start + count; ++i)
        sum += input_[i];
    const double mean = sum / count;
    // For example, a level of 0 and a mean of 3 give 0.15, and after n ranges the level is 3(1 -
    // 0.95^n). Convergence therefore counts ranges, not samples.
    level_ = static_cast<float>((level_ - mean) * kDcKeep + mean);
}

// The mean square moves toward the range's own by n / 1000 of the way, all the way for ranges of 1000
// samples or more, so that it stays an average whatever the range length; the reading is its root.
void ug_volt_meter::DetectRms(int32_t start, int32_t count)
{
    if (count <= 0)
        return;
    double sum = 0.0;
    for (int32_t i = start; i < start + count; ++i)
        sum += static_cast<double>(input_[i]) * input_[i];
    // A 96-sample range moves the mean square by 0.096 of the way, and a range of 2048 replaces
    // it.
    const double weight = static_cast<double>(std::min(count, kRmsSamples)) / kRmsSamples;
    meanSquare_ = static_cast<float>(meanSquare_ + (sum / count - meanSquare_) * weight);
    level_ = std::sqrt(meanSquare_);
}

void ug_volt_meter::Update()
{
    bool sent = false;
    if (level_ != lastSent_)
    {
        // When both values are non-finite, both levels reset to 0. The next update then sends a
        // finite 0.
        if (std::isfinite(lastSent_) || std::isfinite(level_))
        {
            lastSent_ = level_;
            SendReading(10.0f * level_, clock);
            sent = true;
        }
        else
        {
            level_ = 0.0f;
            meanSquare_ = 0.0f;
        }
    }
    // An update that sent something always schedules one more.
    if (idle_ && !sent)
        StopUpdates();
    else
        ContinueUpdates();
    idle_ = !InputStreams();
}

// --- "Scope" ----------------------------------------------------------------------------------

ug_base* ug_scope::CreateInstance()
{
    return new ug_scope();
}

void ug_scope::DescribePins(PinDescriptionList& pins)
{
    // Both inputs are only bound to buffers; no process routine is set for the scope.
    AddPinDescription(pins, nullptr, u"Signal A", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"",
                      &signalA_);
    AddPinDescription(pins, nullptr, u"Signal B", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"",
                      &signalB_);
}
