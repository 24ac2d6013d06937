#pragma once
// Names of the 128 MIDI controllers ("0 - Bank Select", "1 - Mod Wheel", ...), shared by the whole
// process; MIDI modules show them by controller number.

#include <array>
#include <string>

// The enum list of the 128 controllers (and "<none>" = -1) that the names come from; controller
// choosers show it. Spellings are those users have always seen; keep them.
inline constexpr char16_t kMidiControllerList[] =
    u"<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,6 - Data Entry "
    u"Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,13 - Effect 2 "
    u"Control,14,"
    u"15,16 - General Purpose Slider,17 - General Purpose Slider,18 - General Purpose Slider,19 - General "
    u"Purpose Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,33 - Mod Wheel LSB=33,34 - Breath LSB,35 - "
    u"LSB,36 "
    u"- Foot LSB,37 - Portamento Time LSB,38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance LSB,41,42 "
    u"- "
    u"Pan LSB=42,43 - Expression LSB,44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose "
    u"LSB=48,49 "
    u"- General Purpose LSB,50 - General Purpose LSB,51 - General Purpose "
    u"LSB,52,53,54,55,56,57,58,59,60,61,62,"
    u"63,64 - Hold Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,68 - Legato,69 - Hold 2 Pedal,70 "
    u"- "
    u"Sound Variation,71 - Sound Timbre,72 - Release Time,73 - Attack Time,74 - Sound Brightness,75 - Sound "
    u"Control,76 - Sound Control,77 - Sound Control,78 - Sound Control,79 - Sound Control,80 - General "
    u"Purpose "
    u"button,81 - General Purpose button,82 - General Purpose button,83 - General Purpose "
    u"button,84,85,86,87,88 "
    u"- Hires Velocity Prefix,89,90,91 - Effects Level,92 - Tremelo Level,93 - Chorus Level,94 - Celeste "
    u"level,"
    u"95 - phaser level,96 - Data button Increment,97 - data button decrement,98 - NRPN LO,98/99 - NRPN "
    u"HI,100 "
    u"- RPN LO,100/101 - RPN "
    u"HI,102=102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120 "
    u"- All sound off,121 - All controllers off,122 - local keybord on/off,123 - All notes off,124 - Omni "
    u"Off,"
    u"125 - Omni on,126 - Monophonic,127 - Polyphonic";

using MidiCcNames = std::array<std::u16string, 128>;

// Fills the process-wide list once and returns it; later calls return the same list. Entries not
// named by the built-in list read "CC" and the number right-aligned in three places.
// [any thread, the first call allocates]
const MidiCcNames& ensureMidiCcNames();
