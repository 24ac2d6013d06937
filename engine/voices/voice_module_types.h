#pragma once
// Create routines of the module types of voices, containers and feedback delays, as the built-in
// registration table names them. [called while the registry registers its built-in types and when
// modules are made]

#include "sdk/mp_api.h"

class ug_base;

ug_base* CreateVoiceCombiner();      // "Voice Combiner"        ug_voice_combiner
ug_base* CreatePolyToMono();         // "TS Poly to Mono"       ug_poly_to_monoB
ug_base* CreateIoMod();              // "IO Mod"                ug_io_mod
ug_base* CreateVoiceMonitor();       // "VoiceMonitor"          ug_voice_monitor
ug_base* CreateVoiceSplitter();      // "VoiceSplitter"         ug_voice_splitter
ug_base* CreateFeedbackDelayVolts(); // "Feedback Delay"        ug_feedback_delay
// "Feedback Delay - MIDI", "TS Feedback Delay - Float" ...: the sending half of a control pair of
// `Datatype` (2, 6, 8, 1, 3, 4, 9 or 10; made for those only).
template <int Datatype> ug_base* CreateFeedbackDelay();
vexa::IMpUnknown* CreateVoiceMute();   // "TS Voice Mute", DSP part    VoiceMute
vexa::IMpUnknown* CreatePolyToMonoA(); // "TS Poly to MonoA", DSP part PolyToMonoA
