#pragma once
// "TS Poly to Mono": outputs the input of the most recently activated voice that is still active,
// and silence when no voice is; the voices are not summed. Input plug 2 + i belongs to voice i. Its
// per-voice companion "TS Poly to MonoA" reports each voice's activity on "LastVoice" (MIDI: 0xF0,
// voice index, 1 or 0). [building thread, audio thread]

#include "engine/voices/ug_adder2.h"

#include <cstdint>
#include <vector>

class ug_poly_to_monoB : public ug_adder2
{
public:
    // Module flags: aggregator, voice-monitor ignore, and the adders' overwrite of the span end.
    ug_poly_to_monoB();

    ug_base* CreateInstance() override { return new ug_poly_to_monoB(); }
    // "Output", "LastVoice", "Input", as its registered description has them.
    void DescribePins(PinDescriptionList& pins) override;
    // Makes the companion and feeds its "LastVoice" into this module's.
    void CreateHelperModules() override;
    // The companion's input joins the source of voice 0's input, so it lives in those voices.
    std::unique_ptr<PlugPath> FindDownstreamPolyphonicSource() override;
    // One entry per companion clone; the routine is chosen at the start.
    int32_t Start() override;
    // "LastVoice" messages; other kinds as the module base.
    void DispatchEvent(const TimedEvent* event) override;
    // The current voice's input changed its stream state.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    void VoiceActivityChanged(int32_t voiceIndex, bool active, int64_t time);
    void ChooseRoutine(int64_t time);
    int32_t CurrentVoice() const { return currentVoice_; }

private:
    void CopyCurrentVoice(int32_t blockPosition, int32_t sampleCount);
    void CopyThenSleep(int32_t blockPosition, int32_t sampleCount);
    UPlug* CurrentInput() const;

    ug_base* companion_ = nullptr;
    float* out_ = nullptr;
    int32_t currentVoice_ = -1;
    std::vector<int64_t> activeSince_; // per voice; 0 when inactive
};
