#pragma once
// The older family of GUI base classes of the pack's SDK build, for GUI parts written against
// vexa::IMpUserInterface (subtype 1): MpGuiBase_base (pins and host), MpGuiBase, the windowed
// MpGuiWindowsGfxBase and TsGuiWindowsGfxBase, and the composited TsGuiCompositedGfxBase. No host
// call lets an exception out: a failure answers the SDK's failure result. A windowed object never
// outlives its window's pointer to it: the destructor closes a window still open, and a window
// destroyed any other way is forgotten. [UI thread]

#include "packs/shapers/legacy_gui/legacy_gui_api.h"
#include "packs/shapers/legacy_gui/legacy_windows.h"

#include "sdk/mp_gui_base.h"

#include <cstdint>

// Calls a member routine of the module that takes no argument.
template <class Module> class LegacyPinCallback : public IGuiPinCallbackImpl
{
public:
    using Callback = void (Module::*)();
    LegacyPinCallback(Module* module, Callback callback) : module_(module), callback_(callback) {}
    void invoke(int32_t) override { (module_->*callback_)(); }

private:
    Module* module_;
    Callback callback_;
};

class MpGuiBase_base : public vexa::IMpUserInterface,
                       public IoldSchoolInitialisation,
                       public vexa::IMpLegacyInitialization,
                       public GuiPinOwner
{
public:
    MpGuiBase_base() = default;
    MpGuiBase_base(const MpGuiBase_base&) = delete;
    MpGuiBase_base& operator=(const MpGuiBase_base&) = delete;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return ++refCount_; }
    int32_t release() override;

    int32_t startGui() override { return vexa::MP_OK; }
    // Stores the value without running the pin's callback; -1 for an unknown pin.
    int32_t receivePinValue(int32_t pinId, int32_t voice, int32_t size, const void* data) override;
    // Runs the pin's callback (if any); -1 for an unknown pin or when the callback throws.
    int32_t pinValueChanged(int32_t pinId, int32_t voice) override;
    int32_t handleAudioMessage(int32_t, int32_t, const void*) override { return vexa::MP_OK; }
    int32_t reservedUiOp1() override { return vexa::MP_OK; }
    int32_t reservedUiOp2() override { return vexa::MP_OK; }

    virtual ~MpGuiBase_base() = default;

    // Keeps the host's interfaces; -2 when the host lacks one this class needs ("host Interfaces
    // not supported"), keeping those received so far.
    int32_t attachHost(vexa::IMpUnknown* host) override;
    // Passes the value to the kept host unchanged; -1 without a host.
    int32_t sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t voice) override;

    vexa::IMpUserInterfaceHost* getHost() const { return host_; }

protected:
    // Binds a pin without callback, with a callback taking nothing, or with one taking the voice.
    void registerPin(int32_t pinId, MpGuiPinBase& pin) { insertPin(pinId, pin, nullptr); }
    template <class Module> void registerPin(int32_t pinId, MpGuiPinBase& pin, void (Module::*callback)())
    {
        insertPin(pinId, pin, new LegacyPinCallback<Module>(static_cast<Module*>(this), callback));
    }
    template <class Module>
    void registerPin(int32_t pinId, MpGuiPinBase& pin, void (Module::*callback)(int32_t))
    {
        insertPin(pinId, pin, new IGuiPinCallback<Module>(static_cast<Module*>(this), callback));
    }
    MpGuiPinBase* getPin(int32_t pinId) const { return findGuiPin(pinId); }

    // Asks the host for the interfaces this class keeps; false when one is missing.
    virtual bool attachInterfaces(vexa::IMpUnknown* host);

    // Asks `host` for `iid` into `out` (not counted); false when it is missing.
    static bool ask(vexa::IMpUnknown* host, const vexa::MpGuid& iid, void** out);

private:
    int32_t refCount_ = 1;
    vexa::IMpUserInterfaceHost* host_ = nullptr;
};

