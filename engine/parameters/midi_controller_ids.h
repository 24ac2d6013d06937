#pragma once
// MIDI controller ids: a 32-bit number that names a source of parameter values. The class sits in
// bits 24-31; what the low bits mean depends on the class. -1 names no controller; -2 is only a
// request that arms MIDI learn. Also the shared 14-bit controller register helpers that MIDI modules
// use. All functions are pure and run on any thread.

#include <cstdint>

namespace midi_controller
{
// Controller classes (bits 24-31 of a controller id).
constexpr int32_t kControlChange = 0x02; // low bits: controller number (0-127, up to 4095)
constexpr int32_t kRpn = 0x03;           // low bits: 14-bit RPN number
constexpr int32_t kNrpn = 0x04;          // low bits: 14-bit NRPN number
constexpr int32_t kRolandSysex = 0x05;   // manufacturer 0x41
constexpr int32_t kBender = 0x06;
constexpr int32_t kChannelPressure = 0x07;
constexpr int32_t kTempo = 0x08;
constexpr int32_t kTransportPlaying = 0x09;
constexpr int32_t kSongPosition = 0x0A;
constexpr int32_t kGlideStartPitch = 0x12; // per-key classes from here on: low bits carry the key
constexpr int32_t kPitch = 0x13;
constexpr int32_t kGate = 0x14;
constexpr int32_t kVelocityKeyOn = 0x15;
constexpr int32_t kVelocityKeyOff = 0x16;
constexpr int32_t kPolyAftertouch = 0x17;
constexpr int32_t kTrigger = 0x18;
constexpr int32_t kVoiceActive = 0x19;
constexpr int32_t kPerKeyController = 0x1A; // number in bits 16-23 (0x14 portamento enable)
constexpr int32_t kVirtualVoiceId = 0x1B;
constexpr int32_t kPerNoteExpression = 0x1F; // number in bits 16-23

constexpr int32_t kNone = -1;
constexpr int32_t kLearn = -2;

constexpr int32_t makeId(int32_t controllerClass, int32_t low = 0)
{
    return static_cast<int32_t>(static_cast<uint32_t>(controllerClass) << 24) | low;
}
constexpr int32_t classOf(int32_t id)
{
    return static_cast<int32_t>(static_cast<uint32_t>(id) >> 24);
}
// Whether a patch's MIDI output (its "Patch Automator" out) answers a parameter change of a
// controller of this class; a change of any other class, or of no controller, sends nothing.
constexpr bool reachesMidiOutput(int32_t controllerClass)
{
    return (controllerClass >= kControlChange && controllerClass <= kChannelPressure) ||
           (controllerClass >= kPitch && controllerClass <= kPolyAftertouch);
}
} // namespace midi_controller

// A class above 0x11 carries one value per key (the id's low 7 bits).
constexpr bool isPerVoiceControllerClass(int32_t controllerClass)
{
    return controllerClass > 17;
}

// The reciprocals every MIDI conversion multiplies by (exact float reciprocals).
constexpr float kMidi7BitScale = 0.007874016f;   // 1 / 127
constexpr float kMidi14BitScale = 6.103888e-05f; // 1 / 16383
constexpr float kMidiCcScale = 6.151575e-05f;    // 1 / 16256
constexpr float kMidiBendScale = 6.1042607e-05f; // 1 / 16382

// 14-bit controller registers: replace the low 7 bits (bits 0-6) or the high 7 bits (bits 7-13) with
// a 7-bit value. The high form comes for signed and unsigned registers alike.
void setMidi14Lsb(uint16_t& reg, int32_t value);
void setMidi14Msb(uint16_t& reg, int32_t value);
void setMidi14Msb(int16_t& reg, int32_t value);

// A 14-bit register as a normalised value: value / 16256, clamped to 0..1.
float midi14BitToNormalized(int16_t value);
