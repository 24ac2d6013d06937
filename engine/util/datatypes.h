#pragma once
// Datatype codes of pins, plugs, parameters and raw values, and the names module descriptions use
// for them. Patch documents, presets and the module database store these numbers and texts.

#include <cstdint>
#include <string_view>

// One byte in pin descriptions and plugs. Code 7 is not used.
enum Datatype : int8_t
{
    DT_ENUM = 0, // integer choice; the pin's metadata holds its enum list
    DT_TEXT = 1, // wide (UTF-16) text
    DT_MIDI = 2,
    DT_DOUBLE = 3,
    DT_BOOL = 4,
    DT_VOLTS = 5, // audio-rate float signal in a sample buffer
    DT_FLOAT = 6,
    DT_INT = 8, // 32-bit
    DT_INT64 = 9,
    DT_BLOB = 10,  // bytes
    DT_CLASS = 11, // object
    DT_TEXT_UTF8 = 12,
};

// Datatype code of a module-description datatype name, compared by exact length and bytes:
// "float" 6, "int" 8, "string" 1, "string_utf8" 12, "blob" 10, "midi" 2, "bool" 4, "enum" 0,
// "double" 3, "int64" 9, "class" 11. "float" always gives 6 (an audio pin becomes 5 through its rate).
// An empty name gives 6 and counts as found; any other name beginning "class:" gives 11 and true.
// Otherwise false, with `code` left unchanged. [any thread]
bool datatypeFromName(std::string_view name, int& code);

// MIDI controller class of a module-description "automation" name: "CC" 2, "RPN" 3, "NRPN" 4,
// "Voice/Trigger" 24, "Voice/Gate" 20, "Voice/Pitch" 19, "Voice/VelocityKeyOn" 21,
// "Voice/VelocityKeyOff" 22, "Voice/Aftertouch" 23, "Voice/Active" 25, "Bender" 6,
// "ChannelPressure" 7, "Voice/GlideStartPitch" 18. An empty name gives -1 and counts as found.
// Otherwise false, with `code` left unchanged. [any thread]
bool automationTypeFromName(std::string_view name, int& code);
