#pragma once
// "Drum Trigger" (`ug_drum_trigger`): fifteen drums, each with a trigger and a velocity output, and
// a hi-hat decay output. Its dispatch acts on a drum event (kind 10: drum index in the pin-index
// field, MIDI velocity 0 to 127 in the size field), which nothing in the runtime sends yet, so its
// outputs keep their start value 0. A drum event sets the drum's velocity output (velocity / 127),
// raises its trigger output while the velocity is above 0, and writes them for one block; a
// velocity of 0 within 20 ms of the drum's last trigger is ignored.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/common/output_ramp.h"

#include "engine/automation/ug_notesource.h"

#include <array>
#include <cstdint>

class ug_drum_trigger : public ug_notesource
{
public:
    static constexpr int32_t kDrumCount = 15;

    ug_drum_trigger();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void DispatchEvent(const TimedEvent* event) override;
    void ProcessRange(int32_t firstSample, int32_t sampleCount) override;

    // The drum a MIDI note plays, or -1.
    int32_t DrumOfNote(int32_t note) const;

private:
    struct Drum
    {
        int32_t note = -1;
        UPlug* trigger = nullptr;
        float* triggerBuffer = nullptr;
        float triggerValue = 0.0f;
        OutputRamp velocity;
        int64_t lastTrigger = -1;
    };

    void Trigger(int32_t drum, int32_t velocity);

    std::array<Drum, kDrumCount> drums_;
    std::array<int8_t, 128> drumOfNote_{};
    std::array<int16_t, 4> userNotes_{62, 64, 70, 37};
    float* hiHatDecay_ = nullptr;
    int32_t hiHatDecayHold_ = 0;
    int64_t retriggerGuard_ = 0;
    float* unusedDecay_ = nullptr; // the three hi-hat decay inputs: no code reads them
};
