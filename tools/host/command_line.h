#pragma once
// The ts_host command line: `ts_host list`, `render` and `editor`, each with the options that
// help_text.cpp lists (`ts_host --help` prints them all):
//
//   ts_host list <plug-in>
//       the factory, its classes, and the buses and parameters of a processor and controller
//   ts_host render <plug-in> (--in FILE | --signal SIGNAL) [options]
//       renders audio through the plug-in, a block at a time, into a 32-bit float WAVE file when
//       --out names one (written beside it and put in its place once whole), and prints each output
//       channel's peak and RMS level, and on a terminal its progress as it goes; the files are read
//       ahead and written behind the render on threads of their own, and memory does not grow with
//       the length of the input
//   ts_host editor <plug-in> [--screenshot FILE] [--seconds N]
//       opens the plug-in's editor in a window of its own and prints each parameter edit it makes
//
// What a command cannot honour is refused before anything is written: an option it does not take,
// a parameter the plug-in does not have, a point past the render's end. What the user might not
// expect is said on the error stream: module types the plug-in left out for a missing module pack,
// input channels that do not meet the plug-in's inputs one to one, an input file cut short. Output
// that is not finite fails the render.

#include <iosfwd>
#include <string>
#include <vector>

namespace host
{

// Runs one command; `args` excludes the program name. Answers the process exit code: 0 done,
// 1 the plug-in, a file or the rendered audio failed, 2 the command line is wrong. With
// `progressShown` (`err` is a terminal a user watches) a render without --quiet draws its progress
// there (render_progress.h).
int runHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            bool progressShown = false);

} // namespace host
