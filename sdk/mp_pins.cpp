#include "sdk/mp_pins.h"

void MpPinBase::processEvent(const vexa::ModuleEvent* event)
{
    if (handler_ != nullptr)
        (module_->*handler_)(event);
}

std::int32_t MpPinBase::resolvePosition(std::int32_t blockPosition) const
{
    return blockPosition == -1 ? module_->getBlockPosition() : blockPosition;
}

void MpPinBase::emitRawValue(std::int32_t size, const void* data, std::int32_t blockPosition)
{
    if (vexa::IMpHost* host = module_ != nullptr ? module_->getHost() : nullptr)
        host->emitPinValue(resolvePosition(blockPosition), id_, size, data);
}

void AudioInPin::preProcessEvent(const vexa::ModuleEvent* event)
{
    if (event->eventType != vexa::MP_EVENT_STREAMING_START &&
        event->eventType != vexa::MP_EVENT_STREAMING_STOP)
        return;
    updated_ = true;
    const bool streaming = event->eventType == vexa::MP_EVENT_STREAMING_START;
    if (streaming != isStreaming_)
    {
        isStreaming_ = streaming;
        getModule()->inputStreamingChanged(streaming);
    }
    if (!isStreaming_)
        getModule()->extendSleepCountdown(1);
}

void AudioInPin::postProcessEvent(const vexa::ModuleEvent* event)
{
    if (event->eventType == vexa::MP_EVENT_STREAMING_START ||
        event->eventType == vexa::MP_EVENT_STREAMING_STOP)
        updated_ = false;
}

void AudioOutPin::announceStreaming(bool isStreaming, std::int32_t blockPosition)
{
    MpPluginBase* module = getModule();
    if (isStreaming != isStreaming_)
    {
        isStreaming_ = isStreaming;
        module->inputStreamingChanged(isStreaming);
    }
    // A new constant value must fill the buffer for a whole block before the module may sleep.
    if (!isStreaming_)
        module->rearmSleepCountdown();
    if (vexa::IMpHost* host = module->getHost())
        host->emitPinStreaming(resolvePosition(blockPosition), getId(), isStreaming ? 1 : 0);
}

void MpControlPinBase::preProcessEvent(const vexa::ModuleEvent* event)
{
    if (event->eventType != vexa::MP_EVENT_PIN_VALUE)
        return;
    receiveRaw(event->size, vexa::eventValue(*event));
    updated_ = true;
}

void MpControlPinBase::postProcessEvent(const vexa::ModuleEvent* event)
{
    if (event->eventType == vexa::MP_EVENT_PIN_VALUE)
        updated_ = false;
}

void MpControlPinBase::sendInitialValue()
{
    if (direction() == vexa::MP_OUT)
        emitRawValue(rawSize(), rawData());
}
