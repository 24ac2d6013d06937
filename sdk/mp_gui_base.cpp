/*
 * Implements pin bookkeeping and the default behaviour of the GUI bases. Editor values arrive
 * through receivePinValue (store only) and pinValueChanged (callback only), or through
 * deliverPinValue, which stores the value and calls back only on change. Values a pin sets go out
 * through sendValue to the owner's sendPinValue and on to the host. The drawing and invisible
 * bases each keep a reference count that starts at 1 and delete themselves at 0. The drawing base
 * also holds a counted graphics host, which it releases when it is reattached or destroyed.
 */
#include "sdk/mp_gui_base.h"

// ---- GuiPinOwner and GUI pins ----

void MpGuiPinBase::sendValue()
{
    // A pin that was never registered has no owner, so setting it sends nothing; the voice sent is
    // 0.
    if (owner_ != nullptr)
        owner_->sendPinValue(id_, rawSize(), rawData(), 0);
}

std::int32_t GuiPinOwner::deliverPinValue(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data)
{
    MpGuiPinBase* pin = findGuiPin(pinId);
    if (pin == nullptr)
        return vexa::MP_FAIL;
    // receiveRaw reports whether the stored value changed, and only then does the callback run.
    if (pin->receiveRaw(voice, size, data))
        pin->invokeCallback(voice);
    return vexa::MP_OK;
}

void GuiPinOwner::insertPin(std::int32_t pinId, MpGuiPinBase& pin, IGuiPinCallbackImpl* callback)
{
    pin.id_ = pinId;
    pin.owner_ = this;
    pin.callback_.reset(callback);
    // emplace leaves an existing entry alone, so a second pin under a used id stays out of the
    // map, even though its id, owner and callback were already set above.
    guiPins_.emplace(pinId, &pin);
}

MpGuiPinBase* GuiPinOwner::findGuiPin(std::int32_t pinId) const
{
    const auto it = guiPins_.find(pinId);
    return it == guiPins_.end() ? nullptr : it->second;
}

// ---- MpGuiBase2 ----

std::int32_t MpGuiBase2::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // All three ids give the same IMpUserInterface2B pointer; the cast chooses that base because a
    // drawing subclass has a second IMpUnknown path.
    if (iid == vexa::IID_IMpUserInterface2B || iid == vexa::IID_IMpUserInterface2 ||
        iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<vexa::IMpUserInterface2B*>(this);
        addRef();
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

std::int32_t MpGuiBase2::attachHost(vexa::IMpUnknown* host)
{
    // Cleared first, so a failed attach leaves no earlier host behind.
    host_ = nullptr;
    void* found = nullptr;
    if (host == nullptr || host->queryInterface(vexa::IID_IMpUserInterfaceHost2, &found) != vexa::MP_OK)
        return vexa::MP_NOSUPPORT;
    host_ = static_cast<vexa::IMpUserInterfaceHost2*>(found);
    return vexa::MP_OK;
}

std::int32_t MpGuiBase2::receivePinValue(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data)
{
    MpGuiPinBase* pin = findGuiPin(pinId);
    if (pin == nullptr)
        return vexa::MP_FAIL;
    pin->receiveRaw(voice, size, data);
    return vexa::MP_OK;
}

std::int32_t MpGuiBase2::pinValueChanged(std::int32_t pinId, std::int32_t voice)
{
    MpGuiPinBase* pin = findGuiPin(pinId);
    if (pin == nullptr)
        return vexa::MP_FAIL;
    pin->invokeCallback(voice);
    return vexa::MP_OK;
}

std::int32_t MpGuiBase2::sendPinValue(std::int32_t pinId, std::int32_t size, const void* data, std::int32_t voice)
{
    // Without an attached host nothing is sent and the caller gets -1.
    if (host_ == nullptr)
        return vexa::MP_FAIL;
    return host_->sendPinValue(pinId, size, data, voice);
}

namespace vexa_gui
{

// ---- MpGuiGfxBase ----

MpGuiGfxBase::~MpGuiGfxBase()
{
    // The graphics host came from a queryInterface, which counted it.
    if (graphicsHost_ != nullptr)
        graphicsHost_->release();
}

std::int32_t MpGuiGfxBase::queryInterface(const vexa::MpGuid& iid, void** out)
{
    // A null out falls through to the base, which answers -1.
    if (out != nullptr && (iid == vexa_gui_api::IID_IMpGraphics2 || iid == vexa_gui_api::IID_IMpGraphics))
    {
        *out = static_cast<vexa_gui_api::IMpGraphics2*>(this);
        addRef();
        return vexa::MP_OK;
    }
    return MpGuiBase2::queryInterface(iid, out);
}

std::int32_t MpGuiGfxBase::release()
{
    // The creator holds the first count; the release that reaches 0 deletes the object, so nothing
    // may touch it afterwards.
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

std::int32_t MpGuiGfxBase::attachHost(vexa::IMpUnknown* host)
{
    // Releasing the earlier graphics host keeps repeated attaches from leaving a count behind.
    if (graphicsHost_ != nullptr)
    {
        graphicsHost_->release();
        graphicsHost_ = nullptr;
    }
    void* found = nullptr;
    // A host without the graphics face leaves graphicsHost_ null; the result still comes from the
    // base's IMpUserInterfaceHost2 query.
    if (host != nullptr && host->queryInterface(vexa_gui::IID_IMpGraphicsHost, &found) == vexa::MP_OK)
        graphicsHost_ = static_cast<vexa_gui::IMpGraphicsHost*>(found);
    return MpGuiBase2::attachHost(host);
}

std::int32_t MpGuiGfxBase::computeDesiredSize(MP1_SIZE available, MP1_SIZE* desired)
{
    if (desired == nullptr)
        return vexa::MP_FAIL;
    // Each side is clamped to at least 1, so an available size of 0.5 by 30 gives 1 by 30.
    desired->width = available.width > 1.0f ? available.width : 1.0f;
    desired->height = available.height > 1.0f ? available.height : 1.0f;
    return vexa::MP_OK;
}

std::int32_t MpGuiGfxBase::placeInRect(const MP1_RECT* rect)
{
    if (rect == nullptr)
        return vexa::MP_FAIL;
    // Exact float comparison; only a moved edge stores the rectangle and repaints the whole part.
    if (rect->left != rect_.left || rect->top != rect_.top || rect->right != rect_.right ||
        rect->bottom != rect_.bottom)
    {
        rect_ = *rect;
        if (graphicsHost_ != nullptr)
            graphicsHost_->markDirty(nullptr);
    }
    return vexa::MP_OK;
}

VexaDrawing_API::FactoryHandle MpGuiGfxBase::obtainFactoryHandle()
{
    void* factory = nullptr;
    // An empty handle results when there is no graphics host or the factory request fails.
    if (graphicsHost_ == nullptr || graphicsHost_->obtainDrawingFactory(&factory) != vexa::MP_OK)
        return VexaDrawing_API::FactoryHandle();
    return VexaDrawing_API::FactoryHandle(static_cast<VexaDrawing_API::IMpFactory*>(factory));
}

// ---- MpGuiInvisibleBase ----

std::int32_t MpGuiInvisibleBase::release()
{
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

} // namespace vexa_gui
