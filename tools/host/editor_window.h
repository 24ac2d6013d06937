#pragma once
// `ts_host editor`: a plug-in's editor in a top-level X11 window of the host's own, driven by the
// host context's run loop as a Linux host drives it. Edits the editor makes are printed as they
// reach the host. [main thread]

#include <iosfwd>
#include <optional>
#include <string>

namespace host
{

struct EditorOptions
{
    std::string plugin;            // a .vst3 bundle folder or the shared library inside it
    std::string screenshot;        // when set: saved as PNG once the panel is drawn, then the window closes
    std::optional<double> seconds; // when set: the window closes after this long (saving the
                                   // screenshot still due when the panel is drawn, else failing)
};

// Opens the editor on the display named by $DISPLAY and runs until the window is closed (or the
// screenshot is saved, or the time is up). Answers the exit code: 0 done, 1 the plug-in, the
// display or the screenshot failed.
int runEditor(const EditorOptions& options, std::ostream& out, std::ostream& err);

} // namespace host
