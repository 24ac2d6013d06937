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
    const auto audioPlugs = static_cast<int32_t>(hostInputs_.size());
    for (int32_t i = 0; i < audioPlugs; ++i)
    {
        if (count <= 0 || !hostInputs)
            hostInputs_[static_cast<size_t>(i)] = nullptr;
        else
            hostInputs_[static_cast<size_t>(i)] = hostInputs[i < count ? i : 0];
    }
}

void ug_vst_in::SetHostOutputs(float* const* hostOutputs, int32_t count, int32_t frames, int32_t stride)
{
    hostFramesLeft_ = frames;
    hostFramesRead_ = 0;
    hostInPlace_ = overlap_.Overlaps(hostInputs_.data(), static_cast<int32_t>(hostInputs_.size()),
                                     inputStride_, hostOutputs, count, stride, frames);
}

void ug_vst_in::ShowHostChannel(size_t channel, float* position)
{
    HostView& host = hostViews_[channel];
    if (host.lending)
    {
        host.view->Show(position);
        return;
    }
    host.view->samples = position;
    host.lending = true;
    plugs[channel + 1]->LendBlock(host.view);
}

void ug_vst_in::TakeBackHostChannel(size_t channel)
{
    if (!hostViews_[channel].lending)
        return;
    hostViews_[channel].lending = false;
    plugs[channel + 1]->LendBlock(nullptr);
}

void ug_vst_in::CopyInputs(int32_t blockPosition, int32_t sampleCount)
{
    const int32_t stride = inputStride_;
    const bool mayLend = stride == 1 && !hostInPlace_;
    // Readers read whole groups of four from wherever their own sub-blocks start (an event may split
    // the slice at any sample), so a reader's last group may reach three samples past the slice
    // (host_slices). A slice whose groups could reach past readable host memory is copied into
    // the channel's own block, which the view then shows, so that the readers keep the view for the
    // whole host block.
    hostFramesLeft_ -= sampleCount;
    // The channels' pointers stay at the host block's start: the loop stores nothing but what the
    // readers need.
    const ptrdiff_t read = static_cast<ptrdiff_t>(hostFramesRead_) * stride;
    hostFramesRead_ += sampleCount;
    // Last channel first: the modules that read the channels mostly run in channel order (modules of
    // equal rank keep the document's order), so the first channels' samples are the ones touched
    // last as they begin.
    for (size_t i = hostInputs_.size(); i-- > 0;)
    {
        const float* from = hostInputs_[i] ? hostInputs_[i] + read : nullptr;
        // A view that has more readers than it keeps is taken back, and the channel copied from
        // then on.
        if (from && mayLend && hostViews_[i].readersFollow && !hostViews_[i].view->Overflowed())
        {
            if (host_slices::GroupsReadable(from, sampleCount, hostFramesLeft_))
            {
                // Readers index the view by block position.
                ShowHostChannel(i, host_slices::AtBlockPosition(const_cast<float*>(from), blockPosition));
            }
            else
            {
                float* own = hostViews_[i].own;
                std::memcpy(own + blockPosition, from, static_cast<size_t>(sampleCount) * sizeof(float));
                ShowHostChannel(i, own);
            }
            continue;
        }
        TakeBackHostChannel(i);
        float* to = hostViews_[i].own + blockPosition;
        if (!from)
        {
            std::fill(to, to + sampleCount, 0.0f);
            continue;
        }
        if (stride == 1)
        {
            std::memcpy(to, from, static_cast<size_t>(sampleCount) * sizeof(float));
        }
        else
        {
            // 32-bit patterns, so that no value is changed on the way.
            for (int32_t s = 0; s < sampleCount; ++s)
                std::memcpy(&to[s], from + static_cast<ptrdiff_t>(s) * stride, sizeof(float));
        }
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
    hostFramesLeft_ = frames;
    const auto audioPlugs = static_cast<int32_t>(hostOutputs_.size());
    for (int32_t i = 0; i < audioPlugs; ++i)
        hostOutputs_[static_cast<size_t>(i)] = hostOutputs && i < count ? hostOutputs[i] : nullptr;
}

void ug_vst_out::PrepareOutputViews()
{
    outputViews_.Prepare(std::vector<UPlug*>(plugs.begin() + (plugs.empty() ? 0 : 1), plugs.end()),
                         patchSamples_.data(), *this);
}

void ug_vst_out::ShowOutputViews(int32_t blockPosition, int32_t sampleCount)
{
    hostFramesLeft_ -= sampleCount;
    const bool hostApart =
        writesInPlace_ && outputStride_ == 1 && inputModule_ && inputModule_->HostOutputsApart();
    outputViews_.PlaceSlice(hostOutputs_.data(), blockPosition, sampleCount, hostFramesLeft_, hostApart);
}

void ug_vst_out::CopyOutputs(int32_t blockPosition, int32_t sampleCount)
{
    const int32_t stride = outputStride_;
    // Last channel first: the modules that wrote the channels mostly ran in channel order, so the
    // last channels' samples are the ones still in the cache.
    for (size_t i = hostOutputs_.size(); i-- > 0;)
    {
        float*& to = hostOutputs_[i];
        if (!to)
            continue;
        const float* samples = patchSamples_[i];
        if (!samples)
        {
            for (int32_t s = 0; s < sampleCount; ++s)
                to[static_cast<ptrdiff_t>(s) * stride] = 0.0f;
        }
        else if (stride == 1)
        {
            // A channel written in place is where the copy would put it.
            if (samples + blockPosition != to)
                std::memcpy(to, samples + blockPosition, static_cast<size_t>(sampleCount) * sizeof(float));
        }
        else
        {
            const float* from = samples + blockPosition;
            for (int32_t s = 0; s < sampleCount; ++s)
                std::memcpy(to + static_cast<ptrdiff_t>(s) * stride, &from[s], sizeof(float));
        }
        to += static_cast<ptrdiff_t>(sampleCount) * stride;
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
