/*
 * Implements the processor side as the host sees it: four bus lists (audio and event, input and
 * output) that subclasses fill through the add calls and that the host reads, activates and
 * rearranges by media type, direction and index. Every bus call reaches its list through busList,
 * which yields null for an unknown type or direction, so each lookup checks for null and for the
 * index range before touching an element. setupProcessing keeps the last accepted setup for
 * processSetup. terminate empties all four lists before ComponentBase drops the host context and
 * peer, so a subclass that adds buses in initialize gets a fresh set each time.
 */
#include "vst/audio_effect.h"

#include "vst/text.h"

#include <cmath>
#include <utility>

namespace vst3
{

tresult AudioEffect::queryInterface(const TUID iid, void** obj)
{
    // Interfaces not matched here, such as IConnectionPoint, go on to ComponentBase, which nulls
    // obj when nothing matches.
    if (findInterface<IComponent, Face<IPluginBase, IComponent>, IAudioProcessor>(this, iid, obj))
    {
        return kResultOk;
    }
    return ComponentBase::queryInterface(iid, obj);
}

tresult AudioEffect::initialize(FUnknown* context)
{
    return ComponentBase::initialize(context);
}

tresult AudioEffect::terminate()
{
    // The lists are cleared before the base terminate, so no bus survives into a later initialize.
    audioInputs_.clear();
    audioOutputs_.clear();
    eventInputs_.clear();
    eventOutputs_.clear();
    return ComponentBase::terminate();
}

tresult AudioEffect::getControllerClassId(TUID classId)
{
    if (!hasControllerClass_)
    {
        return kResultFalse;
    }
    copyUid(classId, controllerClass_);
    return kResultOk;
}

tresult AudioEffect::setIoMode(IoMode)
{
    return kNotImplemented;
}

int32 AudioEffect::getBusCount(MediaType type, BusDirection dir)
{
    const auto* list = busList(type, dir);
    // An unknown type or direction counts as zero buses rather than as an error.
    return list ? static_cast<int32>(list->size()) : 0;
}

tresult AudioEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
    const auto* list = busList(type, dir);
    // The index is compared as int32, so negative indices and indices past the end both give
    // kInvalidArgument; with two buses, 1 passes and 2 fails.
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
    {
        return kInvalidArgument;
    }
    const Bus& bus = (*list)[index];
    info.mediaType = type;
    info.direction = dir;
    // Audio buses derive the count from their arrangement; event buses report the stored count, 16
    // unless addEventInput was given another.
    info.channelCount = type == kAudio ? SpeakerArr::getChannelCount(bus.arrangement) : bus.channelCount;
    copyText(info.name, bus.name);
    info.busType = bus.busType;
    info.flags = bus.flags;
    return kResultOk;
}

tresult AudioEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&)
{
    return kNotImplemented;
}

tresult AudioEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    auto* list = busList(type, dir);
    // This is the same null and range check as in getBusInfo, done before the write so a bad index
    // never reaches the vector; after it, any nonzero state marks the bus active.
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
    {
        return kInvalidArgument;
    }
    (*list)[index].active = state != 0;
    return kResultOk;
}

tresult AudioEffect::setActive(TBool)
{
    return kResultOk;
}

tresult AudioEffect::setState(IBStream*)
{
    return kNotImplemented;
}

tresult AudioEffect::getState(IBStream*)
{
    return kNotImplemented;
}

tresult AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts)
{
    // Negative counts are a caller error, while too many counts are only refused.
    if (numIns < 0 || numOuts < 0)
    {
        return kInvalidArgument;
    }
    // Checked before any write, so a refused call changes no arrangement. Fewer than the bus count
    // updates only the leading buses: numIns 1 with two inputs changes input 0 only. Each array
    // must hold as many entries as its count.
    if (numIns > static_cast<int32>(audioInputs_.size()) ||
        numOuts > static_cast<int32>(audioOutputs_.size()))
    {
        return kResultFalse;
    }
    for (int32 i = 0; i < numIns; ++i)
    {
        audioInputs_[i].arrangement = inputs[i];
    }
    for (int32 i = 0; i < numOuts; ++i)
    {
        audioOutputs_[i].arrangement = outputs[i];
    }
    return kResultOk;
}

tresult AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    // Only audio buses have arrangements, so the lookup is fixed to kAudio.
    const auto* list = busList(kAudio, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
    {
        return kInvalidArgument;
    }
    arr = (*list)[index].arrangement;
    return kResultOk;
}

tresult AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 AudioEffect::getLatencySamples()
{
    return 0;
}

tresult AudioEffect::setupProcessing(ProcessSetup& setup)
{
    // No rate, or one that is not finite, gives no audio: the previous setup stays.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue || !(setup.sampleRate > 0.0) ||
        !std::isfinite(setup.sampleRate))
    {
        return kResultFalse;
    }
    // Reached only with 32-bit samples and a rate such as 48000.0; the whole setup, its other
    // fields included, replaces the stored one.
    processSetup_ = setup;
    return kResultOk;
}

tresult AudioEffect::setProcessing(TBool)
{
    return kNotImplemented;
}

uint32 AudioEffect::getTailSamples()
{
    return kNoTail;
}

void AudioEffect::setControllerClass(const char8* classId)
{
    // This records that an id exists, so getControllerClassId starts answering kResultOk. classId
    // must point at a full id.
    copyUid(controllerClass_.bytes, classId);
    hasControllerClass_ = true;
}

void AudioEffect::addAudioInput(std::u16string name, SpeakerArrangement arr, BusType type, uint32 flags)
{
    // Fields follow Bus order: name, type, flags, inactive, arrangement, and channel count 0.
    // active stays false until the host calls activateBus.
    audioInputs_.push_back({std::move(name), type, flags, false, arr, 0});
}

void AudioEffect::addAudioOutput(std::u16string name, SpeakerArrangement arr, BusType type, uint32 flags)
{
    audioOutputs_.push_back({std::move(name), type, flags, false, arr, 0});
}

void AudioEffect::addEventInput(std::u16string name, int32 channels, BusType type, uint32 flags)
{
    // Event buses keep an empty arrangement and store their channel count instead.
    eventInputs_.push_back({std::move(name), type, flags, false, SpeakerArr::kEmpty, channels});
}

void AudioEffect::addEventOutput(std::u16string name, int32 channels, BusType type, uint32 flags)
{
    eventOutputs_.push_back({std::move(name), type, flags, false, SpeakerArr::kEmpty, channels});
}

std::vector<Bus>* AudioEffect::busList(MediaType type, BusDirection dir)
{
    if (type == kAudio)
    {
        // A direction other than kInput or kOutput also yields null. Each caller treats null as no
        // buses or as kInvalidArgument.
        return dir == kInput ? &audioInputs_ : dir == kOutput ? &audioOutputs_ : nullptr;
    }
    if (type == kEvent)
    {
        return dir == kInput ? &eventInputs_ : dir == kOutput ? &eventOutputs_ : nullptr;
    }
    // Any other media type, kNumMediaTypes included, has no list.
    return nullptr;
}

} // namespace vst3
