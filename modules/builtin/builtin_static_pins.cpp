/*
 * Defines the constant pin tables for the built-in container, converter and patch-automator types.
 * Each row gives a pin's name, direction, data type, default text, list text, flags and an
 * optional description. Rows are read in order, and the catalogue test compares the converter
 * tables row by row with what the registered types report.
 */
#include "modules/builtin/builtin_static_pins.h"

#include "engine/util/datatypes.h"

// The element counts here must match the extern declarations in the header, so adding or removing
// a row means changing both places.
const StaticPinRecord containerPins[4] = {
    {u"Spare", DIR_IN, DT_VOLTS, u"0", nullptr, 0x8004C, u"Connection to a module inside"},
    {u"Polyphony", DIR_IN, DT_ENUM, u"6", u"range 1,128", 0x40100, nullptr},
    {u"MIDI Automation", DIR_IN, DT_BOOL, nullptr, nullptr, 0x40100, nullptr},
    {u"Show Controls", DIR_IN, DT_ENUM, u"0", u"Off,On Panel,On Module", 0x40100, nullptr},
};

// The catalogue test expects exactly these three rows, with the null default and list fields
// reported as empty strings, so any edit here must be mirrored in that test.
const StaticPinRecord floatToVoltsPins[3] = {
    {u"Smoothing", DIR_IN, DT_ENUM, u"2", u"None,Fast (4 samp),Smooth (30ms)", 0, nullptr},
    {u"Float In", DIR_IN, DT_FLOAT, nullptr, nullptr, 0, nullptr},
    {u"Volts Out", DIR_OUT, DT_VOLTS, nullptr, nullptr, 0, nullptr},
};

// The two MIDI outputs differ only in their default and flags; the channel list spells out its
// items in its own text.
const StaticPinRecord patchAutomatorPins[5] = {
    {u"Channel", DIR_IN, DT_ENUM, nullptr, u"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0x103, nullptr},
    {u"MIDI In", DIR_IN, DT_MIDI, u"0", nullptr, 0, nullptr},
    {u"MIDI Out", DIR_OUT, DT_MIDI, nullptr, nullptr, 0, nullptr},
    {u"Hidden Output", DIR_OUT, DT_MIDI, u"0", nullptr, 0x100, nullptr},
    {u"Send All On Patch Change", DIR_IN, DT_BOOL, u"0", nullptr, 0x40000, nullptr},
};

// Both "VoltsToFloat" and "VoltsToFloat2" take their pins from this one table, and the catalogue
// test requires their registered pin lists to be equal.
const StaticPinRecord voltsToFloatPins[4] = {
    {u"Volts In", DIR_IN, DT_VOLTS, nullptr, u"None,Fast (4 samp),Smooth (30ms)", 0x200, nullptr},
    {u"Response", DIR_IN, DT_ENUM, u"4",
     u"dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS, Clip Detect", 0,
     nullptr},
    {u"Update Rate", DIR_IN, DT_ENUM, u"10", u"1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40,60 Hz=60", 0,
     nullptr},
    {u"Float Out", DIR_OUT, DT_FLOAT, nullptr, nullptr, 0, nullptr},
};
