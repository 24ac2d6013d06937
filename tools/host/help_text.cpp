/*
 * Holds the fixed help texts of ts_host's three commands and picks one by command name. A name
 * that matches none, the empty one included, gets the general usage followed by all three command
 * texts. Each text ends in a newline, so one more newline between parts leaves a blank line
 * between them.
 */
#include "tools/host/help_text.h"

#include <string>

namespace host
{
namespace
{
// The general usage, printed first in the combined help: the command forms and what the exit
// statuses 0, 1 and 2 mean. Tests check status 2 for a wrong command line and 1 for a failing
// plug-in or file, so these meanings are relied on.
constexpr std::string_view kUsage =
    "usage: ts_host list <plug-in>\n"
    "       ts_host render <plug-in> (--in FILE | --signal SIGNAL) [options]\n"
    "       ts_host editor <plug-in> [--screenshot FILE] [--seconds N]\n"
    "       ts_host [list | render | editor] --help\n"
    "\n"
    "<plug-in> is a .vst3 bundle folder or the shared library inside it, or a VST 2.4\n"
    "plug-in (a shared library with the VST 2.4 entry). Exit status: 0 done, 1 the\n"
    "plug-in, a file or the rendered audio failed, 2 the command line is wrong.\n";

// The list command's help. List takes no options, so it says only what is printed and what goes to
// standard error.
constexpr std::string_view kList =
    "ts_host list <plug-in>\n"
    "  Prints the plug-in's factory, its classes, and the buses and parameters of a\n"
    "  processor and controller; of a VST 2.4 plug-in its names, ids, channel counts\n"
    "  and parameters. Each parameter with the id (VST 2.4: the index) that render's\n"
    "  --set takes, its name, its normalised value and the text shown for it, and its\n"
    "  range as the texts of its lowest and highest values. Module types that the\n"
    "  plug-in left out because their module pack is missing beside it, refused or\n"
    "  not making them are named on standard error, with the pack and why. No\n"
    "  options.\n";

// The render command's help and the longest text: the input choice, options that apply to a
// generated signal only, then output and rendering options. Descriptions run on in a column of
// their own. The option names and ranges here are only text, and nothing in this file checks them,
// so a changed option needs its description changed here by hand.
constexpr std::string_view kRender =
    "ts_host render <plug-in> (--in FILE | --signal SIGNAL) [options]\n"
    "  Renders audio through the plug-in a block at a time and prints each output\n"
    "  channel's peak and RMS level, linear and in dBFS (\"nan\" or \"inf\" for a channel\n"
    "  that holds such samples; the exit status is then 1). Input channels feed the\n"
    "  plug-in's inputs in order: inputs past the last channel get silence, channels\n"
    "  past the last input are left out, and either is said on standard error, as are\n"
    "  module types left out for a module pack missing, refused or not making them,\n"
    "  with why. On a terminal the render's progress is shown on standard error as it\n"
    "  goes, on a line that fits the terminal's width: how far, how fast against real\n"
    "  time and the time left, then while the output file is written to the disk.\n"
    "  Input, one of:\n"
    "    --in FILE           a WAVE file, rendered at its own sample rate\n"
    "    --signal SIGNAL     a generated signal:\n"
    "                          sine[:HZ]     a sine of amplitude 0.5 at HZ (default 440),\n"
    "                                        each further channel a semitone higher\n"
    "                          dc[:LEVEL]    every sample LEVEL (default 0.5)\n"
    "                          impulse       1 at the first sample, then 0\n"
    "                          noise         uniform in -0.5..0.5, the same on every run\n"
    "                          silence       0\n"
    "  Of a generated signal only:\n"
    "    --rate HZ           sample rate, 1000 to 1536000 (default 48000)\n"
    "    --length SECONDS    length, 0 to 3600 (default 1)\n"
    "    --frames N          length in samples, 0 to 2^32 (instead of --length)\n"
    "    --channels N        channels, 0 to 1024 (default: the plug-in's inputs)\n"
    "  Output and rendering:\n"
    "    --out FILE          writes a 32-bit float WAVE file (RF64 past 4 GiB); an\n"
    "                        old file at FILE is replaced only once the render is\n"
    "                        whole and has not failed. Like every file ts_host\n"
    "                        saves, a link leads to the file it names, and a\n"
    "                        folder, a device or a pipe is refused. Ctrl+C (or\n"
    "                        SIGTERM) removes the unfinished file; the status is\n"
    "                        then 130 (143), on Windows 0xC000013A. Where the file\n"
    "                        system offers no unnamed file, a render killed\n"
    "                        outright leaves FILE.partial-PID-N beside FILE, which\n"
    "                        the next save into FILE removes\n"
    "    --block N[,N...]    host block sizes, used in turn, 1 to 1048576 (default 512)\n"
    "    --set ID=VALUE@SAMPLE\n"
    "                        the parameter ID (see list; a VST 2.4 plug-in's index) at\n"
    "                        a normalised VALUE, 0 to 1, at SAMPLE, which must lie\n"
    "                        within the render (repeatable). Sent to a VST3 plug-in as\n"
    "                        a point of its parameter queue, a line from the value\n"
    "                        before: a point inside a block ramps from the block's\n"
    "                        start; a jump is the old value one sample before the new\n"
    "                        one\n"
    "    --cc N=VALUE@SAMPLE MIDI controller N (0-127, 128 channel pressure, 129 pitch\n"
    "                        bend) at a normalised VALUE, sent as the parameter the\n"
    "                        plug-in maps it to (repeatable; VST3 only)\n"
    "    --note KEY=VELOCITY@SAMPLE\n"
    "                        note-on of KEY (0-127) at a VELOCITY from 0 to 1 on the\n"
    "                        first MIDI channel; velocity 0 sends its note-off\n"
    "                        (repeatable; VST3 only)\n"
    "    --load-state FILE   restores a state saved by --save-state first\n"
    "    --save-state FILE   saves the processor's and the controller's state after\n"
    "                        the render (of a VST 2.4 plug-in: its chunk); either form\n"
    "                        of the plug-in takes the file\n"
    "    --load-preset FILE  restores a preset first (after any --load-state): a VST3\n"
    "                        preset file, a VST 2.4 program (.fxp) or bank (.fxb)\n"
    "                        file, or a property-list preset (.aupreset); one made\n"
    "                        for another plug-in is refused\n"
    "    --save-preset FILE  saves the state after the render as a program file when\n"
    "                        FILE ends in .fxp (a VST 2.4 plug-in's program chunk),\n"
    "                        else as a VST3 preset file (VST3 only)\n"
    "    --no-run-loop       the host offers the plug-in no run loop (VST3 only)\n"
    "    --quiet             no level summary, and no progress on a terminal\n";

// The editor command's help: one window, closed by the user, after --seconds, or after a
// screenshot.
constexpr std::string_view kEditor =
    "ts_host editor <plug-in> [--screenshot FILE] [--seconds N]\n"
    "  Opens the plug-in's editor in a window of its own (on Linux on the X display\n"
    "  named by $DISPLAY) and runs until the window is closed, printing each parameter\n"
    "  edit as it is made: edit ID \"TITLE\" VALUE (normalised). VST3 plug-ins only.\n"
    "    --screenshot FILE   saves the window as a PNG file once the panel is drawn,\n"
    "                        then closes it\n"
    "    --seconds N         closes the window after N seconds (more than 0, up to\n"
    "                        86400)\n";

} // namespace

// The match is exact and case-sensitive. For example, "render" returns the render text alone,
// while "Render" or "" falls through and returns the usage plus all three texts.
std::string helpText(std::string_view command)
{
    // Each named command returns a copy of its own text, without the usage lines.
    if (command == "list")
    {
        return std::string(kList);
    }
    if (command == "render")
    {
        return std::string(kRender);
    }
    if (command == "editor")
    {
        return std::string(kEditor);
    }
    // Usage first; the loop below appends the command texts after it.
    std::string all(kUsage);
    // The order here is the order of the combined help: list, render, then editor.
    for (const std::string_view part : {kList, kRender, kEditor})
    {
        // append returns the string itself, so the newline and the part chain onto `all` in one
        // statement. Because each earlier text already ends in a newline, the result is a blank
        // line before each part.
        all.append("\n").append(part);
    }
    return all;
}

} // namespace host
