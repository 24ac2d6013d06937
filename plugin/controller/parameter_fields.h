#pragma once
// The numbered fields of a controller-side parameter, through which GUI pins, parameter observers
// and child controllers read and write it. FT_VALUE (0), FT_SHORT_NAME (1) and FT_ENUM_LIST (7)
// come with the pin descriptions.

#include "engine/util/pin_description.h"

#include <cstdint>

inline constexpr int32_t FT_LONG_NAME = 2;         // the name, UTF-16 code units
inline constexpr int32_t FT_MENU_ITEMS = 3;        // MIDI-learn menu items, UTF-16
inline constexpr int32_t FT_MENU_SELECTION = 4;    // MIDI-learn menu choice, int32
inline constexpr int32_t FT_RANGE_LO = 5;          // range minimum
inline constexpr int32_t FT_RANGE_HI = 6;          // range maximum
inline constexpr int32_t FT_METADATA = 8;          // the enum list again
inline constexpr int32_t FT_AUTOMATION = 11;       // MIDI controller id, int32
inline constexpr int32_t FT_AUTOMATION_SYSEX = 12; // MIDI sysex text, UTF-16
inline constexpr int32_t FT_GRAB = 14;             // grabbed, one byte
inline constexpr int32_t FT_NORMALIZED = 15;       // normalised value, 4-byte float

// The MIDI-learn menu choices of FT_MENU_SELECTION.
inline constexpr int32_t kMidiLearnChoice = 1;
inline constexpr int32_t kMidiUnlearnChoice = 2;
