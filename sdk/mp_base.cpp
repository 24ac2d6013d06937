#include "sdk/mp_base.h"

#include "sdk/mp_pins.h"

namespace
{

bool isPinEvent(std::int32_t type)
{
    return type >= vexa::MP_EVENT_PIN_VALUE && type <= vexa::MP_EVENT_MIDI;
}

bool isChangeEvent(std::int32_t type)
{
    return type >= vexa::MP_EVENT_PIN_VALUE && type <= vexa::MP_EVENT_STREAMING_STOP;
}

} // namespace

MpPluginBase::~MpPluginBase()
{
    pins_.clear();
    if (host_ != nullptr)
        host_->release();
}

std::int32_t MpPluginBase::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (iid == vexa::IID_IMpPlugin || iid == vexa::IID_IMpUnknown)
        *out = static_cast<vexa::IMpPlugin*>(this);
    else if (iid == vexa::IID_IMpPlugin2)
        *out = static_cast<vexa::IMpPlugin2*>(this);
    else if (iid == vexa::IID_IMpLegacyInitialization)
        *out = static_cast<vexa::IMpLegacyInitialization*>(this);
    else
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    addRef();
    return vexa::MP_OK;
}

std::int32_t MpPluginBase::addRef()
{
    return ++refCount_;
}

