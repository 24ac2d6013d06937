// The audio side: the processor's buses laid out as the effect's channels, resume and suspend, and
// processReplacing.

#include "plugin/vst2/vst2_wrapper.h"

#include "engine/util/sample_rate_range.h"
#include "engine/util/utf8.h"
#include "plugin/vst2/vst2_wrapper_internal.h"
#include "vst/text.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

using namespace vst3;
using vst2::VstIntPtr;
using vst2_wrapper_internal::copyUtf8;

namespace
{
// How often a save looks whether the audio thread has taken the edits or left the processor.
constexpr auto kEditPoll = std::chrono::microseconds(100);
// A host that gave no block for this long (at least) does not process just now. Well past the
// delays a busy system puts between the blocks of a host that plays: a save that took a late
// block for the end of processing would take the processor from it.
constexpr auto kShortestIdleWait = std::chrono::milliseconds(100);
constexpr double kIdleBlocks = 3.0;

int64_t steadyTicks()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

void silence(float** outputs, int32_t count, int32_t frames)
{
    if (!outputs || frames <= 0)
    {
        return;
    }
    for (int32_t c = 0; c < count; ++c)
    {
        if (outputs[c])
        {
            std::fill_n(outputs[c], frames, 0.0f);
        }
    }
}
} // namespace

void Vst2Wrapper::setupBuses()
{
    auto read = [this](BusDirection direction, std::vector<Bus>& buses)
    {
        buses.clear();
        int32_t total = 0;
        const int32 count = component_->getBusCount(kAudio, direction);
        for (int32 i = 0; i < count; ++i)
        {
            BusInfo info{};
            if (component_->getBusInfo(kAudio, direction, i, info) != kResultOk)
            {
                info = BusInfo{};
            }
            // Every bus is offered to the host, auxiliary ones too: the effect's channels are all
            // of the processor's channels, in bus order.
            component_->activateBus(kAudio, direction, i, 1);
            buses.push_back({std::max<int32>(0, info.channelCount)});
            total += buses.back().channels;
        }
        return total;
    };
    effect_.numInputs = read(kInput, inputBuses_);
    effect_.numOutputs = read(kOutput, outputBuses_);
    hasEventInput_ = component_->getBusCount(kEvent, kInput) > 0;
    if (hasEventInput_)
    {
        component_->activateBus(kEvent, kInput, 0, 1);
    }
}

VstIntPtr Vst2Wrapper::pinProperties(BusDirection direction, int32_t index, vst2::VstPinProperties* pin)
{
    if (!pin || index < 0)
    {
        return 0;
    }
    const std::vector<Bus>& buses = direction == kInput ? inputBuses_ : outputBuses_;
    int32_t first = 0;
    for (std::size_t b = 0; b < buses.size(); ++b)
    {
        if (index < first + buses[b].channels)
        {
            BusInfo info{};
            component_->getBusInfo(kAudio, direction, static_cast<int32>(b), info);
            std::u16string label(textView(info.name));
            if (buses[b].channels > 1)
            {
                label += u" " + decodeUtf8(std::to_string(index - first + 1));
            }
            *pin = vst2::VstPinProperties{};
            copyUtf8(pin->label, sizeof(pin->label), label);
            copyUtf8(pin->shortLabel, sizeof(pin->shortLabel), label);
            pin->flags = vst2::kVstPinIsActive | (buses[b].channels == 2 ? vst2::kVstPinIsStereo : 0);
            pin->arrangementType = buses[b].channels == 2 ? 1 : 0;
            return 1;
        }
        first += buses[b].channels;
    }
    return 0;
}

ProcessSetup Vst2Wrapper::currentProcessSetup()
{
    ProcessSetup setup{};
    setup.processMode = callHost(vst2::audioMasterGetCurrentProcessLevel) == 4 ? kOffline : kRealtime;
    setup.symbolicSampleSize = kSample32;
    setup.maxSamplesPerBlock = std::max<int32_t>(1, blockSize_);
    setup.sampleRate = sampleRate_;
    return setup;
}

bool Vst2Wrapper::takeProcessor(ProcessorUser user)
{
    int32_t free = kProcessorFree;
    return processorUser_.compare_exchange_strong(free, user, std::memory_order_acquire);
}

