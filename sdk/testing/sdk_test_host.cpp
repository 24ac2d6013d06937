/*
 * Implements the SdkTestHost parts that own a module: creating it through a pack's factory,
 * queuing pin values and stream states with pin checks, and running blocks. The constructor binds
 * one block-sized buffer per audio pin. The send methods queue PendingEvents, and runBlock turns
 * the queue into a linked event list for a single processBlock call. A sleep request sets asleep_,
 * which runBlock reads to skip blocks, and sampleTime_ advances by each block's length whether the
 * block ran or not.
 */
#include "sdk/testing/sdk_test_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <xmmintrin.h>

namespace
{
// MXCSR flush-to-zero and denormals-are-zero, as the engine sets them around each block.
constexpr unsigned kFlushDenormals = 0x8040;
} // namespace

SdkTestHost::SdkTestHost(vexa::IMpUnknown* factory, std::u16string_view moduleId, std::vector<Pin> pins,
                         int32_t blockSize, float sampleRate)
    : blockSizeValue(blockSize), sampleRateValue(sampleRate), pins_(std::move(pins))
{
    // Without a factory there is no module, and createResult_ stays at its MP_FAIL default.
    if (factory == nullptr)
        return;
    const std::u16string id(moduleId);
    void* object = nullptr;
    void* found = nullptr;
    bool attached = false;
    // IMpFactory2 is preferred; the older IMpFactory receives the host at creation, so attached
    // skips the later attachHost call.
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
    // The creation reference is dropped once the query is done, so module_ keeps only the
    // reference the successful query gave.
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
        // Each buffer is sized once here and never resized, so the pointer handed to bindPinBuffer
        // stays valid; inputs start at silence.
        buffer.assign(static_cast<size_t>(blockSizeValue), 0.0f);
        module_->bindPinBuffer(pin.id, buffer.data());
    }
}

void SdkTestHost::requirePin(int32_t pinId, int32_t direction, bool audio) const
{
    const auto pin =
        std::find_if(pins_.begin(), pins_.end(), [pinId](const Pin& p) { return p.id == pinId; });
    // Throws for an unknown id, the wrong direction or the wrong kind; for example, sendValue on
    // an audio input and input() on a value pin both fail.
    if (pin == pins_.end() || pin->direction != direction || (pin->datatype == vexa::MP_DT_AUDIO) != audio)
        throw std::invalid_argument("no such pin of that kind: " + std::to_string(pinId));
}

void SdkTestHost::addEvent(int32_t position, int32_t type, int32_t pinId, const void* bytes, int32_t size)
{
    const auto* first = static_cast<const uint8_t*>(bytes);
    // The bytes are copied, so the caller's data need not outlive the call; sendStreaming passes
    // none and gets an empty vector.
    pending_.push_back({position, type, pinId, std::vector<uint8_t>(first, first + size)});
}

void SdkTestHost::sendValue(int32_t pinId, const void* bytes, int32_t size, int32_t position)
{
    requirePin(pinId, vexa::MP_IN, false);
    addEvent(position, vexa::MP_EVENT_PIN_VALUE, pinId, bytes, size);
}

void SdkTestHost::sendText(int32_t pinId, std::u16string_view text, int32_t position)
{
    // The size is in bytes with no terminator: a two-character text is 4 bytes, so it travels
    // inline.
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
    std::fill_n(input(pinId), blockSizeValue, value);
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
    // Any negative count means a full block.
    if (sampleFrames < 0)
        sampleFrames = blockSizeValue;
    if (sampleFrames > blockSizeValue)
        throw std::invalid_argument("block longer than the block size");

    std::vector<PendingEvent> pending;
    // The queue is taken before the block runs, so events sent while it runs wait for the next
    // block.
    pending.swap(pending_);
    if (!started_)
    {
        module_->startProcessing();
        pending.insert(pending.begin(), PendingEvent{0, vexa::MP_EVENT_START, -1, {}});
        started_ = true;
    }
    // A stable sort keeps equal positions in the order they were sent, so the start event inserted
    // at the front stays ahead of every other position-0 event.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const PendingEvent& a, const PendingEvent& b) { return a.position < b.position; });

    const bool woken = !pending.empty();
    // A sleeping module is skipped unless something was queued; sample time still advances, so
    // later stamps stay aligned.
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
        // Values over 4 bytes point into pending, which lives until processBlock returns; shorter
        // ones are copied inline, and an empty value leaves the zeroed fields.
        if (pending[i].bytes.size() > 4)
            e.extraData = pending[i].bytes.data();
        else if (!pending[i].bytes.empty())
            std::memcpy(e.inlineValue, pending[i].bytes.data(), pending[i].bytes.size());
        e.next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    }

    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | kFlushDenormals);
    module_->processBlock(sampleFrames, events.empty() ? nullptr : events.data());
    // Restoring the saved register confines denormal flushing to the module's block, outside the
    // test's own arithmetic.
    _mm_setcsr(savedCsr);

    // Advanced after the call, so values emitted during the block are stamped with this block's
    // start plus their position.
    sampleTime_ += sampleFrames;
    return true;
}
