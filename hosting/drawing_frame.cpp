/*
 * Hosts a root view in a child window made by a backend: it answers host interface queries, makes
 * dialogs, menus and text entries, and converts between DIPs and pixels with the scale taken from
 * the window's DPI. Dirty rectangles are collected in pixels and handed to the window as
 * invalidations on each timer tick; a paint takes the update region, merges it and renders the
 * root view once per rectangle. The timer runs at kFrameTimerMs and drops to kRestingFrameTimerMs
 * after kQuietTicksBeforeRest quiet ticks; marking, pointer events and scale changes wake it. The
 * window must exist, through CreateWindowAndDevice, before anything is drawn.
 */
#include "hosting/drawing_frame.h"

#include "hosting/dirty_rectangles.h"
#include "hosting/file_dialog.h"
#include "hosting/modal_owner.h"
#include "hosting/ok_cancel_dialog.h"
#include "hosting/platform_menu.h"
#include "hosting/platform_text_entry.h"

#include "engine/util/float_to_int.h"
#include "engine/util/utf8.h"
#include "sdk/mp_string.h"

#include <algorithm>
#include <cmath>

namespace VexaGuiHosting
{
namespace
{
// After a tooltip shows, pointer events in its first ticks do not hide it.
constexpr int32_t kTooltipKeepTicks = -20;

// Yields the interface as queryInterface returns it, or nullptr for a null object or any failure;
// callers release what they keep.
template <class I> I* queried(vexa::IMpUnknown* object, const vexa::MpGuid& iid)
{
    void* out = nullptr;
    if (object == nullptr || object->queryInterface(iid, &out) != vexa::MP_OK)
        return nullptr;
    return static_cast<I*>(out);
}
} // namespace

DrawingFrameBase::DrawingFrameBase(IWindowBackend& backend) : backend_(backend)
{
    // Objects made with link_ reach the frame through it; the destructor clears it first.
    link_->frame = this;
    // The back buffer is an 8-bit target: colours are stored sRGB-encoded, images kept as such.
    factory_.setSrgb(false);
}

DrawingFrameBase::~DrawingFrameBase()
{
    // Popups are cancelled with the window before the root view is let go.
    link_->frame = nullptr;
    DestroyWindow();
    releaseRootView();
}

int32_t DrawingFrameBase::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // A request for IMpUnknown is answered with the IMpGraphicsHost pointer.
    if (iid == vexa::IID_IMpUserInterfaceHost2)
        *out = static_cast<vexa::IMpUserInterfaceHost2*>(this);
    else if (iid == vexa_gui::IID_IMpGraphicsHost || iid == vexa_gui::IID_IMpGraphicsHostBase ||
             iid == vexa::IID_IMpUnknown)
        *out = static_cast<vexa_gui::IMpGraphicsHost*>(this);
    else
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    return vexa::MP_OK;
}

int32_t DrawingFrameBase::newFileDialog(int32_t dialogKind, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = static_cast<vexa_gui::IMpFileDialog*>(new Vexa_Win_FileDialog(link_, dialogKind));
    return 0;
}

int32_t DrawingFrameBase::obtainDrawingFactory(void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = static_cast<VexaDrawing_API::IMpFactory2*>(&factory_);
    return 0;
}

MP1_POINT DrawingFrameBase::toPixels(MP1_POINT dip) const
{
    // Only the diagonal scale is applied; the transform's offsets are ignored, so (0, 0) stays at
    // (0, 0).
    return {dip.x * dipToPixel_._11, dip.y * dipToPixel_._22};
}

MP1_POINT DrawingFrameBase::toDips(double x, double y) const
{
    return {static_cast<float>(x / dipToPixel_._11), static_cast<float>(y / dipToPixel_._22)};
}

// Rounds to the nearest pixel and clamps into the client rectangle; e.g. at scale 1.5 a right edge
// of 33 DIPs is 49.5, which rounds to 50.
PixelRect DrawingFrameBase::clipPixels(const MP1_RECT& clip) const
{
    const MP1_POINT a = toPixels({clip.left, clip.top});
    const MP1_POINT b = toPixels({clip.right, clip.bottom});
    const PixelRect client = window_->clientRect();
    auto pixel = [](float v, int32_t low, int32_t high)
    { return std::clamp(static_cast<int32_t>(std::lround(v)), low, high); };
    return {pixel(a.x, client.left, client.right), pixel(a.y, client.top, client.bottom),
            pixel(b.x, client.left, client.right), pixel(b.y, client.top, client.bottom)};
}

