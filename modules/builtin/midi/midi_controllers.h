#pragma once
// "Controllers" (`ug_midi_controllers`): turns MIDI channel pressure, pitch bend and four chosen
// controllers into audio outputs. Each output moves linearly to its new value over 1/60 s, runs
// while it moves and one block after, and then sleeps. A controller below 32 takes the controller
// 32 above it as its low 7 bits (14-bit controllers), scaled so that 16256 (MSB 127) is full scale.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/common/output_ramp.h"

#include "engine/automation/ug_midi_device.h"

#include <array>
#include <cstdint>

class ug_midi_controllers : public ug_midi_device
{
public:
    static constexpr int32_t kControllerCount = 4;

    ug_base* CreateInstance() override;
    // "MIDI In", "Channel", four "Type", then the outputs "Aftertouch", "Bender" and four "Controller".
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void Resume() override;
    void ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes) override;

private:
    void Move(OutputRamp& ramp, float value);
    void Render(int32_t start, int32_t count);

    std::array<int16_t, kControllerCount> types_{1, 2, 3, 4};
    std::array<uint16_t, kControllerCount> registers_{};
    // "Aftertouch", "Bender", then the four "Controller" outputs, in pin order.
    std::array<OutputRamp, 2 + kControllerCount> ramps_;
};
