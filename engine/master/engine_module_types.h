#pragma once
// Module types that the audio master builds with, as the built-in registration table names them:
// create routines of the classic and SDK types and the description records of the record types.
// The adders come with the voices (engine/voices/voice_module_types.h).
// [any thread, while the registry registers its built-in types]

#include "sdk/mp_api.h"

class ug_base;
struct StaticModuleRecord;

ug_base* CreateLatencyAdjustEventBased2(); // "TS LatencyAdjust-eventbased2"  LatencyAdjustEventBased2
ug_base* CreateVstInput();                 // "VST Input"                     ug_vst_in
ug_base* CreateVstOutput();                // "VST Output"                    ug_vst_out
vexa::IMpUnknown* CreateLatencyAdjust();   // "TS LatencyAdjust", DSP part    LatencyAdjust
vexa::IMpUnknown* CreateDawSampleRate();   // "TS DAW Sample Rate", DSP part  DawSampleRate
ug_base* CreateFeedbackDelayVolts();       // "Feedback Delay"                ug_feedback_delay
// "Feedback Delay - MIDI", "TS Feedback Delay - Float" ...: the sending half of a control pair of
// `Datatype` (2, 6, 8, 1, 3, 4, 9 or 10; made for those only).
template <int Datatype> ug_base* CreateFeedbackDelay();

// "TS LatencyAdjust-eventbased2": type flags 0x100, no pins (the engine adds two).
extern const StaticModuleRecord kLatencyAdjustEventBased2Record;
