#include "sdk_test_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <xmmintrin.h>

namespace
{
// MXCSR flush-to-zero and denormals-are-zero, as the engine sets them around each block.
constexpr unsigned kFlushDenormals = 0x8040;
} // namespace

SdkTestHost::SdkTestHost(vexa::IMpUnknown* factory, std::u16string_view moduleId, std::vector<Pin> pins,
                         int32_t blockSize, float sampleRate)
    : blockSize_(blockSize), sampleRate_(sampleRate), pins_(std::move(pins))
{
    if (factory == nullptr)
        return;
    const std::u16string id(moduleId);
    void* object = nullptr;
    void* found = nullptr;
    bool attached = false;
    if (factory->queryInterface(vexa::IID_IMpFactory2, &found) == vexa::MP_OK)
    {
        auto* factory2 = static_cast<vexa::IMpFactory2*>(found);
        createResult_ = factory2->createModule(id.c_str(), vexa::MP_SUBTYPE_DSP, &object);
        factory2->release();
    }
    else if (factory->queryInterface(vexa::IID_IMpFactory, &found) == vexa::MP_OK)
    {
        auto* factory1 = static_cast<vexa::IMpFactory*>(found);
        createResult_ = factory1->createModuleWithHost(id.c_str(), vexa::MP_SUBTYPE_DSP,
                                                       static_cast<vexa::IMpHost*>(this), &object);
        factory1->release();
        attached = true;
    }
    if (createResult_ != vexa::MP_OK || object == nullptr)
        return;

    auto* unknown = static_cast<vexa::IMpUnknown*>(object);
    found = nullptr;
    if (unknown->queryInterface(vexa::IID_IMpPlugin2, &found) == vexa::MP_OK)
        module_ = static_cast<vexa::IMpPlugin2*>(found);
    unknown->release();
    if (module_ == nullptr)
    {
        createResult_ = vexa::MP_NOSUPPORT;
        return;
    }
    if (!attached)
        module_->attachHost(static_cast<vexa::IMpHost*>(this));
    for (const Pin& pin : pins_)
    {
        if (pin.datatype != vexa::MP_DT_AUDIO)
            continue;
        auto& buffer = buffers_[pin.id];
        buffer.assign(static_cast<size_t>(blockSize_), 0.0f);
        module_->bindPinBuffer(pin.id, buffer.data());
    }
}

SdkTestHost::~SdkTestHost()
{
    if (module_ != nullptr)
        module_->release();
}

void SdkTestHost::requirePin(int32_t pinId, int32_t direction, bool audio) const
{
    const auto pin = std::find_if(pins_.begin(), pins_.end(), [pinId](const Pin& p) { return p.id == pinId; });
    if (pin == pins_.end() || pin->direction != direction || (pin->datatype == vexa::MP_DT_AUDIO) != audio)
        throw std::invalid_argument("no such pin of that kind: " + std::to_string(pinId));
}

void SdkTestHost::addEvent(int32_t position, int32_t type, int32_t pinId, const void* bytes, int32_t size)
{
    const auto* first = static_cast<const uint8_t*>(bytes);
    pending_.push_back({position, type, pinId, std::vector<uint8_t>(first, first + size)});
}

void SdkTestHost::sendValue(int32_t pinId, const void* bytes, int32_t size, int32_t position)
{
    requirePin(pinId, vexa::MP_IN, false);
    addEvent(position, vexa::MP_EVENT_PIN_VALUE, pinId, bytes, size);
}

void SdkTestHost::sendText(int32_t pinId, std::u16string_view text, int32_t position)
{
    sendValue(pinId, text.data(), static_cast<int32_t>(text.size() * sizeof(char16_t)), position);
}

void SdkTestHost::sendInt(int32_t pinId, int32_t value, int32_t position)
{
    sendValue(pinId, &value, sizeof value, position);
}

void SdkTestHost::sendFloat(int32_t pinId, float value, int32_t position)
{
    sendValue(pinId, &value, sizeof value, position);
}

void SdkTestHost::sendStreaming(int32_t pinId, bool isStreaming, int32_t position)
{
    requirePin(pinId, vexa::MP_IN, true);
    addEvent(position, isStreaming ? vexa::MP_EVENT_STREAMING_START : vexa::MP_EVENT_STREAMING_STOP, pinId,
             nullptr, 0);
}

float* SdkTestHost::input(int32_t pinId)
{
    requirePin(pinId, vexa::MP_IN, true);
    return buffers_.at(pinId).data();
}

void SdkTestHost::fillInput(int32_t pinId, float value)
{
    std::fill_n(input(pinId), blockSize_, value);
}

const float* SdkTestHost::output(int32_t pinId) const
{
    requirePin(pinId, vexa::MP_OUT, true);
    return buffers_.at(pinId).data();
}

