#pragma once
// What `ts_host editor` does alike in every window system's form: the plug-in's view opened in the
// host's top-level window, the edits it makes printed as they reach the host, and the screenshot
// taken once the panel has settled. Each form supplies its window system. [main thread]

#include "tools/host/editor_window.h"
#include "tools/host/window_pixels.h"

#include "vst/host/host_context.h"
#include "vst/plug_view.h"

#include <iosfwd>
#include <string>

namespace host
{

// The host's side of one window system: its top-level window, the frame it gives the view, and
// how its thread waits for work.
class EditorWindowSystem
{
public:
    using Clock = HostContext::Clock;

    virtual ~EditorWindowSystem() = default;

    virtual vst3::FIDString platformType() const = 0;
    // Named in the message that a plug-in has no editor for this system.
    virtual const char* name() const = 0;
    // Opens the window, of the editor's client size; answers its handle for the view, or nullptr.
    virtual void* openWindow(int width, int height, const std::string& title, HostContext& context) = 0;
    virtual vst3::Ptr<vst3::IPlugFrame> makeFrame(HostContext& context) = 0;
    virtual bool closeRequested() = 0;
    // The window's pixels, the editor's size from the top left.
    virtual WindowPixels capture() = 0;
    // Runs what is due on this thread, after waiting until something is or `until`.
    virtual void waitUntil(HostContext& context, Clock::time_point until) = 0;
    // The view has been removed: the window goes before the context does.
    virtual void closeWindow(HostContext& context) = 0;
};

// Runs the editor in `system`'s window; answers runEditor's exit code.
int runEditorSession(EditorWindowSystem& system, const EditorOptions& options, std::ostream& out,
                     std::ostream& err);

} // namespace host
