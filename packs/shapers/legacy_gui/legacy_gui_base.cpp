/*
 * Implements the legacy GUI base classes: reference counting and interface answers, pin delivery
 * into the GuiPinOwner pins, host attachment, and the windowed class's child window run through
 * LegacyWindows. Each host call runs inside guarded, so an exception becomes a failure code.
 * attachInterfaces is chained: every override first calls its base, then asks for its own host
 * interface. Windowed objects share one window class. It is registered when the process-wide open
 * count goes from 0 to 1 and unregistered when windowDestroyed brings it back to 0. A window finds
 * its object through userData, and the window procedure clears that link when the window is
 * destroyed.
 */
#include "packs/shapers/legacy_gui/legacy_gui_base.h"

#include <algorithm>

namespace
{
constexpr char kWindowClassName[] = "DefaultMpWClass";
constexpr uint32_t kRedrawOnResize = 3; // redraw on horizontal and vertical size changes
constexpr uint32_t kWindowClassRecordSize = 80;
constexpr int32_t kArrowCursor = 32512;

// The code module the legacy classes belong to: any address of this library stands for it.
const void* packModule()
{
    // A function-local static gives one fixed address for the whole library. Registering and
    // unregistering must pass the same module, because unregisterClass refuses a record whose
    // module differs.
    static const char marker = 0;
    return &marker;
}

// This count is shared by every windowed object in the process. openWindow raises it and
// windowDestroyed alone lowers it.
int32_t openWindows = 0;

MpPoint pointOf(intptr_t lParam)
{
    // Reads the low 16 bits as x and the next 16 as y, each as a signed 16-bit value so that
    // negative coordinates survive. For example, a low word of 0xFFFD with a high word of 20 gives
    // (-3, 20).
    return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

MpSize limitedSize(MpSize available)
{
    // Each dimension is clamped on its own: {200, 10} gives {100, 15}, and {50, 50} stays as it
    // is.
    return {std::clamp(available.width, 15, 100), std::clamp(available.height, 15, 100)};
}

// Runs a host call's work; an exception answers `failure` instead of leaving the pack.
template <class Work> int32_t guarded(int32_t failure, Work work)
{
    try
    {
        return work();
    }
    catch (...)
    {
        return failure;
    }
}
} // namespace

// ---- MpGuiBase_base ----

bool MpGuiBase_base::ask(vexa::IMpUnknown* host, const vexa::MpGuid& iid, void** out)
{
    *out = nullptr;
    // *out is cleared first, so any failure leaves it null. Success needs both MP_OK and a
    // non-null pointer, and a null host fails without a call.
    return host != nullptr && host->queryInterface(iid, out) == vexa::MP_OK && *out != nullptr;
}

int32_t MpGuiBase_base::queryInterface(const vexa::MpGuid& iid, void** out)
{
    // A null out gets MP_FAIL without touching the count.
    if (out == nullptr)
        return vexa::MP_FAIL;
    // IMpUnknown is answered with the IMpUserInterface face, so both identities give the same
    // pointer.
    if (iid == vexa::IID_IMpUserInterface || iid == vexa::IID_IMpUnknown)
        *out = static_cast<vexa::IMpUserInterface*>(this);
    else if (iid == vexa::IID_IMpLegacyInitialization)
        *out = static_cast<vexa::IMpLegacyInitialization*>(this);
    else
    {
        *out = nullptr;
        // An unknown iid clears *out and answers MP_NOSUPPORT (-2) without adding a reference.
        return vexa::MP_NOSUPPORT;
    }
    // Each successful answer adds one reference for the caller to release. Three answers take a
    // new object from 1 to 4.
    addRef();
    return vexa::MP_OK;
}

int32_t MpGuiBase_base::release()
{
    // The count starts at 1 for the creator. The result is held in a local so that nothing reads a
    // member after delete.
    const int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

int32_t MpGuiBase_base::receivePinValue(int32_t pinId, int32_t voice, int32_t size, const void* data)
{
    return guarded(vexa::MP_FAIL,
                   [&]
                   {
                       // An unknown pin id answers MP_FAIL, and no value is stored.
                       MpGuiPinBase* pin = findGuiPin(pinId);
                       if (pin == nullptr)
                           return vexa::MP_FAIL;
                       pin->receiveRaw(voice, size, data);
                       return vexa::MP_OK;
                   });
}

int32_t MpGuiBase_base::pinValueChanged(int32_t pinId, int32_t voice)
{
    return guarded(vexa::MP_FAIL,
                   [&]
                   {
                       MpGuiPinBase* pin = findGuiPin(pinId);
                       if (pin == nullptr)
                           return vexa::MP_FAIL;
                       // A callback that throws is caught by guarded, and the host gets MP_FAIL.
                       pin->invokeCallback(voice);
                       return vexa::MP_OK;
                   });
}

int32_t MpGuiBase_base::attachHost(vexa::IMpUnknown* host)
{
    // A missing interface and an exception both answer MP_NOSUPPORT.
    return guarded(vexa::MP_NOSUPPORT,
                   [&] { return attachInterfaces(host) ? vexa::MP_OK : vexa::MP_NOSUPPORT; });
}

bool MpGuiBase_base::attachInterfaces(vexa::IMpUnknown* host)
{
    void* found = nullptr;
    // host_ is overwritten even on failure, so a failed attach leaves it null. An override that
    // fails later still keeps this one.
    const bool ok = ask(host, vexa::IID_IMpUserInterfaceHost, &found);
    host_ = static_cast<vexa::IMpUserInterfaceHost*>(found);
    return ok;
}

int32_t MpGuiBase_base::sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t voice)
{
    return host_ == nullptr ? vexa::MP_FAIL : host_->sendPinValue(pinId, size, data, voice);
}

// ---- MpGuiWindowsGfxBase ----

MpGuiWindowsGfxBase::~MpGuiWindowsGfxBase()
{
    // closeWindow sends kMessageDestroy while this object is only an MpGuiWindowsGfxBase. So the
    // base handleWindowMessage runs, never a derived override.
    closeWindow();
}

int32_t MpGuiWindowsGfxBase::queryInterface(const vexa::MpGuid& iid, void** out)
{
    // Only the windowed face is answered here; every other iid falls to the shared answers.
    // ITsGraphicsComposited therefore gets -2.
    if (out != nullptr && iid == IID_IMpGraphicsWinGdi)
    {
        *out = static_cast<IMpGraphicsWinGdi*>(this);
        addRef();
        return vexa::MP_OK;
    }
    return MpGuiBase::queryInterface(iid, out);
}

bool MpGuiWindowsGfxBase::attachInterfaces(vexa::IMpUnknown* host)
{
    if (!MpGuiBase::attachInterfaces(host))
        return false;
    void* found = nullptr;
    if (!ask(host, IID_IMpGraphicsHostWinGdi, &found))
        return false;
    graphicsHost_ = static_cast<IMpGraphicsHostWinGdi*>(found);
    return true;
}

int32_t MpGuiWindowsGfxBase::computeDesiredSize(MpSize available, MpSize* desired)
{
    if (desired == nullptr)
        return vexa::MP_FAIL;
    *desired = limitedSize(available);
    return vexa::MP_OK;
}

int32_t MpGuiWindowsGfxBase::placeInRect(const MpRect& rect)
{
    // The rectangle is only stored. It is used by the next openWindow.
    placement_ = rect;
    return vexa::MP_OK;
}

int32_t MpGuiWindowsGfxBase::openWindowCount()
{
    return openWindows;
}

int32_t MpGuiWindowsGfxBase::openWindow(LegacyWindowHandle parent, LegacyWindowHandle* out)
{
    return guarded(vexa::MP_FAIL,
                   [&]
                   {
                       // Answering window_ first lets a repeated open return the existing window.
                       // If creation fails, *out stays null.
                       if (out != nullptr)
                           *out = window_;
                       if (window_ != nullptr)
                           return vexa::MP_OK;
                       // Post-increment means only the object that takes the count from 0 to 1
                       // registers the class. Raising the count before create lets windowDestroyed
                       // balance it on failure.
                       if (openWindows++ == 0)
                           registerWindowClass();
                       uint32_t style = 0;
                       uint32_t extendedStyle = 0;
                       getWindowStyles(style, extendedStyle);
                       // MpRect's field order is top, bottom, left, right. So {5, 45, 10, 70}
                       // gives x 10, y 5, width 60 and height 40.
                       window_ = LegacyWindows::instance().create(
                           kWindowClassName, style, placement_.left, placement_.top,
                           placement_.right - placement_.left, placement_.bottom - placement_.top, parent);
                       if (window_ == nullptr)
                       {
                           // This undoes the count raised above and unregisters the class if no
                           // other window is open.
                           windowDestroyed();
                           return vexa::MP_OK;
                       }
                       // The static window procedure has no object of its own, so this link is how
                       // it reaches this object.
                       window_->userData = this;
                       if (out != nullptr)
                           *out = window_;
                       return vexa::MP_OK;
                   });
}

int32_t MpGuiWindowsGfxBase::closeWindow()
{
    return guarded(vexa::MP_FAIL,
                   [&]
                   {
                       // destroy sends kMessageDestroy synchronously. The window procedure then
                       // clears window_ and lowers the count before this returns. With no window,
                       // nothing changes.
                       if (window_ != nullptr)
                           LegacyWindows::instance().destroy(window_); // its procedure forgets it
                       return vexa::MP_OK;
                   });
}

void MpGuiWindowsGfxBase::windowDestroyed()
{
    window_ = nullptr;
    if (--openWindows == 0)
        unregisterWindowClass();
}

void MpGuiWindowsGfxBase::fillWindowClass(LegacyWindowClass& windowClass)
{
    windowClass.style = kRedrawOnResize;
    windowClass.procedure = &MpGuiWindowsGfxBase::windowProcedure;
    windowClass.module = packModule();
    windowClass.cursor = kArrowCursor;
    windowClass.name = kWindowClassName;
}

// The extended style is left as the caller set it. openWindow passes only style to create.
void MpGuiWindowsGfxBase::getWindowStyles(uint32_t& style, uint32_t&)
{
    style = kStyleChild | kStyleVisible;
}

bool MpGuiWindowsGfxBase::registerWindowClass()
{
    LegacyWindowClass windowClass;
    // The size is set before fillWindowClass, which an override may replace.
    windowClass.size = kWindowClassRecordSize;
    fillWindowClass(windowClass);
    // registerClass answers false when the name is already registered, and it keeps the first
    // record.
    return LegacyWindows::instance().registerClass(windowClass);
}

bool MpGuiWindowsGfxBase::unregisterWindowClass()
{
    // This succeeds only when the record's module is this library's marker.
    return LegacyWindows::instance().unregisterClass(kWindowClassName, packModule());
}

intptr_t MpGuiWindowsGfxBase::windowProcedure(LegacyWindowHandle window, uint32_t message, uintptr_t wParam,
                                              intptr_t lParam)
{
    auto* object = static_cast<MpGuiWindowsGfxBase*>(window->userData);
    // A window with no object goes to the default procedure. That covers one whose link was
    // cleared on destroy.
    if (object == nullptr)
        return LegacyWindows::defaultProcedure(window, message, wParam, lParam);
    intptr_t result = 0;
    try
    {
        result = object->handleWindowMessage(window, message, wParam, lParam);
    }
    catch (...)
    {
        // An exception from the handler falls back to the default procedure's answer.
        result = LegacyWindows::defaultProcedure(window, message, wParam, lParam);
    }
    // However the window goes, its object forgets it and it forgets its object.
    if (message == kMessageDestroy && object->window_ == window)
    {
        // The link is cleared before windowDestroyed, which may unregister the class, so any later
        // message takes the default path.
        window->userData = nullptr;
        object->windowDestroyed();
    }
    return result;
}

intptr_t MpGuiWindowsGfxBase::handleWindowMessage(LegacyWindowHandle window, uint32_t message,
                                                  uintptr_t wParam, intptr_t lParam)
{
    // Only the low 32 bits of wParam are kept: 0x1'0000'0009 gives flags 9.
    const auto flags = static_cast<int32_t>(wParam & 0xFFFFFFFFu);
    switch (message)
    {
    case kMessagePaint:
        onPaint(window);
        return 1;
    case kMessageLButtonDown:
        onLButtonDown(flags, pointOf(lParam));
        return 1;
    case kMessageLButtonUp:
        onLButtonUp(flags, pointOf(lParam));
        return 1;
    case kMessageMouseMove:
        onMouseMove(flags, pointOf(lParam));
        return 1;
    case kMessageTimer:
        onTimer();
        return 1;
    case kMessageClose:
        // destroy re-enters the window procedure with kMessageDestroy, which unlinks the object
        // there. The outer call sees kMessageClose and does not touch the freed window.
        LegacyWindows::instance().destroy(window);
        return 1;
    case kMessageDestroy:
        // Only a window without a parent posts quit, with code 0.
        if (window->parent == nullptr)
            LegacyWindows::instance().postQuit(0);
        return 1;
    default:
        return LegacyWindows::defaultProcedure(window, message, wParam, lParam);
    }
}

void MpGuiWindowsGfxBase::invalidateRect(const MpRect*, bool)
{
    // The rectangle and erase arguments are ignored; the whole window is invalidated.
    if (window_ != nullptr)
        LegacyWindows::instance().invalidate(window_);
}

void MpGuiWindowsGfxBase::setCapture()
{
    LegacyWindows::instance().setCapture(window_);
}

void MpGuiWindowsGfxBase::releaseCapture()
{
    LegacyWindows::instance().releaseCapture();
}

bool MpGuiWindowsGfxBase::getCapture() const
{
    // This is false while no window is open, even if something else holds the capture.
    return window_ != nullptr && LegacyWindows::instance().capture() == window_;
}

// ---- TsGuiWindowsGfxBase ----

bool TsGuiWindowsGfxBase::attachInterfaces(vexa::IMpUnknown* host)
{
    if (!MpGuiWindowsGfxBase::attachInterfaces(host))
        return false;
    void* found = nullptr;
    // The chain asks for the user interface host, then the windowed graphics host, then
    // ITsGuiHost, and it stops at the first one missing.
    if (!ask(host, IID_ITsGuiHost, &found))
        return false;
    guiHost_ = static_cast<ITsGuiHost*>(found);
    return true;
}

// ---- TsGuiCompositedGfxBase ----

int32_t TsGuiCompositedGfxBase::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out != nullptr && iid == IID_ITsGraphicsComposited)
    {
        *out = static_cast<ITsGraphicsComposited*>(this);
        addRef();
        return vexa::MP_OK;
    }
    return MpGuiBase::queryInterface(iid, out);
}

