#pragma once
// "VoiceSplitter": separates voices. In voice v its copy writes its input to output v and leaves
// the other outputs alone, so a shared module downstream sees each voice on a plug of its own. Its
// outputs come from the patch document (an auto-duplicated pin). The polyphony walk does not pass
// through it. [building thread, audio thread]

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_voice_splitter : public ug_base
{
public:
    // Module flags: a voice's exit (a voice's sound may leave only through it, so the voice monitor
    // watches its input) and already visited.
    ug_voice_splitter();

    ug_base* CreateInstance() override { return new ug_voice_splitter(); }
    // "Input" (volts in) and "Output" (volts out, auto-duplicated, no plug of its own).
    void DescribePins(PinDescriptionList& pins) override;
    // Chooses the output of its voice: plug v for voice v (voice numbers below 1 count as 1).
    int32_t Start() override;
    // The chosen output follows the input's stream state; the copy runs while the input streams,
    // and one block longer after it stops.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    void Copy(int32_t blockPosition, int32_t sampleCount);
    void CopyThenSleep(int32_t blockPosition, int32_t sampleCount);

    UPlug* chosen_ = nullptr;
    float* chosenBuffer_ = nullptr;
    float* input_ = nullptr; // "Input"'s buffer member
    int32_t voiceSlot_ = -1;
    int32_t chosenIndex_ = -2;
    int32_t outputCount_ = 0;
};