void Vst2Wrapper::leaveProcessor()
{
    processorUser_.store(kProcessorFree, std::memory_order_release);
}

std::chrono::steady_clock::duration Vst2Wrapper::idleWait() const
{
    const auto blocks =
        std::chrono::duration<double>(kIdleBlocks * std::max<int32_t>(1, blockSize_) / sampleRate_);
    return std::max(std::chrono::duration_cast<std::chrono::steady_clock::duration>(kShortestIdleWait),
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(blocks));
}

void Vst2Wrapper::deliverEditsToProcessor()
{
    using Clock = std::chrono::steady_clock;
    const uint64_t queued = processorTransfer_.claimed();
    const auto taken = [this](uint64_t claimed) { return processorTransfer_.taken() >= claimed; };
    if (taken(queued))
    {
        return;
    }
    if (active_)
    {
        // While the host plays, its next block takes the edits: wait for it however late it comes,
        // and never take the processor from a block. Only when no block has started or run for the
        // idle wait (a muted or frozen track, a host that stopped) does this thread hand them over.
        const auto wait = idleWait();
        while (!taken(queued))
        {
            const bool blockRuns = processorUser_.load(std::memory_order_acquire) == kAudioBlock;
            const Clock::time_point lastBlock{
                Clock::duration(lastAudioCall_.load(std::memory_order_acquire))};
            if (!blockRuns && Clock::now() - lastBlock >= wait)
            {
                break;
            }
            std::this_thread::sleep_for(kEditPoll);
        }
        if (taken(queued))
        {
            return;
        }
    }
    // No block runs: this thread hands the edits over itself, in a process call without samples.
    while (!takeProcessor(kHostDelivery))
    {
        if (taken(queued))
        {
            return;
        }
        std::this_thread::sleep_for(kEditPoll);
    }
    const bool wasActive = active_;
    ProcessSetup setup = currentProcessSetup();
    if (!wasActive)
    {
        // Activating builds the engine the first time.
        processor_->setupProcessing(setup);
        component_->setActive(1);
    }
    processorTransfer_.transferChangesTo(*inputChanges_.get());
    ProcessData data{};
    data.processMode = wasActive ? processMode_ : setup.processMode;
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = inputChanges_.get();
    data.outputParameterChanges = outputChanges_.get();
    processor_->process(data);
    inputChanges_->clear();
    outputChanges_->clear();
    if (!wasActive)
    {
        component_->setActive(0);
    }
    leaveProcessor();
}

void Vst2Wrapper::resume()
{
    if (active_)
    {
        return;
    }
    ProcessSetup setup = currentProcessSetup();
    processMode_ = setup.processMode;
    processor_->setupProcessing(setup);
    processBlockSize_ = setup.maxSamplesPerBlock;

    auto layout = [](const std::vector<Bus>& buses, std::vector<AudioBusBuffers>& buffers,
                     std::vector<float*>& channels)
    {
        int32_t total = 0;
        for (const Bus& bus : buses)
        {
            total += bus.channels;
        }
        channels.assign(static_cast<std::size_t>(total), nullptr);
        buffers.assign(buses.size(), AudioBusBuffers{});
        int32_t first = 0;
        for (std::size_t i = 0; i < buses.size(); ++i)
        {
            buffers[i].numChannels = buses[i].channels;
            buffers[i].channelBuffers32 = channels.data() + first;
            first += buses[i].channels;
        }
    };
    layout(inputBuses_, inputBuffers_, inputChannels_);
    layout(outputBuses_, outputBuffers_, outputChannels_);

    component_->setActive(1);
    processor_->setProcessing(1);
    effect_.initialDelay = static_cast<int32_t>(processor_->getLatencySamples());
    // The host's blocks follow: a save waits the idle wait for the first of them.
    lastAudioCall_.store(steadyTicks(), std::memory_order_release);
    active_ = true;
}

