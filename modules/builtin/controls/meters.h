#pragma once
// The DSP side of panel meters. Each measures "Signal in" and sends its reading at a fixed update
// rate on the float output "patchValue" (plug 5), which the patch binds to a parameter; the
// parameter carries it to the panel through the DSP-to-controller queue. Sending only queues a pin
// event and marks the parameter for the queue's writer list: it never blocks or allocates once the
// event caches are warm, and while the queue is full the parameter keeps only its newest reading,
// so a full queue costs updates, never the patch.
//
//   "LED Indicator" (`ug_led`): 1000 at once when a sample exceeds "Threshold"; at each update
//     (6 a second) 10 x the level seen since the last one, 100 or 0.
//   "Peak Meter" (`ug_peak_meter`): 6 times a second the signed peak p x 10 x 2 ("Linear") or
//     (100 + 50 log10(2p)) x 0.1, at least -10 ("Decibel"); a falling reading drops at most 5 per
//     update. A reading that is not finite is skipped.
//   "Volt Meter" (`ug_volt_meter`): "Update Rate" (2 or 5) times a second 10 x the DC average or the
//     AC RMS of the signal, as "Mode" chooses.
//   "Scope" (`ug_scope`): two audio inputs for the panel; no processing.
//
// A meter whose input is static sleeps once its reading has settled; any input event wakes it and
// restarts the updates. [audio thread, except DescribePins and Start on the building thread]

#include "engine/core/ug_base.h"

#include <cstdint>

// The update cycle the measuring meters share: the detector routine measures, the update callback
// sends the reading and schedules the next update or stops.
class ug_meter : public ug_base
{
public:
    // Module flags: voice-monitor ignore, polyphonic aggregator.
    ug_meter();
    // The detector runs, an update is due at time 0.
    int32_t Start() override;
    // An event on "Signal in" restarts the detector and the updates.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

protected:
    // Reads the input and sends the reading when it changed; then ContinueUpdates or StopUpdates.
    virtual void Update() = 0;
    // The update interval in samples for the module's rate.
    virtual int32_t Interval() const = 0;

    // Sends `value` on "patchValue" at `time`.
    void SendReading(float value, int64_t time);
    void ContinueUpdates();
    void StopUpdates();
    bool InputStreams() const;

    // The two "patchValue" pins: the parameter-bound output and its panel-side twin.
    void DescribePatchValuePins(PinDescriptionList& pins);

    float* input_ = nullptr;
    float lastSent_ = -1.0f;
    float level_ = 0.0f;
    bool idle_ = false;
    ProcessRoutine detector_ = &ug_base::ProcessNothing;

private:
    static void UpdateCallback(ug_base* module, const TimedEvent* event);
    void ScheduleUpdate(int64_t time);

    float patchValue_ = 0.0f;
    bool updateScheduled_ = false;
};

class ug_led : public ug_meter
{
public:
    ug_led();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;

protected:
    void Update() override;
    int32_t Interval() const override;

    // Panel-only pins write here and nothing reads them.
    int16_t appearance_ = 0;
    bool showTitle_ = true;

private:
    void DetectThreshold(int32_t start, int32_t count);

    float* threshold_ = nullptr;
};

class ug_peak_meter : public ug_led
{
public:
    // "Response" values.
    enum Response : int16_t
    {
        kDecibel = 0,
        kLinear = 1,
    };

    ug_peak_meter();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;

protected:
    void Update() override;

private:
    void DetectPeak(int32_t start, int32_t count);

    int16_t response_ = kDecibel;
    bool dummy_ = false;
};

class ug_volt_meter : public ug_meter
{
public:
    // "Mode" values.
    enum Mode : int16_t
    {
        kDc = 0,
        kAcRms = 1,
    };

    ug_volt_meter();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

protected:
    void Update() override;
    int32_t Interval() const override;

private:
    void SelectDetector();
    void DetectDc(int32_t start, int32_t count);
    void DetectRms(int32_t start, int32_t count);

    int16_t mode_ = kDc;
    int16_t updateRate_ = 2;
    float meanSquare_ = 0.0f;
};

class ug_scope : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;

private:
    float* signalA_ = nullptr;
    float* signalB_ = nullptr;
};