bool TsGuiCompositedGfxBase::attachInterfaces(vexa::IMpUnknown* host)
{
    // The chain skips the windowed class: it asks only for the user interface host and the
    // composited host.
    if (!MpGuiBase::attachInterfaces(host))
        return false;
    void* found = nullptr;
    if (!ask(host, IID_ITsGraphicsHostComposited, &found))
        return false;
    compositedHost_ = static_cast<ITsGraphicsHostComposited*>(found);
    return true;
}

int32_t TsGuiCompositedGfxBase::computeDesiredSize(MpSize available, MpSize* desired)
{
    if (desired == nullptr)
        return vexa::MP_FAIL;
    *desired = limitedSize(available);
    return vexa::MP_OK;
}

int32_t TsGuiCompositedGfxBase::placeInRect(const MpRect& rect)
{
    placement_ = rect;
    return vexa::MP_OK;
}

int32_t TsGuiCompositedGfxBase::hostOp1(int32_t value)
{
    return compositedHost_ == nullptr ? vexa::MP_FAIL : compositedHost_->compositedHostOp1(value);
}

bool TsGuiCompositedGfxBase::hostOp2()
{
    // This is true only with a host, an MP_OK answer and a non-zero value.
    int32_t value = 0;
    return compositedHost_ != nullptr && compositedHost_->compositedHostOp2(&value) == vexa::MP_OK &&
           value != 0;
}

int32_t TsGuiCompositedGfxBase::hostOp3(int32_t value)
{
    return compositedHost_ == nullptr ? vexa::MP_FAIL : compositedHost_->compositedHostOp3(value);
}

int32_t TsGuiCompositedGfxBase::hostOp4(int32_t value)
{
    return compositedHost_ == nullptr ? vexa::MP_FAIL : compositedHost_->compositedHostOp4(value);
}
