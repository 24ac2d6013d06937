#pragma once
// Bases of SDK GUI modules. A GUI module derives from vexa_gui::MpGuiGfxBase (it draws) or
// vexa_gui::MpGuiInvisibleBase (it only relays values), declares GUI pins as members and registers
// them in its constructor in declaration order (ids 0, 1, 2 ...). [UI thread]

#include "sdk/drawing_holders.h"
#include "sdk/mp_gui_api.h"
#include "sdk/mp_gui_pins.h"

#include <cstdint>
#include <map>

// Holds a GUI object's pins (not owned) and passes changed values to its host.
class GuiPinOwner
{
public:
    // Forwards a pin value unchanged to the host.
    virtual std::int32_t sendPinValue(std::int32_t pinId, std::int32_t size, const void* data, std::int32_t voice) = 0;

    // Stores a value into a pin and runs its callback when the value changed; -1 for an unknown pin.
    std::int32_t deliverPinValue(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data);

protected:
    ~GuiPinOwner() = default;

    // Sets the pin's id, owner and callback (taking ownership of it) and enters it in the map; an
    // id already in the map keeps its first pin.
    void insertPin(std::int32_t pinId, MpGuiPinBase& pin, IGuiPinCallbackImpl* callback);
    // One more than the largest id in the map, 0 when it is empty.
    std::int32_t nextPinId() const { return guiPins_.empty() ? 0 : guiPins_.rbegin()->first + 1; }
    MpGuiPinBase* findGuiPin(std::int32_t pinId) const;

    std::map<std::int32_t, MpGuiPinBase*> guiPins_;
};

class MpGuiBase2 : public vexa::IMpUserInterface2B, public GuiPinOwner
{
public:
    MpGuiBase2() = default;
    MpGuiBase2(const MpGuiBase2&) = delete;
    MpGuiBase2& operator=(const MpGuiBase2&) = delete;

    // IID_IMpUserInterface2B, IID_IMpUserInterface2 and IID_IMpUnknown give the object.
    // addRef and release come from the class that derives from this one.
    std::int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    // Keeps the host's IMpUserInterfaceHost2 (not counted); -2 when the host lacks it.
    std::int32_t attachHost(vexa::IMpUnknown* host) override;
    std::int32_t startGui() override { return vexa::MP_OK; }
    std::int32_t receivePinValue(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data) override;
    std::int32_t handleAudioMessage(std::int32_t, std::int32_t, const void*) override { return vexa::MP_FAIL; }
    std::int32_t fillContextMenu(float, float, vexa::IMpContextItemSink*) override { return vexa::MP_FAIL; }
    std::int32_t contextMenuChosen(std::int32_t) override { return vexa::MP_FAIL; }
    std::int32_t reservedUiOp() override { return vexa::MP_FAIL; }
    std::int32_t pinValueChanged(std::int32_t pinId, std::int32_t voice) override;
    virtual ~MpGuiBase2() = default;

    std::int32_t sendPinValue(std::int32_t pinId, std::int32_t size, const void* data, std::int32_t voice) override;

    // Binds a pin (under the next id when none is given), optionally with a member callback of
    // the module that takes the voice.
    void registerPin(std::int32_t pinId, MpGuiPinBase& pin) { insertPin(pinId, pin, nullptr); }
    void registerPin(MpGuiPinBase& pin) { insertPin(nextPinId(), pin, nullptr); }
    template <class Module>
    void registerPin(std::int32_t pinId, MpGuiPinBase& pin, void (Module::*callback)(std::int32_t))
    {
        insertPin(pinId, pin, new IGuiPinCallback<Module>(static_cast<Module*>(this), callback));
    }
    template <class Module> void registerPin(MpGuiPinBase& pin, void (Module::*callback)(std::int32_t))
    {
        registerPin(nextPinId(), pin, callback);
    }

    vexa::IMpUserInterfaceHost2* getHost() const { return host_; }

private:
    vexa::IMpUserInterfaceHost2* host_ = nullptr;
};

namespace vexa_gui
{

// Base of GUI modules that draw: adds the graphics face and keeps the graphics host.
class MpGuiGfxBase : public MpGuiBase2, public vexa_gui_api::IMpGraphics2
{
public:
    MpGuiGfxBase() = default;
    ~MpGuiGfxBase() override; // releases the graphics host

    // IID_IMpGraphics2 and IID_IMpGraphics give the graphics face; the rest as MpGuiBase2.
    std::int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;
    // Keeps the host's IMpGraphicsHost (null when absent), then as MpGuiBase2.
    std::int32_t attachHost(vexa::IMpUnknown* host) override;

    // Defaults of the graphics face. renderTo is each module's own.
    std::int32_t computeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override; // the available size, >= 1
    std::int32_t placeInRect(const MP1_RECT* rect) override; // stores it; repaints only when it changed
    std::int32_t pointerPressed(std::int32_t, MP1_POINT point) override { return testHit(point); }
    std::int32_t pointerMoved(std::int32_t, MP1_POINT point) override { return testHit(point); }
    std::int32_t pointerReleased(std::int32_t, MP1_POINT point) override { return testHit(point); }
    std::int32_t testHit(MP1_POINT) override { return vexa::MP_OK; }
    std::int32_t tooltipAt(MP1_POINT, vexa::IString*) override { return vexa::MP_FAIL; }

    // The drawing factory of the graphics host; empty without a host.
    VexaDrawing_API::FactoryHandle obtainFactoryHandle();
    vexa_gui::IMpGraphicsHost* getGraphicsHost() const { return graphicsHost_; }
    const MP1_RECT& getRect() const { return rect_; }

private:
    vexa_gui::IMpGraphicsHost* graphicsHost_ = nullptr;
    MP1_RECT rect_{};
    std::int32_t refCount_ = 1;
};

// Base of GUI modules without a visible face.
class MpGuiInvisibleBase : public MpGuiBase2
{
public:
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;

private:
    std::int32_t refCount_ = 1;
};

} // namespace vexa_gui

// The same base under the name the shaper pack's and the editor's invisible modules use.
using TsGuiInvisibleBase = vexa_gui::MpGuiInvisibleBase;
