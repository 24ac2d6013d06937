#include "engine/master/host_output_views.h"

#include "engine/core/module_flags.h"
#include "engine/core/plug.h"
#include "engine/core/ug_base.h"
#include "engine/master/host_slices.h"
#include "engine/util/datatypes.h"

#include <algorithm>

namespace
{
// Pass-through modules followed up- or downstream from one output, at most.
constexpr int kLendingDepth = 8;

bool isAudioPlug(const UPlug& plug, int8_t direction)
{
    return plug.direction == direction && plug.datatype == DT_VOLTS;
}

// Whether every module that reads `output`, directly or through pass-through modules that may lend
// it on, runs after the writer and before the output module, or is the output module.
bool readersRunBetween(const UPlug& output, const ug_base& outputModule, int depth)
{
    const int32_t writer = output.owner->runListIndex;
    const int32_t last = outputModule.runListIndex;
    for (const UPlug* reader : output.connections)
    {
        const ug_base* module = reader->owner;
        if (module == &outputModule)
            continue;
        if (module->runListIndex <= writer || module->runListIndex >= last)
            return false;
        if ((module->flags & module_flags::kLendsInputs) == 0)
            continue;
        if (depth == kLendingDepth)
            return false;
        for (const UPlug* onward : module->plugs)
        {
            if (isAudioPlug(*onward, DIR_OUT) && onward->owner == module &&
                !readersRunBetween(*onward, outputModule, depth + 1))
                return false;
        }
    }
    return true;
}
} // namespace

void HostOutputViews::CollectWriters(UPlug* source, int depth, std::vector<UPlug*>& found) const
{
    const ug_base* module = source->owner;
    // A module cloned per voice may stop running with its voice, leaving its view where it was.
    if ((module->flags & module_flags::kWritesInPlace) && (module->flags & module_flags::kPolyphonic) == 0 &&
        isAudioPlug(*source, DIR_OUT) && source->memberAddress && source->SampleBlock() &&
        module->audioMaster == outputModule_->audioMaster && module->runListIndex >= 0 &&
        !module->outputView && source->ReadersFollowLentBlocks() &&
        std::find(found.begin(), found.end(), source) == found.end())
        found.push_back(source);
    if ((module->flags & module_flags::kLendsInputs) == 0 || depth == kLendingDepth)
        return;
    for (UPlug* input : module->plugs)
    {
        if (isAudioPlug(*input, DIR_IN) && input->connections.size() == 1)
            CollectWriters(input->connections.front(), depth + 1, found);
    }
}

void HostOutputViews::Detach()
{
    for (OutputView& view : views_)
    {
        view.TakeBack();
        view.Output()->owner->outputView = nullptr;
    }
}

void HostOutputViews::Prepare(const std::vector<UPlug*>& channelInputs, float* const* channelSamples,
                              float* const* hostChannels, const ug_base& outputModule)
{
    Detach();
    outputModule_ = &outputModule;
    views_.clear();
    place_ = {.stamp = place_.stamp + 1};
    restKept_ = false;
    channelsKept_ = false;

    // Each writer with the first channel it may feed.
    std::vector<std::pair<UPlug*, size_t>> writers;
    size_t room = 0;
    for (size_t c = 0; c < channelInputs.size(); ++c)
    {
        if (channelInputs[c]->connections.size() != 1 || outputModule.runListIndex < 0)
            continue;
        std::vector<UPlug*> found;
        CollectWriters(channelInputs[c]->connections.front(), 0, found);
        for (UPlug* output : found)
        {
            const bool known = std::any_of(writers.begin(), writers.end(),
                                           [output](const auto& writer) { return writer.first == output; });
            if (known || !readersRunBetween(*output, outputModule, 0))
                continue;
            writers.emplace_back(output, c);
            room += LentView::RoomFor(output->connections.size() + host_slices::kOnwardViewReaders);
        }
    }
    readers_.assign(room, {});
    room = 0;
    for (const auto& [output, channel] : writers)
    {
        const size_t capacity = output->connections.size() + host_slices::kOnwardViewReaders;
        OutputView& view = views_.emplace_back(output, readers_.data() + room, capacity,
                                               hostChannels + channel, &place_, channelSamples + channel);
        room += LentView::RoomFor(capacity);
        output->owner->outputView = &view;
    }
}

void HostOutputViews::PlaceSlice(int32_t read, int32_t blockPosition, int32_t sampleCount,
                                 int32_t framesAfter, bool hostApart)
{
    // Near the block's end only a reader split by an event could read past the channel: the master
    // then calls KeepRestOfBlock.
    const bool shown =
        !restKept_ && hostApart && framesAfter >= 0 && host_slices::GroupsWritable(sampleCount, framesAfter);
    const uintptr_t offset = host_slices::BlockPositionOffset(read, blockPosition);
    const bool asLeft = channelsKept_ && copied_ && !apart_ && shown == place_.shown;
    if (!asLeft)
        ++place_.stamp;
    else if (offset != place_.offset && shown)
    {
        // Only the offset moved (slices shorter than the host block): the views in the channels
        // move in one loop, and every decision stands.
        bool all = true;
        for (OutputView& view : views_)
            all &= view.MoveInChannel(offset);
        if (!all)
            ++place_.stamp;
    }
    else if (offset != place_.offset)
        ++place_.stamp;
    place_.shown = shown;
    place_.offset = offset;
    channelsKept_ = true;
    copied_ = false;
    apart_ = false;
}

void HostOutputViews::KeepRestOfBlock(int32_t blockPosition, int32_t sampleCount)
{
    if (!place_.shown)
        return;
    for (OutputView& view : views_)
    {
        const float* start = *view.ChannelStart();
        if (start)
            view.KeepSlice(host_slices::AtOffset(start, place_.offset), blockPosition, sampleCount);
    }
    restKept_ = true;
    place_.shown = false;
    ++place_.stamp;
}
