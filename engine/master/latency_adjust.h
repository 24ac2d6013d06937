#pragma once
// "TS LatencyAdjust": a fixed delay line on one audio connection, inserted by latency compensation
// on an audio input that arrives earlier than the module's latest one. "TS DAW Sample Rate": sends
// the host's sample rate, also from inside an oversampled container. Both are module-SDK modules
// compiled into the runtime. [audio thread, except construction and SetDelay]

#include "sdk/mp_base.h"
#include "sdk/mp_pins.h"

#include <cstdint>
#include <vector>

class IModuleContainer;
class ITsAudioMaster;
class ug_base;

// A latency adjuster for an input of `datatype`, `delay` samples long, inserted into `container`
// under `master`: "TS LatencyAdjust" for audio (its delay handed to its SDK part), else
// "TS LatencyAdjust-eventbased2" given the plugs of `datatype`. Null when none can be made.
// [building thread]
ug_base* CreateLatencyAdjuster(ITsAudioMaster* master, IModuleContainer& container, int32_t datatype,
                               int32_t delay);

class LatencyAdjust : public MpBase2
{
public:
    LatencyAdjust();

    // The delay in samples; set by the engine on the module it inserts, before processing starts.
    void SetDelay(int32_t samples) { delay_ = samples < 0 ? 0 : samples; }
    int32_t Delay() const { return delay_; }

    // A clone made per voice takes the delay of the first module of its clone chain; the delay line
    // is cleared to the delay's length.
    int32_t startProcessing() override;
    // The output starts at the input's value (not at 0) and announces that it does not stream.
    void onStartEvent() override;
    // The output's stream state follows the input's, `delay` samples later; a quiet input lets the
    // module sleep once the delay line has played out.
    void onPinsChanged() override;

private:
    void DelaySamples(int32_t sampleFrames);

    AudioInPin input_;   // pin 0 "In"
    AudioOutPin output_; // pin 1 "Out"
    std::vector<float> line_;
    int32_t position_ = 0;
    int32_t delay_ = 0;
};

class DawSampleRate : public MpBase2
{
public:
    DawSampleRate();

    // The base start, then the outermost sample rate, sent when it differs from the last one sent.
    void onStartEvent() override;

private:
    MpControlPin<float, vexa::MP_OUT, vexa::MP_DT_FLOAT> rate_; // pin 0 "DAW Sample Rate"
    float lastSent_ = 0.0f;
};
