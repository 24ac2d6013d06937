// The exported parameter list, the host's parameter reads and writes, the controller's edits, the
// block that keeps the host's writes away while a preset loads, and the timer that carries changes
// to the controller.

#include "plugin/vst2/vst2_wrapper.h"

#include "plugin/protocol/program_numbers.h"
#include "plugin/vst2/vst2_wrapper_internal.h"
#include "vst/text.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace vst3;
using vst2_wrapper_internal::copyUtf8;

namespace
{
uint64_t bitsOf(float value)
{
    return std::bit_cast<uint32_t>(value);
}
} // namespace

void Vst2Wrapper::setupParameters()
{
    parameterIds_.clear();
    hasProgramParameter_ = false;
    const int32 count = controller_->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) != kResultOk)
        {
            continue;
        }
        if (info.flags & ParameterInfo::kIsProgramChange)
        {
            if (!hasProgramParameter_)
            {
                hasProgramParameter_ = true;
                programParameterId_ = info.id;
                programParameterUnit_ = info.unitId;
            }
            continue;
        }
        if (info.flags & (ParameterInfo::kIsBypass | ParameterInfo::kIsReadOnly))
        {
            continue;
        }
        if (std::find(midiAssignedParameterIds_.begin(), midiAssignedParameterIds_.end(),
                      static_cast<int32_t>(info.id)) != midiAssignedParameterIds_.end())
        {
            continue;
        }
        parameterIds_.push_back(info.id);
    }
    effect_.numParams = static_cast<int32_t>(parameterIds_.size());
    hostValues_ = std::vector<std::atomic<uint64_t>>(parameterIds_.size());
}

int32_t Vst2Wrapper::indexOfParameter(ParamID id) const
{
    const auto it = std::find(parameterIds_.begin(), parameterIds_.end(), id);
    return it == parameterIds_.end() ? -1 : static_cast<int32_t>(it - parameterIds_.begin());
}

void Vst2Wrapper::queueBoth(ParamID id, double value)
{
    controllerTransfer_.addChange(id, value);
    queueForProcessor(id, value);
}

void Vst2Wrapper::queueForProcessor(ParamID id, double value)
{
    processorTransfer_.addChange(id, value);
}

void Vst2Wrapper::forgetHostValues()
{
    for (std::atomic<uint64_t>& value : hostValues_)
    {
        value.fetch_and(~kHostValuePending, std::memory_order_acq_rel);
    }
}

tresult Vst2Wrapper::beginEdit(ParamID id)
{
    const int32_t index = indexOfParameter(id);
    if (index >= 0)
    {
        callHost(vst2::audioMasterBeginEdit, index);
    }
    return kResultOk;
}

tresult Vst2Wrapper::performEdit(ParamID id, ParamValue valueNormalized)
{
    if (hasProgramParameter_ && id == programParameterId_)
    {
        ParameterInfo info{};
        if (programParameterInfo(info) && info.stepCount >= 0)
        {
            currentProgram_ = program_numbers::fromNormalized(valueNormalized, info.stepCount);
            callHost(vst2::audioMasterUpdateDisplay);
        }
        return kResultOk;
    }
    const int32_t index = indexOfParameter(id);
    if (index >= 0)
    {
        // The controller's own value is the newest now.
        hostValues_[static_cast<std::size_t>(index)].fetch_and(~kHostValuePending, std::memory_order_acq_rel);
        callHost(vst2::audioMasterAutomate, index, 0, nullptr, static_cast<float>(valueNormalized));
    }
    queueForProcessor(id, valueNormalized);
    return kResultOk;
}

tresult Vst2Wrapper::endEdit(ParamID id)
{
    const int32_t index = indexOfParameter(id);
    if (index >= 0)
    {
        callHost(vst2::audioMasterEndEdit, index);
    }
    return kResultOk;
}

