#include "engine/core/audio_master_base.h"

#include "engine/core/event_processor.h"
#include "engine/core/module_flags.h"
#include "engine/core/ug_base.h"

#include <algorithm>

namespace
{
int32_t voiceOf(const EventProcessor* object)
{
    const auto* module = dynamic_cast<const ug_base*>(object);
    return module ? module->voice : -1;
}

bool neverRuns(const EventProcessor* object)
{
    return (object->flags & module_flags::kNeverRuns) != 0;
}
} // namespace

void AudioMasterBase::WakeModule(EventProcessor* object)
{
    if (object->runListIndex >= 0)
    {
        runList_[static_cast<size_t>(object->runListIndex)].asleep = false;
    }
    else
    {
        object->runListIndex = static_cast<int32_t>(runList_.size());
        runList_.push_back({object, false});
    }
    const bool turnOver = running_ && object->runListIndex < running_->runListIndex;
    object->ResumeAt(turnOver ? subBlockEnd_ : sampleClock_);
}

void AudioMasterBase::SleepModule(EventProcessor* object)
{
    if (object->runListIndex >= 0)
        runList_[static_cast<size_t>(object->runListIndex)].asleep = true;
}

void AudioMasterBase::WakeIfSleeping(EventProcessor* object)
{
    if (object->sleeping)
        WakeModule(object);
}

void AudioMasterBase::RunModules(int32_t blockPosition, int32_t sampleCount)
{
    // By index: a module woken during the pass may be appended and reallocate the list.
    for (size_t i = 0; i < runList_.size(); ++i)
    {
        if (runList_[i].asleep)
            continue;
        running_ = runList_[i].object;
        running_->ProcessSubBlock(blockPosition, sampleCount);
    }
}

bool AudioMasterBase::RunOrderBefore(const EventProcessor* a, const EventProcessor* b)
{
    if (neverRuns(a) != neverRuns(b))
        return !neverRuns(a);
    if (a->sortOrder != b->sortOrder)
        return a->sortOrder > b->sortOrder;
    return voiceOf(a) < voiceOf(b);
}

void AudioMasterBase::SortRunList()
{
    std::stable_sort(runList_.begin(), runList_.end(),
                     [](const RunEntry& a, const RunEntry& b) { return RunOrderBefore(a.object, b.object); });
    for (size_t i = 0; i < runList_.size(); ++i)
        runList_[i].object->runListIndex = static_cast<int32_t>(i);
    // The first entry stays even when it never runs.
    while (runList_.size() > 1 && neverRuns(runList_.back().object))
    {
        runList_.back().object->runListIndex = -1;
        runList_.pop_back();
    }
}

void AudioMasterBase::MarkRunListAsleep()
{
    for (RunEntry& entry : runList_)
        entry.asleep = true;
}

bool AudioMasterBase::IsAwake(const EventProcessor* object) const
{
    return object->runListIndex >= 0 && static_cast<size_t>(object->runListIndex) < runList_.size() &&
           runList_[static_cast<size_t>(object->runListIndex)].object == object &&
           !runList_[static_cast<size_t>(object->runListIndex)].asleep;
}
