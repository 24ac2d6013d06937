/*
 * Converts incoming MIDI channel messages into six ramped voltage outputs. DescribePins binds each
 * output to an OutputRamp buffer, and Start links each ramp to its plug from index 6 and sets its
 * move length. ReceiveMidiMessage decodes control change, channel pressure and pitch bend into a
 * target for the matching ramp through Move. Move switches the process routine to Render, which
 * returns to SleepWhenIdle once every ramp reports it may sleep. registers_ keeps the MSB and LSB
 * of each chosen controller across messages.
 */
#include "modules/builtin/midi/midi_controllers.h"

#include "engine/util/float_to_int.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/parameters/midi_cc_names.h"
#include "engine/parameters/midi_controller_ids.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>

namespace
{
// The outputs follow MIDI In, Channel and the four Type inputs.
constexpr int32_t kFirstOutputPlug = 6;
constexpr int32_t kAftertouch = 0;
constexpr int32_t kBender = 1;
constexpr int32_t kFirstController = 2;
// The controller that carries the low 7 bits of a 14-bit controller below 32.
constexpr int32_t kLsbOffset = 32;
// An LSB is accepted only below 64, so type 7 pairs with 39, while type 40 would pair with 72 and
// gets no LSB.
constexpr int32_t kFirstNon14BitController = 64;
constexpr int32_t kBendCentre = 8192;
// Moves take 1/60 s.
constexpr int32_t kMovesPerSecond = 60;
} // namespace

ug_base* ug_midi_controllers::CreateInstance()
{
    return new ug_midi_controllers();
}

void ug_midi_controllers::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &midiIn, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", 0, u"", nullptr);
    AddPinDescription(pins, &channel, u"Channel", DIR_IN, DT_ENUM, u"-1", kMidiChannelList,
                      PF_NONLINEAR_AUDIO_INPUT | PF_IGNORE_PATCH_CHANGE, u"MIDI Channel", nullptr);
    constexpr const char16_t* kTypeDefaults[kControllerCount] = {u"1", u"2", u"3", u"4"};
    for (int32_t i = 0; i < kControllerCount; ++i)
    {
        AddPinDescription(pins, &types_[static_cast<size_t>(i)], u"Type", DIR_IN, DT_ENUM, kTypeDefaults[i],
                          kMidiControllerList, PF_NONLINEAR_AUDIO_INPUT,
                          u"Choose which MIDI controller you want converted to a Voltage output", nullptr);
    }
    AddPinDescription(pins, nullptr, u"Aftertouch", DIR_OUT, DT_VOLTS, u"", u"", 0, u"",
                      &ramps_[kAftertouch].buffer);
    AddPinDescription(pins, nullptr, u"Bender", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &ramps_[kBender].buffer);
    for (int32_t i = 0; i < kControllerCount; ++i)
    {
        AddPinDescription(pins, nullptr, u"Controller", DIR_OUT, DT_VOLTS, u"", u"", 0, u"",
                          &ramps_[static_cast<size_t>(kFirstController + i)].buffer);
    }
}

int32_t ug_midi_controllers::Start()
{
    ug_midi_device::Start();
    // At 44100 Hz a move lasts 735 samples; at 48000 Hz it lasts 800.
    const int32_t moveLength = truncToInt32(audioMaster->SampleRate()) / kMovesPerSecond;
    for (size_t i = 0; i < ramps_.size(); ++i)
    {
        ramps_[i].output = plugs[kFirstOutputPlug + i];
        ramps_[i].StartLinearAtZero(audioMaster->BlockSize());
        ramps_[i].length = moveLength;
    }
    return 0;
}

void ug_midi_controllers::Resume()
{
    ug_base::Resume();
    // Restarting each hold makes every ramp write its value again after a resume.
    for (OutputRamp& ramp : ramps_)
        ramp.RestartHold(audioMaster->BlockSize());
}

void ug_midi_controllers::ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes)
{
    // Messages with fewer than 2 bytes are ignored.
    if (byteCount < 2)
        return;
    const int32_t data1 = bytes[1] & 0x7F;
    // Data bytes are masked to 7 bits, and data2 is 0 when the message has only 2 bytes.
    const int32_t data2 = byteCount >= 3 ? bytes[2] & 0x7F : 0;
    switch (bytes[0] & 0xF0)
    {
    case 0xB0:
        if (byteCount < 3)
            return;
        // Every slot is checked, so two slots set to the same controller both update.
        for (size_t i = 0; i < types_.size(); ++i)
        {
            if (data1 == types_[i])
                setMidi14Msb(registers_[i], data2);
            else if (data1 == types_[i] + kLsbOffset && data1 < kFirstNon14BitController)
                setMidi14Lsb(registers_[i], data2);
            else
                continue;
            // Reached only after an MSB or LSB change; the register holds the other half from
            // earlier messages.
            Move(ramps_[kFirstController + i], midi14BitToNormalized(static_cast<int16_t>(registers_[i])));
        }
        break;
    case 0xD0:
        Move(ramps_[kAftertouch], static_cast<float>(data1) * kMidi7BitScale);
        break;
    case 0xE0:
    {
        if (byteCount < 3)
            return;
        // data1 + 128 × data2 spans 0 to 16383 and subtracting 8192 centres it, so 8192 gives 0 +
        // 0.5, and after the mapping below that becomes 0.
        const float x = static_cast<float>(data1 + 128 * data2 - kBendCentre) * kMidiBendScale + 0.5f;
        // Values below 0 are clamped before mapping to -1 to 1.
        Move(ramps_[kBender], std::max(x, 0.0f) * 2.0f - 1.0f);
        break;
    }
    default:
        break;
    }
}

void ug_midi_controllers::Move(OutputRamp& ramp, float value)
{
    ramp.SetTarget(clock, value, ramp.length);
    processRoutine = static_cast<ProcessRoutine>(&ug_midi_controllers::Render);
}

void ug_midi_controllers::Render(int32_t start, int32_t count)
{
    bool maySleep = true;
    for (OutputRamp& ramp : ramps_)
        maySleep = ramp.RenderAndHold(start, count) && maySleep;
    if (maySleep)
        processRoutine = &ug_base::SleepWhenIdle;
}
