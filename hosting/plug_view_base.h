#pragma once
// PlugViewBase: the editor's IPlugView. A host embeds the view in its own window, given as the
// platform type of this build's window-system form ("X11EmbedWindowID" on Linux, "HWND" on
// Windows); the view makes a window backend for its windows, and when the host's plug frame offers
// a run loop (IRunLoop) that loop drives the process's GUI timers (every TimerClient, the drawing
// frame's 15 ms tick among them) and the window backend's events. A host without one (every
// Windows host) gets the form's UI-thread timers while the view is attached, where the form has
// them (hosting/native_window.h).
//
// The editor derives from it: open() makes its drawing frame in the parent window (with
// windowBackend()) and close() destroys it. Everything here: [UI thread], never throwing to the
// host. Host calls and event dispatch take the timer manager's GUI lock: a host without a run loop
// leaves the ticks to the manager's own thread, and they must never overlap (Xlib is used from one
// thread at a time).

#include "hosting/i_window_backend.h"

#include "vst/plug_view.h"
#include "vst/run_loop.h"
#include "vst/unknown.h"

#include <functional>
#include <memory>

class RunLoopTimerBackend;
class TimerBackend;

namespace VexaGuiHosting
{

class PlugViewBase : public vst3::RefCounted, public vst3::IPlugView
{
public:
    using BackendFactory = std::function<std::unique_ptr<IWindowBackend>()>;

    // `size` is the editor's size in pixels. `makeBackend` makes the window backend at each attach
    // (null: the form's own backend, and its UI-thread timers for a host without a run loop).
    explicit PlugViewBase(const vst3::ViewRect& size, BackendFactory makeBackend = {});
    // Drops the window backend and leaves the run loop. A derived view destroyed while attached
    // destroys its windows with its own members (which go before this destructor runs).
    ~PlugViewBase() override;

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return addRefCount(); }
    vst3::uint32 release() override { return releaseCount(); }

    // kResultTrue for the form's platform type only.
    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
    // Makes the window backend and calls open (parent window id). kInvalidArgument for a null
    // parent, kResultFalse for another platform type, when already attached or when open fails.
    vst3::tresult attached(void* parent, vst3::FIDString type) override;
    // close(), then the window backend goes. kResultFalse when not attached.
    vst3::tresult removed() override;
    vst3::tresult onWheel(float) override { return vst3::kResultFalse; }
    vst3::tresult onKeyDown(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
    vst3::tresult onKeyUp(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
    vst3::tresult getSize(vst3::ViewRect* size) override;
    // Takes the host's size and tells onSizeChanged.
    vst3::tresult onSize(vst3::ViewRect* newSize) override;
    vst3::tresult onFocus(vst3::TBool) override { return vst3::kResultOk; }
    // Keeps the frame (null forgets it). When it answers IRunLoop, that loop drives the GUI timers
    // from now on and, while attached, the window backend's events. Leaving a run loop (a null or
    // another frame) starts nothing on any host's run loop: the timers move to a backend of the
    // plug-in's own (its timer thread) until a run loop is offered again.
    vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult canResize() override { return vst3::kResultFalse; }
    vst3::tresult checkSizeConstraint(vst3::ViewRect*) override { return vst3::kResultTrue; }

    bool isAttached() const { return backend_ != nullptr; }
    const vst3::ViewRect& rect() const { return rect_; }
    vst3::IPlugFrame* plugFrame() const { return frame_.get(); }
    vst3::IRunLoop* runLoop() const { return runLoop_.get(); }
    // The window backend while attached, else null.
    IWindowBackend* windowBackend() const { return backend_.get(); }

protected:
    // Makes the editor's windows in `parent` (an X11 window id or an HWND); false refuses the attach.
    virtual bool open(uintptr_t parent) = 0;
    // Destroys them; the window backend is still there.
    virtual void close() = 0;
    virtual void onSizeChanged() {}

private:
    class EventHandler;

    void joinRunLoop(vst3::IRunLoop* runLoop);
    void offerUiTimers();
    void withdrawUiTimers();
    void leaveRunLoop();
    void watchEvents();
    void unwatchEvents();

    vst3::ViewRect rect_;
    BackendFactory makeBackend_;
    std::unique_ptr<IWindowBackend> backend_;
    vst3::Ptr<vst3::IPlugFrame> frame_;
    vst3::Ptr<vst3::IRunLoop> runLoop_;
    std::shared_ptr<RunLoopTimerBackend> timers_;
    std::shared_ptr<TimerBackend> uiTimers_; // the form's UI-thread timers, offered while attached
    vst3::Ptr<EventHandler> events_;         // registered with the run loop while attached
};

} // namespace VexaGuiHosting
