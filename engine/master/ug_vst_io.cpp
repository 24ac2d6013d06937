#include "engine/master/ug_vst_io.h"
#include "engine/master/engine_module_types.h"
#include "engine/master/host_slices.h"

#include "engine/core/module_flags.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
// A new plug made from the module's auto-duplicate "Audio" pin.
UPlug* addPlugFromPin(ug_base& module, const char16_t* pinName)
{
    PinDescriptionList pins;
    module.DescribePins(pins);
    for (const auto& pin : pins)
    {
        if (pin->Name() == pinName)
        {
            auto* plug = new UPlug(&module, *pin);
            module.AddPlug(plug);
            plug->CreateStorage();
            return plug;
        }
    }
    return nullptr;
}
} // namespace

// ---- "VST Input"

void ug_vst_in::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"MIDI Out", DIR_OUT, DT_MIDI, u"0", u"", 0, u"", nullptr);
    AddPinDescription(pins, nullptr, u"Audio", DIR_OUT, DT_VOLTS, u"", u"", PF_AUTO_DUPLICATE, u"", nullptr);
}

UPlug* ug_vst_in::AddAudioPlug()
{
    return addPlugFromPin(*this, u"Audio");
}

int32_t ug_vst_in::Start()
{
    ug_base::Start();
    hostInputs_.assign(plugs.size() > 1 ? plugs.size() - 1 : 0, nullptr);
    // Readers let go of the old views before they go.
    for (size_t i = 1; i < plugs.size(); ++i)
        plugs[i]->LendBlock(nullptr);
    hostViews_.clear();
    views_.clear();
    inputsShown_ = false;
    shownBeforeBlock_ = false;
    hostViews_.reserve(hostInputs_.size());
    overlap_.Reserve(hostInputs_.size(), patchOutputs_);
    // The views and their readers side by side, in channel order.
    size_t room = 0;
    for (size_t i = 0; i < hostInputs_.size(); ++i)
        room += LentView::RoomFor(plugs[i + 1]->connections.size() + host_slices::kOnwardViewReaders);
    viewReaders_.assign(room, {});
    room = 0;
    for (size_t i = 0; i < hostInputs_.size(); ++i)
    {
        UPlug* plug = plugs[i + 1];
        const size_t capacity = plug->connections.size() + host_slices::kOnwardViewReaders;
        LentView& view =
            views_.emplace_back(plug->SampleBlock()->Count(), viewReaders_.data() + room, capacity);
        room += LentView::RoomFor(capacity);
        hostViews_.push_back({&view, plug->SampleBlock()->samples, plug->ReadersFollowLentBlocks(), false});
    }
    for (size_t i = 1; i < plugs.size(); ++i)
        plugs[i]->SendStreamState(clock, stream_state::kStreaming);
    processRoutine =
        plugs.size() > 1 ? static_cast<ProcessRoutine>(&ug_vst_in::CopyInputs) : &ug_base::SleepWhenIdle;
    return 0;
}

void ug_vst_in::SetInputPointers(const float* const* hostInputs, int32_t count, int32_t keptValue)
{
    keptValue_ = keptValue;
    shownBeforeBlock_ = inputsShown_;
    inputsShown_ = false;
    if (count <= 0 || !hostInputs)
    {
        std::fill(hostInputs_.begin(), hostInputs_.end(), nullptr);
        return;
    }
    const size_t given = std::min(hostInputs_.size(), static_cast<size_t>(count));
    std::copy(hostInputs, hostInputs + given, hostInputs_.begin());
    std::fill(hostInputs_.begin() + static_cast<ptrdiff_t>(given), hostInputs_.end(), hostInputs[0]);
}

void ug_vst_in::SetHostOutputs(float* const* hostOutputs, int32_t count, int32_t frames, int32_t stride)
{
    hostFramesLeft_ = frames;
    hostFramesRead_ = 0;
    copiesRestOfBlock_ = false;
    hostInPlace_ = overlap_.Overlaps(hostInputs_.data(), static_cast<int32_t>(hostInputs_.size()),
                                     inputStride_, hostOutputs, count, stride, frames);
    // The views still show the last slice's place only where the host gives the channels it gave.
    inputsShown_ = shownBeforeBlock_ && overlap_.SameChannelsAsLast();
}