void DrawingFrameBase::mapToPixels(const MP1_RECT& rect, float out[4]) const
{
    const MP1_POINT a = toPixels({rect.left, rect.top});
    const MP1_POINT b = toPixels({rect.right, rect.bottom});
    out[0] = a.x;
    out[1] = a.y;
    out[2] = b.x;
    out[3] = b.y;
}

// A null rectangle marks the whole client area, or nothing when there is no window; the rectangle
// waits in dirty_ until the next tick.
int32_t DrawingFrameBase::markDirty(const MP1_RECT* rect)
{
    PixelRect r;
    if (rect != nullptr)
        r = dirtyPixelRect(toPixels({rect->left, rect->top}), toPixels({rect->right, rect->bottom}));
    else if (window_)
        r = window_->clientRect();
    else
        return 0;
    addDirtyRect(dirty_, r);
    wake();
    return 0;
}

int32_t DrawingFrameBase::setCapture()
{
    if (window_)
        window_->setCapture();
    return 0;
}

int32_t DrawingFrameBase::getCapture(int32_t* out)
{
    if (out != nullptr)
        *out = window_ && window_->hasCapture() ? 1 : 0;
    return 0;
}

int32_t DrawingFrameBase::releaseCapture()
{
    if (window_)
        window_->releaseCapture();
    return 0;
}

int32_t DrawingFrameBase::newPopupMenu(const MP1_RECT* rect, void** out)
{
    if (out == nullptr || rect == nullptr)
        return vexa::MP_FAIL;
    float pixels[4];
    mapToPixels(*rect, pixels);
    *out = static_cast<vexa_gui::IMpPlatformMenu*>(new PGCC_PlatformMenu(link_, pixels, dipToPixel_._22));
    return 0;
}

int32_t DrawingFrameBase::newTextEntry(const MP1_RECT* rect, void** out)
{
    if (out == nullptr || rect == nullptr)
        return vexa::MP_FAIL;
    float pixels[4];
    mapToPixels(*rect, pixels);
    *out =
        static_cast<vexa_gui::IMpPlatformText*>(new PGCC_PlatformTextEntry(link_, pixels, dipToPixel_._22));
    return 0;
}

int32_t DrawingFrameBase::newOkCancelBox(int32_t dialogKind, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = static_cast<vexa_gui::IMpOkCancelDialog*>(new Vexa_Win_OkCancelDialog(link_, dialogKind));
    return 0;
}

bool DrawingFrameBase::CreateContainerView(const RootViewFactory& makeRootView)
{
    // An empty factory, or one returning null, leaves the current root view in place.
    vexa::IMpUnknown* view = makeRootView ? makeRootView() : nullptr;
    if (view == nullptr)
        return false;
    const bool taken = CreateContainerView(view);
    // Released whether or not the view was taken.
    view->release(); // the factory's reference; the frame holds its own
    return taken;
}

// Fails, keeping the old root view, unless the view offers IMpGraphics; IMpGraphics2 and
// IMpUserInterface2 are optional.
bool DrawingFrameBase::CreateContainerView(vexa::IMpUnknown* view)
{
    auto* graphics = queried<vexa_gui_api::IMpGraphics>(view, vexa_gui_api::IID_IMpGraphics);
    if (graphics == nullptr)
        return false;
    releaseRootView();
    view->addRef();
    rootUnknown_ = view;
    rootGraphics_ = graphics;
    rootGraphics2_ = queried<vexa_gui_api::IMpGraphics2>(view, vexa_gui_api::IID_IMpGraphics2);
    if (auto* ui = queried<vexa::IMpUserInterface2>(view, vexa::IID_IMpUserInterface2))
    {
        ui->attachHost(static_cast<vexa_gui::IMpGraphicsHost*>(this));
        ui->release();
    }
    return true;
}

void DrawingFrameBase::releaseRootView()
{
    // Cleared first: a view that calls back into the frame while it goes finds no root view.
    auto* graphics = rootGraphics_;
    auto* graphics2 = rootGraphics2_;
    auto* view = rootUnknown_;
    rootGraphics_ = nullptr;
    rootGraphics2_ = nullptr;
    rootUnknown_ = nullptr;
    // Released in the reverse of the order taken: the extra interfaces, then the view itself.
    if (graphics2 != nullptr)
        graphics2->release();
    if (graphics != nullptr)
        graphics->release();
    if (view != nullptr)
        view->release();
}