bool SdkTestHost::runBlock(int32_t sampleFrames)
{
    if (module_ == nullptr)
        throw std::logic_error("no module");
    if (sampleFrames < 0)
        sampleFrames = blockSize_;
    if (sampleFrames > blockSize_)
        throw std::invalid_argument("block longer than the block size");

    std::vector<PendingEvent> pending;
    pending.swap(pending_);
    if (!started_)
    {
        module_->startProcessing();
        pending.insert(pending.begin(), PendingEvent{0, vexa::MP_EVENT_START, -1, {}});
        started_ = true;
    }
    std::stable_sort(pending.begin(), pending.end(),
                     [](const PendingEvent& a, const PendingEvent& b) { return a.position < b.position; });

    const bool woken = !pending.empty();
    if (asleep_ && !woken)
    {
        sampleTime_ += sampleFrames;
        return false;
    }
    asleep_ = false;

    std::vector<vexa::ModuleEvent> events(pending.size());
    for (size_t i = 0; i < pending.size(); ++i)
    {
        vexa::ModuleEvent& e = events[i];
        e.blockPosition = pending[i].position;
        e.eventType = pending[i].type;
        e.pinId = pending[i].pinId;
        e.size = static_cast<int32_t>(pending[i].bytes.size());
        if (pending[i].bytes.size() > 4)
            e.extraData = pending[i].bytes.data();
        else if (!pending[i].bytes.empty())
            std::memcpy(e.inlineValue, pending[i].bytes.data(), pending[i].bytes.size());
        e.next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    }

    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | kFlushDenormals);
    module_->processBlock(sampleFrames, events.empty() ? nullptr : events.data());
    _mm_setcsr(savedCsr);

    sampleTime_ += sampleFrames;
    return true;
}

std::u16string SdkTestHost::lastText(int32_t pinId) const
{
    for (auto it = values_.rbegin(); it != values_.rend(); ++it)
        if (it->pinId == pinId)
        {
            std::u16string text(it->bytes.size() / 2, u'\0');
            std::memcpy(text.data(), it->bytes.data(), text.size() * 2);
            return text;
        }
    return {};
}

int32_t SdkTestHost::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (iid == vexa::IID_IMpHost || iid == vexa::IID_IMpUnknown)
        *out = static_cast<vexa::IMpHost*>(this);
    else if (iid == vexa::IID_IVexaHost)
        *out = static_cast<vexa::IVexaHost*>(this);
    else
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    return vexa::MP_OK;
}

int32_t SdkTestHost::emitPinValue(int32_t blockPosition, int32_t pinId, int32_t size, const void* data)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    values_.push_back({sampleTime_ + blockPosition, pinId,
                       size > 0 && bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size)
                                                    : std::vector<uint8_t>()});
    return vexa::MP_OK;
}

int32_t SdkTestHost::emitPinStreaming(int32_t blockPosition, int32_t pinId, int32_t isStreaming)
{
    streaming_.push_back({sampleTime_ + blockPosition, pinId, isStreaming != 0});
    return vexa::MP_OK;
}

int32_t SdkTestHost::emitPinStreaming(int32_t blockPosition, int32_t pinId, bool isStreaming)
{
    return emitPinStreaming(blockPosition, pinId, int32_t{isStreaming});
}

int32_t SdkTestHost::requestSleep()
{
    asleep_ = true;
    sleepRequests_.push_back(sampleTime_);
    return vexa::MP_OK;
}

int32_t SdkTestHost::postMessageToGui(int32_t, int32_t, const void*)
{
    return vexa::MP_OK;
}

int32_t SdkTestHost::queryBlockSize(int32_t* out)
{
    *out = blockSize_;
    return vexa::MP_OK;
}

int32_t SdkTestHost::querySampleRate(float* out)
{
    *out = sampleRate_;
    return vexa::MP_OK;
}

int32_t SdkTestHost::queryHandle(int32_t* out)
{
    *out = kHandle;
    return vexa::MP_OK;
}

int32_t SdkTestHost::queryHostName(int32_t, char16_t*)
{
    return vexa::MP_FAIL;
}

int32_t SdkTestHost::queryHostVersion(int32_t*)
{
    return vexa::MP_FAIL;
}

int32_t SdkTestHost::queryShellText(int32_t, char16_t*)
{
    return vexa::MP_FAIL;
}

int32_t SdkTestHost::openPinIterator(void** out)
{
    *out = nullptr;
    return vexa::MP_FAIL;
}

int32_t SdkTestHost::queryPolyphonic(int32_t* out)
{
    *out = 0;
    return vexa::MP_OK;
}

int32_t SdkTestHost::openCloneIterator(void** out)
{
    *out = nullptr;
    return vexa::MP_FAIL;
}

int32_t SdkTestHost::obtainSharedMemory(const char16_t*, void** address, float, int32_t, int32_t*)
{
    *address = nullptr;
    return vexa::MP_FAIL;
}

int32_t SdkTestHost::expandFilePath(const char16_t*, int32_t, char16_t*)
{
    return vexa::MP_FAIL;
}

int32_t SdkTestHost::openDataFile(const char16_t*, vexa::IProtectedFile** out)
{
    *out = nullptr;
    return vexa::MP_FAIL;
}

int32_t SdkTestHost::declareLatency(int32_t)
{
    return vexa::MP_OK;
}