void ug_vst_in::CopyInputs(int32_t blockPosition, int32_t sampleCount)
{
    const int32_t read = hostFramesRead_;
    hostFramesRead_ += sampleCount;
    hostFramesLeft_ -= sampleCount;
    // Readers read whole groups of four from their sub-blocks' starts: a slice whose groups stay
    // inside the host's channel only moves the view of a channel lent before (an event that splits
    // a reader's slice near the block's end makes the master call CopyRestOfBlock first). The
    // channels' pointers stay at the host block's start: the loop stores nothing but what the
    // readers need.
    const bool mayShow = inputStride_ == 1 && !hostInPlace_ &&
                         host_slices::GroupsWritable(sampleCount, hostFramesLeft_) && !copiesRestOfBlock_;
    const uintptr_t offset = host_slices::BlockPositionOffset(read, blockPosition);
    // Last channel first: the modules that read the channels mostly run in channel order (modules of
    // equal rank keep the document's order), so the first channels' samples are the ones touched
    // last as they begin.
    if (!mayShow)
    {
        inputsShown_ = false;
        for (size_t i = hostInputs_.size(); i-- > 0;)
            ReadHostChannel(i, read, blockPosition, sampleCount);
        return;
    }
    // Every channel's view already shows this place (the host's channels as in the slice before,
    // at the same offset, as when host blocks are as long as the internal block): nothing moves.
    if (inputsShown_ && offset == shownOffset_)
        return;
    // The views moved in a loop that calls nothing, the other channels read after it.
    const float* const* inputs = hostInputs_.data();
    const HostView* views = hostViews_.data();
    const auto shows = [&](size_t i)
    { return inputs[i] && views[i].lending && !views[i].view->Overflowed(); };
    bool allShown = true;
    for (size_t i = hostInputs_.size(); i-- > 0;)
    {
        if (shows(i))
            views[i].view->Show(host_slices::AtOffset(inputs[i], offset));
        else
            allShown = false;
    }
    inputsShown_ = allShown;
    shownOffset_ = offset;
    for (size_t i = hostInputs_.size(); !allShown && i-- > 0;)
    {
        if (!shows(i))
            ReadHostChannel(i, read, blockPosition, sampleCount);
    }
}

void ug_vst_in::ReadHostChannel(size_t channel, int32_t read, int32_t blockPosition, int32_t sampleCount)
{
    const int32_t stride = inputStride_;
    const float* from =
        hostInputs_[channel] ? hostInputs_[channel] + static_cast<ptrdiff_t>(read) * stride : nullptr;
    HostView& host = hostViews_[channel];
    // A view that has more readers than it keeps is taken back, and the channel copied from then on.
    if (from && stride == 1 && !hostInPlace_ && host.readersFollow && !host.view->Overflowed())
    {
        // A slice whose groups could reach past the host's channel is copied into the channel's
        // own block, which the view then shows, so that the readers keep the view for the whole
        // host block.
        float* position = host.own;
        if (host_slices::GroupsWritable(sampleCount, hostFramesLeft_) && !copiesRestOfBlock_)
            position = host_slices::AtOffset(from, host_slices::BlockPositionOffset(0, blockPosition));
        else
            std::memcpy(host.own + blockPosition, from, static_cast<size_t>(sampleCount) * sizeof(float));
        if (host.lending)
        {
            host.view->Show(position);
            return;
        }
        host.view->samples = position;
        host.lending = true;
        plugs[channel + 1]->LendBlock(host.view);
        return;
    }
    if (host.lending)
    {
        host.lending = false;
        plugs[channel + 1]->LendBlock(nullptr);
    }
    float* to = host.own + blockPosition;
    if (!from)
    {
        std::fill(to, to + sampleCount, 0.0f);
        return;
    }
    if (stride == 1)
    {
        std::memcpy(to, from, static_cast<size_t>(sampleCount) * sizeof(float));
        return;
    }
    // 32-bit patterns, so that no value is changed on the way.
    for (int32_t s = 0; s < sampleCount; ++s)
        std::memcpy(&to[s], from + static_cast<ptrdiff_t>(s) * stride, sizeof(float));
}

void ug_vst_in::CopyRestOfBlock(bool sliceRead, int32_t blockPosition, int32_t sampleCount)
{
    copiesRestOfBlock_ = true;
    inputsShown_ = false;
    if (!sliceRead)
        return;
    const int32_t read = hostFramesRead_ - sampleCount;
    for (size_t i = 0; i < hostViews_.size(); ++i)
    {
        const HostView& host = hostViews_[i];
        if (!host.lending || host.view->samples == host.own)
            continue;
        std::memcpy(host.own + blockPosition, hostInputs_[i] + read,
                    static_cast<size_t>(sampleCount) * sizeof(float));
        host.view->Show(host.own);
    }
}

// ---- "VST Output"

ug_vst_out::ug_vst_out()
{
    flags |= module_flags::kPolyphonicAggregator | module_flags::kFollowsLentBlocks;
}

void ug_vst_out::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, &midiIn, u"MIDI In", DIR_IN, DT_MIDI, u"0", u"", 0, u"", nullptr);
    AddPinDescription(pins, nullptr, u"Audio", DIR_IN, DT_VOLTS, u"", u"",
                      PF_AUTO_DUPLICATE | PF_NO_PLUG | PF_LINEAR_INPUT, u"", nullptr);
}

UPlug* ug_vst_out::AddAudioPlug()
{
    return addPlugFromPin(*this, u"Audio");
}

