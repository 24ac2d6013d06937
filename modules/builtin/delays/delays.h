#pragma once
// Modulated delay lines with feedback: "Delay" (`ug_delay`, "Modulation" from -5 V to +5 V) and
// "Delay2" (`ug_delay2`, 0 to 10 V). Plugs: 0 "Signal In", 1 "Modulation", 2 "Signal Out",
// 3 "Delay Time (secs)", 4 "Interpolate Output", 5 "Feedback".
//
// The line delays by D = sample rate x "Delay Time (secs)" samples (at least 1, at most 10 s) at the
// top of the modulation range (5 V, or 10 V for "Delay2") and by nothing 10 V below it. Each sample writes
// input + feedback x last output into the line and reads it back at the modulated offset, with
// linear interpolation when "Interpolate Output" is on. A new delay time clears the line. A sum that
// is not finite is written as 0, so that it does not go round the line for ever.
//
// The line is made once, in Start (before the first block), for the longest delay the patch can ask:
// the document's delay time when nothing but the container's defaults feeds "Delay Time (secs)" (it
// never changes then), else the longest the module allows (10 s at the sample rate). A change of the
// delay time only clears the part it uses, so the audio thread never allocates or frees the line. While
// "Signal In" does not stream the module runs until its output has been silent for one block plus
// the delay, then sleeps.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "engine/core/ug_base.h"

#include <cstdint>
#include <memory>
#include <string_view>

class ug_delay : public ug_base
{
public:
    ug_delay();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // Makes the line for the longest delay the patch can ask (silent output when that memory is not
    // to be had).
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // The delay in samples at the centre of "Modulation" (D).
    int32_t DelaySamples() const { return delaySamples_; }
    // The longest D the line holds.
    int32_t LineCapacity() const { return maxDelay_; }

protected:
    // Appends the six pins with the defaults and texts of one of the two modules.
    void DescribeDelayPins(PinDescriptionList& pins, std::u16string_view modulationDefault,
                           std::u16string_view modulationMetadata, std::u16string_view modulationHelp,
                           std::u16string_view delayTimeDefault);

    float centre_ = 0.5f; // "Modulation" (signal units) that delays by D

private:
    // The document's delay time when only the container's default setter feeds "Delay Time (secs)",
    // else the module's maximum. [building thread]
    float LongestTimeAsked() const;
    // D for a delay time: at least 1, at most 10 s.
    int32_t SamplesFor(float seconds) const;
    // D from "Delay Time (secs)", at most the line's capacity; the used part of the line is cleared.
    void SetUpLine();
    void ChooseRoutine();
    // The chosen routine, then counts silent output towards sleep.
    void RunOut(int32_t start, int32_t count);
    void Silence(int32_t start, int32_t count);
    template <bool Interpolate, bool ModulationStreams, bool FeedbackStreams>
    void Process(int32_t start, int32_t count);

    float* input_ = nullptr;
    float* modulation_ = nullptr;
    float* output_ = nullptr;
    float* feedback_ = nullptr;
    float delayTime_ = 0.0f; // seconds
    bool interpolate_ = false;

    std::unique_ptr<float[]> line_; // maxDelay_ + 2 entries
    int32_t maxDelay_ = 0;          // the longest D the line holds
    int32_t delaySamples_ = 1;      // D
    int32_t length_ = 2;            // L = D + 1 ring entries, then one guard entry repeating entry 0
    int32_t writeIndex_ = 0;
    float lastOutput_ = 0.0f; // fed back
    ProcessRoutine runOutRoutine_ = nullptr;
};

class ug_delay2 : public ug_delay
{
public:
    ug_delay2();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
};
