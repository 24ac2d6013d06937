#pragma once
// The drawing frame: the child window in which the editor draws, and the host of its root view.
//
// DrawingFrameBase owns the child window (through a window backend), the drawing factory, the
// back-buffer drawing context, the dirty rectangles, a 15 ms frame timer and the tooltip. It turns
// window events into paints and pointer events for the root view, and offers the root view (and
// through the module views every module GUI) the host services of IMpGraphicsHost: dirty marking,
// pointer capture, the drawing factory, popup menus, the text box, file dialogs and OK/Cancel
// boxes. DrawingFrame is the concrete frame. Everything here: [UI thread].
//
// Seam with the editor. The frame knows nothing of the editor's classes; it sees its root view only
// as a module-SDK object:
// - The editor makes the root view (its ContainerView, sized 7968 x 7968 DIPs) and hands it over
//   with CreateContainerView, either as the object itself or as a factory function that makes it.
//   The object must answer vexa::IMpUserInterface2 (the frame calls attachHost with itself, so the
//   view finds IMpUserInterfaceHost2 and IMpGraphicsHost) and vexa_gui_api::IMpGraphics (paint and
//   pointer); IMpGraphics2 is optional (tooltips). The frame holds one reference until it is
//   destroyed or a new root view replaces it. The editor attaches its presenter to the view itself,
//   after CreateContainerView.
// - The DSP-to-controller queue is serviced on every tick through the function given to
//   SetQueueService (the editor passes one that asks its presenter's GUI host to ServiceDspQueue).
// - OnDragBegin and OnDragEnd are for the editor's resize adorners; they do nothing here.
// - The window: CreateWindowAndDevice(parent X11 window id) when the plug-in view is attached,
//   DestroyWindow when it is removed (the destructor does it too).

#include "hosting/i_window_backend.h"
#include "hosting/window_types.h"

