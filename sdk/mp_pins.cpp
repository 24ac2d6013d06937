/*
 * Carries DSP pins through the passes over each event and sends their output to the host. The pre
 * pass stores what arrived and sets updated_, processEvent runs the module's handler for the pin,
 * and the post pass clears updated_, so isUpdated reads true only while the arriving event is
 * handled.
 */
#include "sdk/mp_pins.h"

#include <algorithm>

void MpPinBase::processEvent(const vexa::ModuleEvent* event)
{
    // Without a handler the event is dropped.
    if (handler_ != nullptr)
        (module_->*handler_)(event);
}

int32_t MpPinBase::resolvePosition(int32_t blockPosition) const
{
    // For example, with the module at position 37, -1 gives 37 and 5 gives 5.
    return blockPosition == -1 ? module_->getBlockPosition() : blockPosition;
}

void MpPinBase::emitRawValue(int32_t size, const void* data, int32_t blockPosition)
{
    // With no module or no host the value is not sent, and nothing reports it.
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
    // The module hears only real changes, so a repeated start event does not call it again.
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

void AudioOutPin::announceStreaming(bool isStreaming, int32_t blockPosition)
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
    // The state goes to the host even when it did not change.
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
    // Inputs send nothing; an output sends whatever it holds, the default value if none was set.
    if (direction() == vexa::MP_OUT)
        emitRawValue(rawSize(), rawData());
}

void TextViewInPin::preProcessEvent(const vexa::ModuleEvent* event)
{
    if (event->eventType != vexa::MP_EVENT_PIN_VALUE)
        return;
    // The host keeps the bytes, aligned for any value, until the module's processBlock returns.
    value_ = {static_cast<const char16_t*>(vexa::eventValue(*event)),
              static_cast<size_t>(std::max(event->size, 0)) / sizeof(char16_t)};
    updated_ = true;
}

void TextViewInPin::postProcessEvent(const vexa::ModuleEvent* event)
{
    if (event->eventType != vexa::MP_EVENT_PIN_VALUE)
        return;
    // Emptying the view here means getValue never reaches the host's bytes after this event's
    // passes.
    value_ = {};
    updated_ = false;
}