void Vst2Wrapper::discardAndBlockParameterChanges()
{
    processorTransfer_.removeChanges();
    controllerTransfer_.removeChanges();
    forgetHostValues();
    parameterChangesBlocked_.store(true);
}

void Vst2Wrapper::unblockParameterChanges()
{
    // The preset's values are queued for the processor by now (the controller reports each as an
    // edit), so a host write from here on reaches both sides after them: nothing is held off, and
    // an edit made at any moment after a program was chosen is kept.
    parameterChangesBlocked_.store(false);
}

bool Vst2Wrapper::OnTimer()
{
    onTimer();
    return true;
}

void Vst2Wrapper::onTimer()
{
    if (!controller_)
    {
        return;
    }
    deliverEditsToController();
}

void Vst2Wrapper::deliverEditsToController()
{
    outputTransfer_.takeChanges([this](const ParameterChangeTransfer::Change& change)
                                { controller_->setParamNormalized(change.id, change.value); });
    controllerTransfer_.takeChanges(
        [this](const ParameterChangeTransfer::Change& change)
        {
            controller_->setParamNormalized(change.id, change.value);
            // The controller answers for the value from now on, unless the host wrote another meanwhile.
            const int32_t index = indexOfParameter(change.id);
            if (index >= 0)
            {
                uint64_t delivered = kHostValuePending | bitsOf(static_cast<float>(change.value));
                hostValues_[static_cast<std::size_t>(index)].compare_exchange_strong(
                    delivered, delivered & ~kHostValuePending, std::memory_order_acq_rel);
            }
        });
}

void Vst2Wrapper::setParameter(int32_t index, float value)
{
    // A value that is not finite is none; any other is held within 0..1, as the host reads it back.
    if (parameterChangesBlocked_.load() || !controller_ || !std::isfinite(value))
    {
        return;
    }
    value = std::clamp(value, 0.0f, 1.0f);
    if (index >= 0 && index < static_cast<int32_t>(parameterIds_.size()))
    {
        const auto i = static_cast<std::size_t>(index);
        hostValues_[i].store(kHostValuePending | bitsOf(value), std::memory_order_release);
        queueBoth(parameterIds_[i], value);
    }
}

float Vst2Wrapper::getParameter(int32_t index)
{
    if (!controller_ || index < 0 || index >= static_cast<int32_t>(parameterIds_.size()))
    {
        return 0.0f;
    }
    const auto i = static_cast<std::size_t>(index);
    const uint64_t hostValue = hostValues_[i].load(std::memory_order_acquire);
    if (hostValue & kHostValuePending)
    {
        return std::bit_cast<float>(static_cast<uint32_t>(hostValue));
    }
    return static_cast<float>(controller_->getParamNormalized(parameterIds_[i]));
}

bool Vst2Wrapper::copyParameterText(int32_t index, char* text, int32_t capacity, ParameterText what)
{
    if (!text)
    {
        return false;
    }
    text[0] = 0;
    if (index < 0 || index >= static_cast<int32_t>(parameterIds_.size()))
    {
        return false;
    }
    const ParamID id = parameterIds_[static_cast<std::size_t>(index)];
    if (what != ParameterText::Display)
    {
        const int32 count = controller_->getParameterCount();
        for (int32 i = 0; i < count; ++i)
        {
            ParameterInfo info{};
            if (controller_->getParameterInfo(i, info) == kResultOk && info.id == id)
            {
                copyUtf8(text, static_cast<std::size_t>(capacity),
                         textView(what == ParameterText::Name ? info.title : info.units));
                return true;
            }
        }
        return false;
    }
    // The text of the value getParameter answers: a host that sets a value and asks for its text at
    // once reads its own value, not the one the controller held before its next timer tick.
    String128 display{};
    if (controller_->getParamStringByValue(id, getParameter(index), display) != kResultOk)
    {
        return false;
    }
    copyUtf8(text, static_cast<std::size_t>(capacity), textView(display));
    return true;
}
