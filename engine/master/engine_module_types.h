#pragma once
// Module types that the audio master builds with, as the built-in registration table names them:
// create routines of the classic and SDK types and the description records of the record types.
// [called while the registry registers its built-in types]

#include "sdk/mp_api.h"

class ug_base;
struct StaticModuleRecord;

ug_base* CreateFloatAdder2();              // "Float Adder2"                  ug_adder2
ug_base* CreateLatencyAdjustEventBased2(); // "TS LatencyAdjust-eventbased2"  LatencyAdjustEventBased2
ug_base* CreateVstInput();                 // "VST Input"                     ug_vst_in
ug_base* CreateVstOutput();                // "VST Output"                    ug_vst_out
vexa::IMpUnknown* CreateLatencyAdjust();   // "TS LatencyAdjust", DSP part    LatencyAdjust
vexa::IMpUnknown* CreateDawSampleRate();   // "TS DAW Sample Rate", DSP part  DawSampleRate

// "TS LatencyAdjust-eventbased2": type flags 0x100, no pins (the engine adds two).
extern const StaticModuleRecord kLatencyAdjustEventBased2Record;
