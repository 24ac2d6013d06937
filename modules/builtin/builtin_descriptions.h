#pragma once

// Description texts of the built-in module types that are described by XML rather than by their own
// pin lists. Each is a UTF-8 document whose root "PluginList" holds one or more "Plugin" elements;
// the built-in registration table hands them to the registry. The modules' code addresses its pins
// by the ids these texts give, so the texts are part of the modules' contract.

extern const char midiToCv2Description[];    // "TS MIDI to CV 2"
extern const char cpuMeterDescription[];     // "TS CPU Meter"
extern const char panelGroupDescription[];   // "TS Panel Group"
extern const char sliderGuiDescription[];    // the GUI part of "Slider"
extern const char listEntryGuiDescription[]; // the GUI part of "List Entry"
extern const char patchPointsDescription[];  // "TS Patch Point in", "... out", "TS PatchCableChangeNotifier"
extern const char voiceMuteDescription[];    // "TS Voice Mute"
extern const char polyToMonoDescription[];   // "TS Poly to Mono" (classic type)
extern const char stepSequencer2Description[];  // "TS StepSequencer2"
extern const char stepSequencer3Description[];  // "TS StepSequencer3"
extern const char integerCounter2Description[]; // "TS Integer Counter2"
extern const char midiCvRedirectDescription[];  // "TS MIDICVRedirect" (classic type)
extern const char latencyAdjustDescription[];   // "TS LatencyAdjust", "...-eventbased", "TS DAW Sample Rate"
extern const char polyToMonoADescription[];     // "TS Poly to MonoA"
extern const char patchAutomatorDescription[];  // "PatchAutomator"
extern const char containerXDescription[];      // "ContainerX"