std::int32_t MpPluginBase::release()
{
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

std::int32_t MpPluginBase::attachHost(vexa::IMpUnknown* host)
{
    if (host_ != nullptr)
    {
        host_->release();
        host_ = nullptr;
    }
    vexaHost_ = nullptr;
    if (host == nullptr)
        return vexa::MP_NOSUPPORT;
    void* found = nullptr;
    if (host->queryInterface(vexa::IID_IVexaHost, &found) == vexa::MP_OK)
        vexaHost_ = static_cast<vexa::IVexaHost*>(found);
    found = nullptr;
    const std::int32_t result = host->queryInterface(vexa::IID_IMpHost, &found);
    if (result == vexa::MP_OK)
        host_ = static_cast<vexa::IMpHost*>(found);
    return result;
}

std::int32_t MpPluginBase::startProcessing()
{
    return vexa::MP_OK;
}

std::int32_t MpPluginBase::bindPinBuffer(std::int32_t pinId, float* buffer)
{
    MpPinBase* pin = findPin(pinId);
    if (pin == nullptr)
        return vexa::MP_FAIL;
    pin->bindBuffer(buffer);
    return vexa::MP_OK;
}

std::int32_t MpPluginBase::handleGuiMessage(std::int32_t, std::int32_t, const void*)
{
    return vexa::MP_OK;
}

void MpPluginBase::onMidiInput(std::int32_t, const std::uint8_t*, std::int32_t) {}

void MpPluginBase::dispatchMidiInput(std::int32_t pinId, const std::uint8_t* bytes, std::int32_t size)
{
    onMidiInput(pinId, bytes, size);
}

void MpPluginBase::onPinsChanged() {}

void MpPluginBase::inputStreamingChanged(bool isStreaming)
{
    streamingCount_ += isStreaming ? 1 : -1;
}

void MpPluginBase::onStartEvent()
{
    for (const auto& [id, pin] : pins_)
        if (pin->direction() == vexa::MP_OUT)
            pin->sendInitialValue();
}

void MpPluginBase::registerPin(std::int32_t pinId, MpPinBase& pin, EventHandler handler)
{
    pin.id_ = pinId;
    pin.module_ = this;
    if (handler == nullptr && pin.direction() == vexa::MP_IN)
        handler = pin.defaultEventHandler();
    pin.handler_ = handler;
    pins_.emplace(pinId, &pin);
}

void MpPluginBase::registerPin(MpPinBase& pin, EventHandler handler)
{
    registerPin(pins_.empty() ? 0 : pins_.rbegin()->first + 1, pin, handler);
}

void MpPluginBase::rearmSleepCountdown()
{
    std::int32_t blockSize = 0;
    if (host_ != nullptr)
        host_->queryBlockSize(&blockSize);
    sleepCountdown_ = blockSize;
}

void MpPluginBase::handleMidiEvent(const vexa::ModuleEvent* event)
{
    dispatchMidiInput(event->pinId, static_cast<const std::uint8_t*>(vexa::eventValue(*event)), event->size);
}

MpPinBase* MpPluginBase::findPin(std::int32_t pinId) const
{
    const auto it = pins_.find(pinId);
    return it == pins_.end() ? nullptr : it->second;
}

const vexa::ModuleEvent* MpPluginBase::applyEventsAtPosition(const vexa::ModuleEvent* first)
{
    const vexa::ModuleEvent* end = first->next;
    while (end != nullptr && end->blockPosition <= blockPosition)
        end = end->next;

    bool changed = false;
    for (const vexa::ModuleEvent* e = first; e != end; e = e->next)
    {
        if (!isPinEvent(e->eventType))
            continue;
        if (MpPinBase* pin = findPin(e->pinId))
        {
            pin->preProcessEvent(e);
            changed = changed || isChangeEvent(e->eventType);
        }
    }
    for (const vexa::ModuleEvent* e = first; e != end; e = e->next)
    {
        if (e->eventType == vexa::MP_EVENT_START)
            onStartEvent();
        else if (isPinEvent(e->eventType))
            if (MpPinBase* pin = findPin(e->pinId))
                pin->processEvent(e);
    }
    if (changed)
        onPinsChanged();
    for (const vexa::ModuleEvent* e = first; e != end; e = e->next)
        if (isPinEvent(e->eventType))
            if (MpPinBase* pin = findPin(e->pinId))
                pin->postProcessEvent(e);
    return end;
}

// ---- MpBase2 ----

std::int32_t MpBase2::processBlock(std::int32_t sampleFrames, const vexa::ModuleEvent* events)
{
    runBlock(sampleFrames, events,
             [this](std::int32_t count)
             {
                 const SubProcess routine = active_;
                 (this->*routine)(count);
             });
    return vexa::MP_OK;
}

void MpBase2::inputStreamingChanged(bool isStreaming)
{
    MpPluginBase::inputStreamingChanged(isStreaming);
    active_ = getStreamingCount() != 0 && quietMode != 1 ? selected_ : &MpBase2::quietRoutine;
}

void MpBase2::selectBlockRoutine(SubProcess routine)
{
    if (active_ == selected_)
        active_ = routine;
    selected_ = routine;
}

void MpBase2::quietRoutine(std::int32_t sampleFrames)
{
    runQuietly(
        sampleFrames,
        [this](std::int32_t count)
        {
            const SubProcess routine = selected_;
            (this->*routine)(count);
        },
        [this] { active_ = selected_; });
}

// ---- MpBase ----

std::int32_t MpBase::processBlock(std::int32_t sampleFrames, const vexa::ModuleEvent* events)
{
    runBlock(sampleFrames, events,
             [this](std::int32_t count)
             {
                 const SubProcess routine = active_;
                 (this->*routine)(blockPosition, count);
             });
    return vexa::MP_OK;
}

void MpBase::inputStreamingChanged(bool isStreaming)
{
    MpPluginBase::inputStreamingChanged(isStreaming);
    active_ = getStreamingCount() != 0 && quietMode != 1 ? selected_ : &MpBase::quietRoutine;
}

void MpBase::selectBlockRoutine(SubProcess routine)
{
    if (active_ == selected_)
        active_ = routine;
    selected_ = routine;
}

void MpBase::quietRoutine(std::int32_t, std::int32_t sampleFrames)
{
    runQuietly(
        sampleFrames,
        [this](std::int32_t count)
        {
            const SubProcess routine = selected_;
            (this->*routine)(blockPosition, count);
        },
        [this] { active_ = selected_; });
}
