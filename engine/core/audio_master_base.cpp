#include "engine/core/audio_master_base.h"

#include "engine/core/event_processor.h"
#include "engine/core/module_flags.h"
#include "engine/core/output_view.h"
#include "engine/core/ug_base.h"

#include <algorithm>
#include <bit>

namespace
{
constexpr size_t kBitsPerWord = 64;

int32_t voiceOf(const EventProcessor* object)
{
    const auto* module = dynamic_cast<const ug_base*>(object);
    return module ? module->voice : -1;
}

bool neverRuns(const EventProcessor* object)
{
    return (object->flags & module_flags::kNeverRuns) != 0;
}

// The first cache lines of an object: its scheduling fields, process routine and own members.
void prefetchObject(const EventProcessor* object)
{
    const auto* bytes = reinterpret_cast<const char*>(object);
    for (int line = 0; line < 4; ++line)
        __builtin_prefetch(bytes + 64 * line);
}

size_t wordsFor(size_t entries)
{
    return (entries + kBitsPerWord - 1) / kBitsPerWord;
}
} // namespace

void AudioMasterBase::WakeModule(EventProcessor* object)
{
    if (object->runListIndex < 0)
        AppendToRunList(object);
    SetAwake(static_cast<size_t>(object->runListIndex), true);
    object->ResumeAt(running_ && TurnIsOver(object) ? subBlockEnd_ : sampleClock_);
}

bool AudioMasterBase::TurnIsOver(const EventProcessor* object) const
{
    return object->runListIndex < running_->runListIndex;
}

void AudioMasterBase::SleepModule(EventProcessor* object)
{
    if (object->runListIndex >= 0)
        SetAwake(static_cast<size_t>(object->runListIndex), false);
}

void AudioMasterBase::WakeIfSleeping(EventProcessor* object)
{
    if (object->sleeping)
        WakeModule(object);
}

void AudioMasterBase::RunModules(int32_t blockPosition, int32_t sampleCount)
{
    // The word of the next candidate is read afresh for every entry: a module woken during the pass
    // behind the running one (or appended) runs in it, one put to sleep ahead of it does not. `done`
    // masks the entries of the word whose turn has come, so a turn costs one scan of the word.
    for (size_t word = 0; word < awakeBits_.size(); ++word)
    {
        uint64_t done = 0;
        while (const uint64_t pending = awakeBits_[word] & ~done)
        {
            done = pending ^ (pending - 1);
            const size_t first = word * kBitsPerWord;
            // Published for wakes during the turn (TurnIsOver); the turn itself reads its own copy,
            // which no call it makes can change.
            EventProcessor* const module = runList_[first + static_cast<size_t>(std::countr_zero(pending))];
            running_ = module;
            // In a large patch a module's turn mostly waits for its object to arrive from memory: the
            // next awake entry's object (of the same word) is fetched while this one runs.
            if (const uint64_t later = pending & ~done)
                prefetchObject(runList_[first + static_cast<size_t>(std::countr_zero(later))]);
            // Most slices of most modules have no event: their routine is called straight away.
            // A module whose output may be written in place decides it now, while its object is at
            // hand; an event may change what it writes within the slice, so it then writes its own
            // block.
            if (module->routineRunsSlice && !module->EventDueBefore(module->clock + sampleCount))
            {
                if (module->outputView)
                    module->outputView->ShowForSlice(*module);
                static_cast<ug_base*>(module)->RunSliceWithoutEvents(blockPosition, sampleCount);
            }
            else
            {
                if (splitsGuarded_ && module->EventDueBefore(module->clock + sampleCount))
                    GuardSplitSlice(*module);
                if (module->outputView)
                    module->outputView->TakeBack();
                module->ProcessSubBlock(blockPosition, sampleCount);
            }
        }
    }
}

namespace
{
// Where an entry goes in the running order, compared as RunOrderBefore says: taken once per entry,
// since finding an entry's voice is a checked cast.
struct RunOrderKey
{
    bool neverRunning;
    int32_t sortOrder;
    int32_t voice;

    explicit RunOrderKey(const EventProcessor* object)
        : neverRunning(neverRuns(object)), sortOrder(object->sortOrder), voice(voiceOf(object))
    {
    }

    bool operator<(const RunOrderKey& other) const
    {
        if (neverRunning != other.neverRunning)
            return !neverRunning;
        if (sortOrder != other.sortOrder)
            return sortOrder > other.sortOrder;
        return voice < other.voice;
    }
};
} // namespace

bool AudioMasterBase::RunOrderBefore(const EventProcessor* a, const EventProcessor* b)
{
    return RunOrderKey(a) < RunOrderKey(b);
}

void AudioMasterBase::SortRunList()
{
    struct Entry
    {
        RunOrderKey key;
        EventProcessor* object;
        bool awake;
    };
    std::vector<Entry> entries;
    entries.reserve(runList_.size());
    for (size_t i = 0; i < runList_.size(); ++i)
        entries.push_back({RunOrderKey(runList_[i]), runList_[i], IsAwake(runList_[i])});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });

    std::fill(awakeBits_.begin(), awakeBits_.end(), 0);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        runList_[i] = entries[i].object;
        runList_[i]->runListIndex = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < entries.size(); ++i)
        SetAwake(i, entries[i].awake);
    // The first entry stays even when it never runs.
    while (runList_.size() > 1 && neverRuns(runList_.back()))
    {
        SetAwake(runList_.size() - 1, false);
        runList_.back()->runListIndex = -1;
        runList_.pop_back();
    }
}

void AudioMasterBase::ReserveRunList(size_t count)
{
    runList_.reserve(count);
    awakeBits_.reserve(wordsFor(count));
}

void AudioMasterBase::MarkRunListAsleep()
{
    std::fill(awakeBits_.begin(), awakeBits_.end(), 0);
}

void AudioMasterBase::AppendToRunList(EventProcessor* object)
{
    object->runListIndex = static_cast<int32_t>(runList_.size());
    runList_.push_back(object);
    awakeBits_.resize(wordsFor(runList_.size()), 0);
}

void AudioMasterBase::SetAwake(size_t index, bool awake)
{
    const uint64_t bit = uint64_t{1} << (index % kBitsPerWord);
    uint64_t& word = awakeBits_[index / kBitsPerWord];
    word = awake ? (word | bit) : (word & ~bit);
}

bool AudioMasterBase::IsAwake(const EventProcessor* object) const
{
    if (object->runListIndex < 0)
        return false;
    const auto index = static_cast<size_t>(object->runListIndex);
    return index < runList_.size() && runList_[index] == object &&
           (awakeBits_[index / kBitsPerWord] >> (index % kBitsPerWord) & 1) != 0;
}