int32_t ug_vst_out::Start()
{
    const size_t audioPlugs = plugs.size() > 1 ? plugs.size() - 1 : 0;
    patchSamples_.assign(audioPlugs, nullptr);
    // Set before the base start, which hands each plug's buffer to its member, and before any view is
    // lent (a view keeps its readers' members).
    for (size_t i = 0; i < audioPlugs; ++i)
        plugs[i + 1]->memberAddress = &patchSamples_[i];
    ug_base::Start();
    hostOutputs_.assign(audioPlugs, nullptr);
    processRoutine = static_cast<ProcessRoutine>(&ug_vst_out::CopyOutputs);
    return 0;
}

void ug_vst_out::DispatchEvent(const TimedEvent* event)
{
    if (event->kind == event_kind::kMidi)
    {
        ring_.Write(event->timestamp, event->Data(), event->size);
        return;
    }
    ug_midi_device::DispatchEvent(event);
}

void ug_vst_out::SetOutputPointers(float* const* hostOutputs, int32_t count, int32_t frames)
{
    hostFrames_ = frames;
    hostFramesRead_ = 0;
    const size_t given =
        hostOutputs && count > 0 ? std::min(hostOutputs_.size(), static_cast<size_t>(count)) : 0;
    const bool same =
        given == hostOutputsGiven_ &&
        (given == 0 || std::memcmp(hostOutputs, hostOutputs_.data(), given * sizeof(float*)) == 0);
    hostOutputsGiven_ = given;
    std::copy(hostOutputs, hostOutputs + given, hostOutputs_.begin());
    std::fill(hostOutputs_.begin() + static_cast<ptrdiff_t>(given), hostOutputs_.end(), nullptr);
    outputViews_.StartBlock(same);
}

void ug_vst_out::PrepareOutputViews()
{
    outputViews_.Prepare(std::vector<UPlug*>(plugs.begin() + (plugs.empty() ? 0 : 1), plugs.end()),
                         patchSamples_.data(), hostOutputs_.data(), *this);
}

void ug_vst_out::ShowOutputViews(int32_t blockPosition, int32_t sampleCount)
{
    const int32_t read = hostFramesRead_;
    hostFramesRead_ += sampleCount;
    hostAtBlockStart_ = read - blockPosition;
    const bool hostApart =
        writesInPlace_ && outputStride_ == 1 && inputModule_ && inputModule_->HostOutputsApart();
    outputViews_.PlaceSlice(read, blockPosition, sampleCount, hostFrames_ - hostFramesRead_, hostApart);
}

void ug_vst_out::CopyOutputs(int32_t blockPosition, int32_t sampleCount)
{
    const int32_t stride = outputStride_;
    // An event may split the slice: each part goes where its block position puts it.
    const ptrdiff_t read = static_cast<ptrdiff_t>(hostAtBlockStart_ + blockPosition) * stride;
    float* const* outputs = hostOutputs_.data();
    float* const* patch = patchSamples_.data();
    // Last channel first: the modules that wrote the channels mostly ran in channel order, so the
    // last channels' samples are the ones still in the cache.
    if (stride == 1)
    {
        // A channel written in place is where the copy would put it: its samples at block position
        // `blockPosition` lie where the host's channel takes this part. Every channel is asked at
        // once first, two addresses to a vector (a null channel compares equal only where there is
        // nothing to copy: a discarded channel that reads nothing either).
        const uintptr_t positionBytes = static_cast<uintptr_t>(blockPosition) * sizeof(float);
        const uintptr_t readBytes = static_cast<uintptr_t>(read) * sizeof(float);
        const bool apart =
            host_slices::AnyApart(outputs, readBytes, patch, positionBytes, hostOutputs_.size());
        outputViews_.NoteCopy(apart);
        if (!apart)
            return;
        for (size_t i = hostOutputs_.size(); i-- > 0;)
        {
            if (!outputs[i] || reinterpret_cast<uintptr_t>(outputs[i]) + readBytes ==
                                   reinterpret_cast<uintptr_t>(patch[i]) + positionBytes)
                continue;
            float* to = outputs[i] + read;
            if (patch[i])
                std::memcpy(to, patch[i] + blockPosition, static_cast<size_t>(sampleCount) * sizeof(float));
            else
                std::fill_n(to, sampleCount, 0.0f);
        }
        return;
    }
    for (size_t i = hostOutputs_.size(); i-- > 0;)
    {
        if (!outputs[i])
            continue;
        float* to = outputs[i] + read;
        const float* samples = patch[i];
        if (!samples)
        {
            for (int32_t s = 0; s < sampleCount; ++s)
                to[static_cast<ptrdiff_t>(s) * stride] = 0.0f;
            continue;
        }
        // 32-bit patterns, so that no value is changed on the way.
        const float* from = samples + blockPosition;
        for (int32_t s = 0; s < sampleCount; ++s)
            std::memcpy(to + static_cast<ptrdiff_t>(s) * stride, &from[s], sizeof(float));
    }
}

ug_base* CreateVstInput()
{
    return new ug_vst_in();
}

ug_base* CreateVstOutput()
{
    return new ug_vst_out();
}