void Vst2Wrapper::setSampleRate(double rate)
{
    if (!isRunnableSampleRate(rate))
    {
        return;
    }
    if (!active_)
    {
        sampleRate_ = rate;
        return;
    }
    if (rate == sampleRate_)
    {
        return;
    }
    // A block that runs ends within its own time; those that come while the processor is held are
    // silent.
    while (!takeProcessor(kNewSetup))
    {
        std::this_thread::sleep_for(kEditPoll);
    }
    const double before = sampleRate_;
    processor_->setProcessing(0);
    component_->setActive(0);
    sampleRate_ = rate;
    ProcessSetup setup = currentProcessSetup();
    if (processor_->setupProcessing(setup) != kResultOk)
    {
        // The processor keeps the setup it had; so does the wrapper.
        sampleRate_ = before;
    }
    else
    {
        processMode_ = setup.processMode;
        processBlockSize_ = setup.maxSamplesPerBlock;
    }
    // Activation builds the engine at the new setup from the values and program the old one held.
    component_->setActive(1);
    processor_->setProcessing(1);
    const auto latency = static_cast<int32_t>(processor_->getLatencySamples());
    leaveProcessor();
    if (latency != effect_.initialDelay)
    {
        effect_.initialDelay = latency;
        callHost(vst2::audioMasterIOChanged);
    }
}

void Vst2Wrapper::suspend()
{
    if (!active_)
    {
        return;
    }
    processor_->setProcessing(0);
    component_->setActive(0);
    active_ = false;
}

void Vst2Wrapper::processReplacing(float** inputs, float** outputs, int32_t sampleFrames)
{
    // A save hands its edits over itself only when no block came for a while (see
    // deliverEditsToProcessor).
    lastAudioCall_.store(steadyTicks(), std::memory_order_release);
    processBlock(inputs, outputs, sampleFrames);
    lastAudioCall_.store(steadyTicks(), std::memory_order_release);
}

void Vst2Wrapper::processBlock(float** inputs, float** outputs, int32_t sampleFrames)
{
    if (!takeProcessor(kAudioBlock))
    {
        // A save hands the edits over without samples just now, which it does only after no block
        // came for the idle wait, or the engine is built again at a new sample rate: this block is
        // silent, and the host's events for it go with it.
        silence(outputs, effect_.numOutputs, sampleFrames);
        inputEvents_->clear();
        return;
    }
    if (!active_ || sampleFrames <= 0 || !outputs)
    {
        silence(outputs, effect_.numOutputs, sampleFrames);
        inputChanges_->clear();
        inputEvents_->clear();
        leaveProcessor();
        return;
    }
    // The processor takes the host's changes when it reads them, once it has begun the block: a
    // state read posted before then is done at this block's end with them.
    blockChanges_->arm();
    updateProcessContext();

    // A host that gives more than the block size it announced gets it in pieces; the block's
    // events and parameter changes go with the first piece.
    for (int32_t done = 0; done < sampleFrames;)
    {
        const int32_t n = std::min(sampleFrames - done, processBlockSize_);
        for (std::size_t c = 0; c < inputChannels_.size(); ++c)
        {
            inputChannels_[c] = inputs && inputs[c] ? inputs[c] + done : nullptr;
        }
        for (std::size_t c = 0; c < outputChannels_.size(); ++c)
        {
            outputChannels_[c] = outputs[c] ? outputs[c] + done : nullptr;
        }
        ProcessData data{};
        data.processMode = processMode_;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numInputs = static_cast<int32>(inputBuffers_.size());
        data.numOutputs = static_cast<int32>(outputBuffers_.size());
        data.inputs = inputBuffers_.data();
        data.outputs = outputBuffers_.data();
        data.inputParameterChanges = blockChanges_.get();
        data.outputParameterChanges = outputChanges_.get();
        data.inputEvents = hasEventInput_ ? inputEvents_.get() : nullptr;
        data.processContext = &processContext_;
        if (processor_->process(data) != kResultOk)
        {
            for (std::size_t c = 0; c < outputChannels_.size(); ++c)
            {
                if (outputChannels_[c])
                {
                    std::fill_n(outputChannels_[c], n, 0.0f);
                }
            }
        }
        blockChanges_->clear();
        inputEvents_->clear();
        processContext_.projectTimeSamples += n;
        done += n;
    }

    // The processor's output changes reach the controller on the next tick.
    for (int32 i = 0; i < outputChanges_->getParameterCount(); ++i)
    {
        IParamValueQueue* queue = outputChanges_->getParameterData(i);
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue && queue->getPointCount() > 0 &&
            queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
        {
            outputTransfer_.addChange(queue->getParameterId(), value);
        }
    }
    outputChanges_->clear();
    leaveProcessor();
}