class MpGuiBase : public MpGuiBase_base
{
};

class MpGuiWindowsGfxBase : public MpGuiBase, public IMpGraphicsWinGdi
{
public:
    MpGuiWindowsGfxBase() = default;
    // Closes a window that is still open: the window must not point at a destroyed object.
    ~MpGuiWindowsGfxBase() override;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return MpGuiBase::addRef(); }
    int32_t release() override { return MpGuiBase::release(); }

    // Available width and height each limited to 15..100.
    int32_t computeDesiredSize(MpSize available, MpSize* desired) override;
    // Keeps the rectangle; an open window is not moved.
    int32_t placeInRect(const MpRect& rect) override;
    // Opens the child window at the placement (while one is open, answers that one); 0.
    int32_t openWindow(LegacyWindowHandle parent, LegacyWindowHandle* out) override;
    int32_t closeWindow() override;

    // The window procedure's handling of one message; the default paints, passes pointer messages
    // and the timer to the routines below, and closes the window on kMessageClose.
    virtual intptr_t handleWindowMessage(LegacyWindowHandle window, uint32_t message, uintptr_t wParam,
                                         intptr_t lParam);
    virtual void fillWindowClass(LegacyWindowClass& windowClass);
    virtual void getWindowStyles(uint32_t& style, uint32_t& extendedStyle);
    virtual bool registerWindowClass();
    virtual bool unregisterWindowClass();

    virtual int32_t onPaint(void*) { return 0; }
    virtual int32_t onLButtonDown(int32_t, MpPoint) { return 0; }
    virtual int32_t onLButtonUp(int32_t, MpPoint) { return 0; }
    virtual int32_t onMouseMove(int32_t, MpPoint) { return 0; }
    virtual int32_t onTimer() { return 0; }

    LegacyWindowHandle window() const { return window_; }
    const MpRect& placement() const { return placement_; }
    // The process-wide count of open windows of this family.
    static int32_t openWindowCount();

protected:
    bool attachInterfaces(vexa::IMpUnknown* host) override;

    void invalidateRect(const MpRect* rect, bool erase);
    void setCapture();
    void releaseCapture();
    bool getCapture() const;

private:
    static intptr_t windowProcedure(LegacyWindowHandle window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam);
    // Bookkeeping when the window is gone, however it was destroyed.
    void windowDestroyed();

    LegacyWindowHandle window_ = nullptr;
    IMpGraphicsHostWinGdi* graphicsHost_ = nullptr;
    MpRect placement_{};
};

class TsGuiWindowsGfxBase : public MpGuiWindowsGfxBase
{
protected:
    bool attachInterfaces(vexa::IMpUnknown* host) override;

private:
    ITsGuiHost* guiHost_ = nullptr;
};

class TsGuiCompositedGfxBase : public MpGuiBase, public ITsGraphicsComposited
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return MpGuiBase::addRef(); }
    int32_t release() override { return MpGuiBase::release(); }

    int32_t reservedCompositedOp1() override { return 0; }
    int32_t computeDesiredSize(MpSize available, MpSize* desired) override;
    int32_t placeInRect(const MpRect& rect) override;
    int32_t reservedCompositedOp2() override { return 0; }
    int32_t reservedCompositedOp3() override { return 0; }
    int32_t reservedCompositedOp4() override { return 0; }
    int32_t reservedCompositedOp5() override { return 0; }
    int32_t reservedCompositedOp6() override { return 0; }

    const MpRect& placement() const { return placement_; }

protected:
    bool attachInterfaces(vexa::IMpUnknown* host) override;

    // Pass-throughs to the composited host (-1 without one).
    int32_t hostOp1(int32_t value);
    bool hostOp2();
    int32_t hostOp3(int32_t value);
    int32_t hostOp4(int32_t value);

private:
    ITsGraphicsHostComposited* compositedHost_ = nullptr;
    MpRect placement_{};
};
