#pragma once
// The ts_host command line:
//
//   ts_host list <plug-in>
//       the factory, its classes, and the buses and parameters of a processor and controller
//   ts_host render <plug-in> (--in FILE | --signal SIGNAL) [--out FILE] [options]
//       renders audio through the plug-in, a block at a time, into a 32-bit float WAVE file when
//       --out names one, and prints each output channel's peak and RMS level; the files are read
//       ahead and written behind the render on threads of their own, and memory does not grow
//       with the length of the input
//   ts_host editor <plug-in> [--screenshot FILE] [--seconds N]
//       opens the plug-in's editor in a window of its own on the X display named by $DISPLAY and
//       runs until the window is closed, printing each parameter edit it makes ("edit ID "TITLE"
//       VALUE", normalised); --screenshot saves the window as a PNG once the panel is drawn and
//       closes it, --seconds closes it after that long. VST3 bundles only.
//
// <plug-in> is a .vst3 bundle folder or the shared library inside it; render also takes a VST 2.4
// plug-in (a shared library with the VST 2.4 entry), where --set names a parameter by its index,
// --load-preset takes .fxp, .fxb and .aupreset files only, and the MIDI, state and --save-preset options are
// not offered. Render options:
//   --signal SIGNAL     generated input instead of --in: sine[:hz], dc[:level], impulse, silence,
//                       noise
//   --rate HZ           sample rate of a generated signal (default 48000)
//   --length SECONDS    length of a generated signal (default 1)
//   --frames N          length of a generated signal in samples (instead of --length)
//   --channels N        channels of a generated signal (default: the plug-in's input channels)
//   --block N[,N...]    host block sizes, used in turn (default 512)
//   --set ID=VALUE@SAMPLE  normalised parameter value at a sample (repeatable)
//   --cc N=VALUE@SAMPLE    MIDI controller N (0-127, 128 channel pressure, 129 pitch bend) at a
//                       normalised value, sent as the parameter the plug-in maps it to (repeatable)
//   --note KEY=VELOCITY@SAMPLE  note-on of KEY (0-127) at a velocity from 0 to 1 on the first MIDI
//                       channel; velocity 0 sends its note-off (repeatable)
//   --load-state FILE   restores a state saved by --save-state into the fresh instance first
//   --save-state FILE   saves the processor's and the controller's state after the render
//   --load-preset FILE  restores a preset into the fresh instance first (after any --load-state):
//                       every file the plug-in's own Load Preset takes: a VST3 preset file, a
//                       VST 2.4 program (.fxp) or bank (.fxb) file, or a property-list preset
//                       (.aupreset); one made for another plug-in, or whose preset is no valid
//                       XML, is refused
//   --save-preset FILE  saves the processor's state as a VST3 preset file after the render, with
//                       the plug-in's name, vendor and sub-categories
//   --no-run-loop       the host context offers no run loop (the plug-in keeps its own time)
//   --quiet             no level summary

#include <iosfwd>
#include <string>
#include <vector>

namespace host
{

// Runs one command; `args` excludes the program name. Answers the process exit code: 0 done,
// 1 the plug-in or a file failed, 2 the command line is wrong.
int runHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace host