#ifdef _WIN32
#include "drawing/direct2d/factory.h"
#else
#include "drawing/cairo/factory.h"
#endif
#include "platform/timer_manager.h"
#include "sdk/drawing_api.h"
#include "sdk/mp_gui_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VexaGuiHosting
{

class DrawingFrameBase;
class OpenPopup;

// Lets dialogs reach the frame that made them for as long as it lives: the frame clears `frame`
// when it goes, so a dialog that outlives it neither ticks nor touches its window. The menus and
// boxes open over the frame are listed so that they are cancelled when its window goes.
struct FrameLink
{
    DrawingFrameBase* frame = nullptr;
    std::vector<OpenPopup*> openPopups;
};

// Pointer flags handed with every pointer event.
inline constexpr int32_t kPointerButtonDown = 0x1;
inline constexpr int32_t kPointerAlways = 0x2404;
inline constexpr int32_t kPointerLeft = 0x10;
inline constexpr int32_t kPointerRight = 0x20;
inline constexpr int32_t kPointerMiddle = 0x40;
inline constexpr int32_t kPointerShift = 0x10000;
inline constexpr int32_t kPointerControl = 0x20000;
inline constexpr int32_t kPointerAlt = 0x40000;

// The frame's tick period; a tooltip is looked up this many ticks after the last pointer event.
inline constexpr int32_t kFrameTimerMs = 15;
inline constexpr int32_t kTooltipDelayTicks = 40;
// A frame whose ticks find nothing to do this many times in a row rests: it ticks every
// kRestingFrameTimerMs until it is marked dirty, a pointer event reaches it or a tick finds work
// (events, a paint, a chooser's outcome), and then ticks every kFrameTimerMs again. It rests only where the
// window backend's events reach it without the tick (a run loop watches their descriptor). The resting period
// is the controller's tick, so that the timer manager runs both on one timer: an idle editor wakes its host
// about 29 times a second instead of 67.
inline constexpr int32_t kQuietTicksBeforeRest = 40;
inline constexpr int32_t kRestingFrameTimerMs = 35;

class DrawingFrameBase : public vexa_gui::IMpGraphicsHost,
                         public vexa::IMpUserInterfaceHost2,
                         public TimerClient
{
public:
    using RootViewFactory = std::function<vexa::IMpUnknown*()>; // answers one reference, or null

    // Starts the drawing factory; no window yet. `backend` outlives the frame.
    explicit DrawingFrameBase(IWindowBackend& backend);
    // Stops the timer, releases the root view, destroys the child and tooltip windows.
    ~DrawingFrameBase() override;
    DrawingFrameBase(const DrawingFrameBase&) = delete;
    DrawingFrameBase& operator=(const DrawingFrameBase&) = delete;

    // IMpUnknown of both parts; not counted (addRef and release answer 1).
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    // IMpGraphicsHost.
    int32_t newFileDialog(int32_t dialogKind, void** out) override;
    int32_t obtainDrawingFactory(void** out) override;
    int32_t markDirty(const MP1_RECT* rect) override;
    int32_t reservedHostOp() override { return 0; }
    int32_t setCapture() override;
    int32_t getCapture(int32_t* out) override;
    int32_t releaseCapture() override;
    int32_t newPopupMenu(const MP1_RECT* rect, void** out) override;
    int32_t newTextEntry(const MP1_RECT* rect, void** out) override;
    int32_t newOkCancelBox(int32_t dialogKind, void** out) override;

    // IMpUserInterfaceHost2: answers just enough for the root view's attachHost; does nothing.
    int32_t sendPinValue(int32_t, int32_t, const void*, int32_t) override { return 0; }
    int32_t reservedHostOp1() override { return -1; }
    int32_t queryHandle(int32_t*) override { return 0; }
    int32_t postMessageToAudio(int32_t, int32_t, const void*) override { return 0; }
    int32_t reservedHostOp2() override { return 0; }
    int32_t locateResource(const char*, const char*, vexa::IString*) override { return 0; }
    int32_t openResourceFile(const char*, vexa::IProtectedFile2**) override { return 0; }
    int32_t resolveResource(const char*, const char*, vexa::IString*) override { return 0; }
    int32_t reservedHostOp3() override { return -1; }

    // The native handle of the child window (0 without one).
    virtual uintptr_t getWindowHandle() = 0;
    virtual void OnDragBegin() {}
    virtual void OnDragEnd() {}

    // Makes the root view with `makeRootView` and hands it to SetRootView; false when it made none.
    bool CreateContainerView(const RootViewFactory& makeRootView);
    // Makes `view` the root view (one reference of the frame's own; the previous one is released)
    // and attaches the frame as its host. False, keeping the previous view, when `view` answers no
    // IMpGraphics.
    bool CreateContainerView(vexa::IMpUnknown* view);
    vexa::IMpUnknown* rootView() const { return rootUnknown_; }
    // Called on every tick to service the DSP-to-controller queue.
    void SetQueueService(std::function<void()> service) { queueService_ = std::move(service); }

    // Creates the child window in `parent` (filling its client area), the drawing context, the
    // tooltip, and starts the 15 ms timer. False when the window cannot be made; the frame then
    // stays without window, timer and tooltips. A second call replaces the window.
    bool CreateWindowAndDevice(uintptr_t parent);
    // Cancels the menus and boxes open over the window, stops the timer and destroys the child and
    // tooltip windows; the root view stays.
    void DestroyWindow();

    // One tick: tooltip countdown, queue service, dirty rectangles handed to the window, events
    // dispatched; then it rests or wakes (see kQuietTicksBeforeRest). Also called while the file
    // chooser waits. Stays registered.
    bool OnTimer() override;
    // Whether the frame ticks at its resting period now.
    bool resting() const { return resting_; }
    // Paints the window's update region (the window backend calls it through IWindowEvents).
    void OnPaint();
    // A pointer event from the window, in pixels.
    void OnPointer(const PointerEvent& event);
    // Takes the window's new DPI as the DIP-to-pixel scale and redraws the whole window.
    void OnScaleChanged();

    // The scale from DIPs to pixels (DPI / 96), identity until the window exists; it follows the
    // window's DPI.
    float scaleX() const { return dipToPixel_._11; }
    float scaleY() const { return dipToPixel_._22; }
    // Dirty rectangles waiting for the next tick, in pixels.
    const std::vector<PixelRect>& dirtyRects() const { return dirty_; }
    const std::shared_ptr<FrameLink>& link() const { return link_; }
    IWindowBackend& backend() { return backend_; }
    IChildWindow* childWindow() { return window_.get(); }

private:
    class WindowEvents final : public IWindowEvents
    {
    public:
        explicit WindowEvents(DrawingFrameBase& frame) : frame_(frame) {}
        void onPaint() override { frame_.OnPaint(); }
        void onPointer(const PointerEvent& event) override { frame_.OnPointer(event); }
        void onScaleChanged() override { frame_.OnScaleChanged(); }

    private:
        DrawingFrameBase& frame_;
    };

    void takeWindowScale();
    MP1_POINT toPixels(MP1_POINT dip) const;
    MP1_POINT toDips(double x, double y) const;
    // The pixel rectangle of `rect` in DIPs for menus and the text box (corners mapped, unrounded).
    void mapToPixels(const MP1_RECT& rect, float out[4]) const;
    // The window pixels a paint clip in DIPs covers, edges rounded to whole pixels, within the client.
    PixelRect clipPixels(const MP1_RECT& clip) const;
    void releaseRootView();
    // Back to the 15 ms tick, when resting and the window exists.
    void wake();
    void rest();
    void tooltipTick();
    void pointerTouchesTooltip();
    void hideTooltip();

    IWindowBackend& backend_;
    vexa::drawing::Factory factory_;
    WindowEvents events_{*this};
    std::unique_ptr<IChildWindow> window_;
    uintptr_t parent_ = 0;
    vexa::IMpUnknown* rootUnknown_ = nullptr;
    vexa_gui_api::IMpGraphics* rootGraphics_ = nullptr;   // of the root view, one reference
    vexa_gui_api::IMpGraphics2* rootGraphics2_ = nullptr; // likewise, or null
    std::function<void()> queueService_;
    std::vector<PixelRect> dirty_;
    MP1_MATRIX_3X2 viewTransform_{1, 0, 0, 1, 0, 0};
    MP1_MATRIX_3X2 dipToPixel_{1, 0, 0, 1, 0, 0};
    MP1_POINT lastPointer_{-1, -1};
    int32_t tooltipCountdown_ = 0;
    int32_t quietTicks_ = 0;
    bool resting_ = false;
    bool tooltipVisible_ = false;
    bool tooltips_ = false; // the tooltip window exists
    std::u16string tooltipText_;
    bool painting_ = false;
    std::shared_ptr<FrameLink> link_ = std::make_shared<FrameLink>();
};

class DrawingFrame final : public DrawingFrameBase
{
public:
    using DrawingFrameBase::DrawingFrameBase;
    uintptr_t getWindowHandle() override;
};

} // namespace VexaGuiHosting