// Any earlier window is destroyed first; when the backend makes no window this returns false and
// leaves window_ empty.
bool DrawingFrameBase::CreateWindowAndDevice(uintptr_t parent)
{
    DestroyWindow();
    parent_ = parent;
    window_ = backend_.createChildWindow(parent, events_);
    if (!window_)
        return false;
    takeWindowScale();
    window_->prepareDrawing(factory_);
    // The first paint covers the whole client area.
    window_->invalidate(window_->clientRect());
    resting_ = false;
    quietTicks_ = 0;
    StartTimer(kFrameTimerMs);
    tooltips_ = window_->createTooltip();
    return true;
}

void DrawingFrameBase::takeWindowScale()
{
    // 96 DPI is one pixel per DIP, so e.g. 144 DPI gives a scale of 1.5.
    dipToPixel_ = {static_cast<float>(window_->dpiX() / 96.0), 0, 0,
                   static_cast<float>(window_->dpiY() / 96.0), 0, 0};
}

void DrawingFrameBase::OnScaleChanged()
{
    if (!window_)
        return;
    takeWindowScale();
    // Rectangles marked at the old scale would miss pixels at the new one: all of it is redrawn.
    dirty_.clear();
    window_->invalidate(window_->clientRect());
    wake();
}

void DrawingFrameBase::DestroyWindow()
{
    // A copy: each popup leaves the list as it completes.
    const std::vector<OpenPopup*> open = link_->openPopups;
    for (OpenPopup* popup : open)
        if (std::find(link_->openPopups.begin(), link_->openPopups.end(), popup) != link_->openPopups.end())
            popup->complete(vexa::MP_CANCEL);
    StopTimer();
    resting_ = false;
    tooltipVisible_ = false;
    tooltips_ = false;
    window_.reset(); // takes the tooltip window with it
    dirty_.clear();
}

// Tooltip, queue service, flush of dirty rectangles and dispatch run in that order; the window is
// checked again after each step that can close it. The timer is always kept.
bool DrawingFrameBase::OnTimer()
{
    if (!window_)
        return true;
    tooltipTick();
    if (queueService_)
        queueService_();
    if (!window_)
        return true; // the queue service closed the window
    // Swapped out first: a paint during the hand-over may mark new rectangles.
    std::vector<PixelRect> dirty;
    dirty.swap(dirty_);
    for (const PixelRect& r : dirty)
        window_->invalidate(r);
    const bool dispatched = backend_.dispatchOnTick();
    if (!window_)
        return true;
    // The tooltip's delay, and the first ticks of its showing, are counted in 15 ms ticks.
    const bool busy = dispatched || !dirty.empty() || tooltipCountdown_ >= kTooltipKeepTicks;
    if (busy)
    {
        quietTicks_ = 0;
        wake();
    }
    else if (!resting_ && ++quietTicks_ >= kQuietTicksBeforeRest)
        rest();
    return true;
}

void DrawingFrameBase::wake()
{
    // Only a resting timer is restarted, so frequent events do not keep resetting a running one.
    if (!resting_ || !window_)
        return;
    resting_ = false;
    quietTicks_ = 0;
    StopTimer();
    StartTimer(kFrameTimerMs);
}

void DrawingFrameBase::rest()
{
    resting_ = true;
    StopTimer();
    StartTimer(kRestingFrameTimerMs);
}

void DrawingFrameBase::tooltipTick()
{
    // Post-decrement: a tooltip is tried only on the tick where the countdown was exactly 0; if
    // none shows, it keeps falling and no other try comes until the pointer resets it.
    const int32_t before = tooltipCountdown_--;
    if (before != 0 || tooltipVisible_ || !tooltips_ || rootGraphics2_ == nullptr || window_->hasCapture())
        return;
    const auto pointer = window_->pointerOverWindow();
    if (!pointer)
        return;
    vexa_sdk::MpString text;
    // A nonzero result or empty text shows nothing.
    if (rootGraphics2_->tooltipAt(toDips(pointer->x, pointer->y), &text) != 0 || text.str().empty())
        return;
    tooltipText_ = decodeUtf8(text.str());
    window_->showTooltip(tooltipText_);
    tooltipVisible_ = true;
}

void DrawingFrameBase::hideTooltip()
{
    tooltipVisible_ = false;
    if (window_)
        window_->hideTooltip();
}

