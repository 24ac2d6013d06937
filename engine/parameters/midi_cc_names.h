#pragma once
// Names of the 128 MIDI controllers ("0 - Bank Select", "1 - Mod Wheel", ...), shared by the whole
// process; MIDI modules show them by controller number.

#include <array>
#include <string>

using MidiCcNames = std::array<std::u16string, 128>;

// Fills the process-wide list once and returns it; later calls return the same list. Entries not
// named by the built-in list read "CC" and the number right-aligned in three places.
// [any thread, the first call allocates]
const MidiCcNames& ensureMidiCcNames();
