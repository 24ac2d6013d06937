#pragma once
// Create routines of the module types of voices and containers, as the built-in registration table
// names them. [any thread, while the registry registers its built-in types and when
// modules are made]

#include "sdk/mp_api.h"

class ug_base;

ug_base* CreateFloatAdder2();          // "Float Adder2"          ug_adder2
ug_base* CreateVoiceCombiner();        // "Voice Combiner"        ug_voice_combiner
ug_base* CreatePolyToMono();           // "TS Poly to Mono"       ug_poly_to_monoB
ug_base* CreateIoMod();                // "IO Mod"                ug_io_mod
ug_base* CreateVoiceMonitor();         // "VoiceMonitor"          ug_voice_monitor
ug_base* CreateVoiceSplitter();        // "VoiceSplitter"         ug_voice_splitter
vexa::IMpUnknown* CreateVoiceMute();   // "TS Voice Mute", DSP part    VoiceMute
vexa::IMpUnknown* CreatePolyToMonoA(); // "TS Poly to MonoA", DSP part PolyToMonoA