// A visible tooltip is hidden, and the delay restarted, only once the countdown is below
// kTooltipKeepTicks; earlier touches are ignored. Otherwise each touch restarts the delay.
void DrawingFrameBase::pointerTouchesTooltip()
{
    if (tooltipVisible_)
    {
        if (tooltipCountdown_ < kTooltipKeepTicks)
        {
            hideTooltip();
            tooltipCountdown_ = kTooltipDelayTicks;
        }
        return;
    }
    tooltipCountdown_ = kTooltipDelayTicks;
}

void DrawingFrameBase::OnPointer(const PointerEvent& event)
{
    wake();
    const MP1_POINT point = toDips(event.position.x, event.position.y);
    if (event.action == PointerAction::Move)
    {
        // A move to the same DIP point is dropped entirely, with no tooltip reset and no view
        // call.
        if (point.x == lastPointer_.x && point.y == lastPointer_.y)
            return;
        lastPointer_ = point;
    }
    else
    {
        // Clears the last point so that the next move is delivered.
        lastPointer_ = {-1, -1};
    }
    pointerTouchesTooltip();
    int32_t flags = kPointerAlways;
    if (event.action == PointerAction::Press)
        flags |= kPointerButtonDown;
    switch (event.button)
    {
    case PointerButton::Left:
        flags |= kPointerLeft;
        break;
    case PointerButton::Right:
        flags |= kPointerRight;
        break;
    case PointerButton::Middle:
        flags |= kPointerMiddle;
        break;
    case PointerButton::NoButton:
        break;
    }
    if (event.modifiers & kModifierShift)
        flags |= kPointerShift;
    if (event.modifiers & kModifierControl)
        flags |= kPointerControl;
    if (event.modifiers & kModifierAlt)
        flags |= kPointerAlt;
    // Wake and tooltip handling still happen without a root view.
    if (rootGraphics_ == nullptr)
        return;
    switch (event.action)
    {
    case PointerAction::Move:
        rootGraphics_->pointerMoved(flags, point);
        break;
    case PointerAction::Press:
        rootGraphics_->pointerPressed(flags, point);
        break;
    case PointerAction::Release:
        rootGraphics_->pointerReleased(flags, point);
        break;
    }
}

void DrawingFrameBase::OnPaint()
{
    if (!window_)
        return;
    // Taking the region validates the window; a paint that re-enters a running one (through a
    // modal loop inside renderTo) only empties it. Each paint walks its own list.
    const std::vector<PixelRect> rects = paintRectangles(window_->takeUpdateRegion(), window_->clientRect());
    // The region is taken before this check, so a re-entered paint still empties it.
    if (painting_)
        return;
    painting_ = true;
    if (rootGraphics_ != nullptr && !rects.empty())
    {
        // The pixels each clip lets the views draw (its edges snapped to whole pixels, as the
        // context snaps them), presented whole: presenting less would leave drawn pixels unshown.
        std::vector<PixelRect> drawn;
        // A window that cannot begin a paint draws nothing, and `drawn` stays empty, so nothing is
        // presented.
        if (std::unique_ptr<IWindowPaint> paint = window_->beginPaint(factory_))
        {
            VexaDrawing_API::IMpDeviceContext& context = paint->context();
            context.beginDraw();
            context.setTransform(&viewTransform_);
            for (const PixelRect& r : rects)
            {
                const MP1_POINT a = toDips(r.left, r.top);
                const MP1_POINT b = toDips(r.right, r.bottom);
                // Rounded outward so the clip covers every pixel of r; e.g. at scale 1.5 pixels 10
                // to 21 are DIPs 6.67 to 14, clipped 6 to 14, and drawn as pixels 9 to 21.
                const MP1_RECT clip{std::floor(a.x), std::floor(a.y), std::ceil(b.x), std::ceil(b.y)};
                drawn.push_back(clipPixels(clip));
                context.pushAxisAlignedClip(&clip);
                rootGraphics_->renderTo(&context);
                context.popAxisAlignedClip();
            }
            context.endDraw();
        }
        // The window may have gone during the drawing (a view closed the editor); a window that
        // could not be drawn shows nothing new.
        if (window_ && !drawn.empty() && !window_->present(drawn))
            window_->invalidate(window_->clientRect());
    }
    painting_ = false;
}

uintptr_t DrawingFrame::getWindowHandle()
{
    IChildWindow* window = childWindow();
    // 0 when there is no child window.
    return window != nullptr ? window->nativeHandle() : 0;
}

} // namespace VexaGuiHosting
