#include "engine/core/audio_master_base.h"

#include "engine/core/event_processor.h"
#include "engine/core/module_flags.h"
#include "engine/core/output_view.h"
#include "engine/core/ug_base.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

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

// What modules running as one batch share: their class and type, and their sort order (so that
// none feeds another). Modules in a loop (sort order -1) and modules that never run form none.
struct BatchClass
{
    const std::type_info* type = nullptr;
    const void* info = nullptr;
    int32_t sortOrder = -1;
    bool batches = false;

    explicit BatchClass(const EventProcessor* object)
    {
        const auto* module = dynamic_cast<const ug_base*>(object);
        if (!module)
            return;
        type = &typeid(*module);
        info = module->moduleInfo;
        sortOrder = module->sortOrder;
        batches = sortOrder >= 0 && !neverRuns(module);
    }

    bool operator==(const BatchClass& other) const
    {
        return batches == other.batches && sortOrder == other.sortOrder && info == other.info &&
               (type == other.type || (type && other.type && *type == *other.type));
    }
};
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
    ++passes_;
    // The word of the next candidate is read afresh for every turn: a module woken during the pass
    // behind the running one (or appended) runs in it, one put to sleep ahead of it does not. `done`
    // masks the entries of the word whose turn has come, so a turn costs one scan of the word.
    for (size_t word = 0; word < awakeBits_.size(); ++word)
    {
        uint64_t done = 0;
        while (const uint64_t pending = awakeBits_[word] & ~done)
        {
            done = pending ^ (pending - 1);
            const size_t first = word * kBitsPerWord;
            const size_t index = first + static_cast<size_t>(std::countr_zero(pending));
            // Published for wakes during the turn (TurnIsOver); the turn itself reads its own copy,
            // which no call it makes can change.
            EventProcessor* const module = runList_[index];
            running_ = module;
            // Most slices of most modules have no event: their routine is called straight away, with
            // those of the same class after it that run the same routine.
            // A module whose output may be written in place decides it now, while its object is at
            // hand; an event may change what it writes within the slice, so it then writes its own
            // block.
            const uint64_t later = pending & ~done;
            if (module->routineRunsSlice && !module->EventDueBefore(module->clock + sampleCount))
            {
                // A batch when the next awake entry is of the module's group.
                if (later && first + static_cast<size_t>(std::countr_zero(later)) < batchEnd_[index])
                {
                    const size_t last = RunBatch(index, blockPosition, sampleCount) % kBitsPerWord;
                    done = last + 1 == kBitsPerWord ? ~uint64_t{0} : (uint64_t{1} << (last + 1)) - 1;
                    continue;
                }
                // In a large patch a module's turn mostly waits for its object to arrive from memory:
                // the next awake entry's object (of the same word) is fetched while this one runs.
                if (later)
                    prefetchObject(runList_[first + static_cast<size_t>(std::countr_zero(later))]);
                if (module->outputView)
                    module->outputView->ShowForSlice(*module);
                static_cast<ug_base*>(module)->RunSliceWithoutEvents(blockPosition, sampleCount);
            }
            else
            {
                if (later)
                    prefetchObject(runList_[first + static_cast<size_t>(std::countr_zero(later))]);
                if (splitsGuarded_ && module->EventDueBefore(module->clock + sampleCount) &&
                    (guardedBits_[word] >> (index % kBitsPerWord) & 1))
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
// Whether two process routines are the same, compared as the bits they are stored in: one compare
// of two words where the language's comparison takes several.
bool sameRoutine(ug_base::ProcessRoutine a, ug_base::ProcessRoutine b)
{
    uint64_t wordsA[2];
    uint64_t wordsB[2];
    static_assert(sizeof a == sizeof wordsA);
    std::memcpy(wordsA, &a, sizeof a);
    std::memcpy(wordsB, &b, sizeof b);
    return ((wordsA[0] ^ wordsB[0]) | (wordsA[1] ^ wordsB[1])) == 0;
}

// The first word of a routine: its function (or its slot, for a virtual one). Routines of one class
// that differ differ in it.
uint64_t routineWord(ug_base::ProcessRoutine routine)
{
    uint64_t word;
    std::memcpy(&word, &routine, sizeof word);
    return word;
}

// The mask of the entries of a word from bit `from` to bit `to`, both included.
uint64_t bitsFromTo(size_t from, size_t to)
{
    const uint64_t upTo = to + 1 == kBitsPerWord ? ~uint64_t{0} : (uint64_t{2} << to) - 1;
    return upTo & ~((uint64_t{1} << from) - 1);
}
} // namespace

size_t AudioMasterBase::RunBatch(size_t index, int32_t blockPosition, int32_t sampleCount)
{
    auto* const lead = static_cast<ug_base*>(runList_[index]);
    KeptBatch& kept = KeptFor(index);
    // The batch the lead ran in the pass before still holds when no entry it spans woke or fell
    // asleep, the awake entry that ended it still runs another routine, each member still runs the
    // batch's routine (which it may have changed as it ran) and none has an event due. What else a
    // member's slice depends on (its flags, whether its routine runs the slice) changes only as it
    // acts on its own events, which it has not done since.
    if (kept.lead == index && kept.ranInPass + 1 == passes_ &&
        (awakeBits_[index / kBitsPerWord] & kept.spanned) == kept.awake &&
        !(kept.cut && sameRoutine(kept.cut->processRoutine, kept.routine)))
    {
        ug_base* const* members = keptMembers_.data() + index;
        const int64_t end = lead->clock + sampleCount;
        // A member's next event comes nearer only as an event is queued, which the master counts:
        // while the count stands, the earliest of the members' next events as last found still
        // bounds them, and the members need no look.
        if (kept.earlierEvents != EarlierEvents() || kept.nextEvent < end)
        {
            int64_t nextEvent = kNeverDue;
            for (uint32_t i = 0; i < kept.count; ++i)
                nextEvent = std::min(nextEvent, members[i]->NextEventTime());
            if (nextEvent < end)
                return FormBatch(index, blockPosition, sampleCount);
            kept.nextEvent = nextEvent;
            kept.earlierEvents = EarlierEvents();
        }
        // The members' views decide again only where the host's channels or the slice's place
        // changed since they last did.
        const OutputView::SlicePlace* place = kept.place;
        if (place && kept.viewsDecidedAt != place->stamp)
        {
            for (uint32_t i = 0; i < kept.count; ++i)
            {
                if (members[i]->outputView)
                    members[i]->outputView->ShowForSlice(*members[i]);
            }
            kept.viewsDecidedAt = place->stamp;
        }
        // A member that chose another routine as it ran ends the batch's keeping: the next pass
        // finds it afresh.
        kept.ranInPass = RunMembers(members, kept.count, kept.routine, kept.batch, blockPosition, sampleCount)
                             ? passes_
                             : 0;
        return kept.last;
    }
    return FormBatch(index, blockPosition, sampleCount);
}

size_t AudioMasterBase::FormBatch(size_t index, int32_t blockPosition, int32_t sampleCount)
{
    // The members are found, and their output views shown for the slice, before any runs: nothing a
    // member does in a slice without events reaches another member (none feeds another), so none of
    // them gains an event or wakes in the meantime.
    auto* const lead = static_cast<ug_base*>(runList_[index]);
    const ug_base::ProcessRoutine routine = lead->processRoutine;
    // Kept from the lead's index on: a batch run in the same pass ends before it, and one that ran
    // in an earlier pass only is not kept any longer.
    ug_base** const members = keptMembers_.data() + index;
    members[0] = lead;
    const OutputView::SlicePlace* place = nullptr;
    if (lead->outputView)
    {
        lead->outputView->ShowForSlice(*lead);
        place = lead->outputView->Place();
    }
    uint32_t count = 1;
    size_t last = index;
    const size_t word = index / kBitsPerWord;
    const size_t end = batchEnd_[index];
    // The entries the batch spans: up to the group's end, or to the awake entry that ends it.
    size_t spanEnd = end - 1;
    // A batch that an event or a slice of the module's own ends changes from slice to slice. One
    // whose member counts its events elsewhere is not kept either.
    bool keep = lead->audioMaster == this;
    const ug_base* cut = nullptr;
    int64_t nextEvent = lead->NextEventTime();
    // The awake entries after `index` up to `end`, all within the word.
    uint64_t candidates =
        index + 1 < end ? awakeBits_[word] & bitsFromTo(index % kBitsPerWord + 1, (end - 1) % kBitsPerWord)
                        : 0;
    while (candidates)
    {
        const size_t next = word * kBitsPerWord + static_cast<size_t>(std::countr_zero(candidates));
        auto* const member = static_cast<ug_base*>(runList_[next]);
        if (!member->routineRunsSlice || member->EventDueBefore(member->clock + sampleCount))
        {
            keep = false;
            spanEnd = next;
            break;
        }
        if (!sameRoutine(member->processRoutine, routine))
        {
            spanEnd = next;
            cut = member;
            break;
        }
        if (member->outputView)
        {
            member->outputView->ShowForSlice(*member);
            place = member->outputView->Place();
        }
        keep &= member->audioMaster == this;
        nextEvent = std::min(nextEvent, member->NextEventTime());
        members[count++] = member;
        last = next;
        candidates &= candidates - 1;
    }
    const ug_base::BatchRoutine batch = lead->BatchFormOf(routine);
    KeptBatch& kept = KeptFor(index);
    if (keep)
    {
        kept.lead = static_cast<uint32_t>(index);
        kept.batch = batch;
        kept.count = count;
        kept.last = static_cast<uint32_t>(last);
        kept.routine = routine;
        kept.cut = cut;
        kept.spanned = bitsFromTo(index % kBitsPerWord, spanEnd % kBitsPerWord);
        kept.awake = awakeBits_[word] & kept.spanned;
        kept.place = place;
        kept.viewsDecidedAt = place ? place->stamp : 0;
        kept.nextEvent = nextEvent;
        kept.earlierEvents = EarlierEvents();
    }
    const bool sameRoutines = RunMembers(members, count, routine, batch, blockPosition, sampleCount);
    if (keep)
        kept.ranInPass = sameRoutines ? passes_ : 0;
    else if (kept.lead == index)
        kept.ranInPass = 0;
    return last;
}

inline bool AudioMasterBase::RunMembers(ug_base* const* members, uint32_t count,
                                        ug_base::ProcessRoutine routine, ug_base::BatchRoutine batch,
                                        int32_t blockPosition, int32_t sampleCount)
{
    const int64_t end = members[0]->clock + sampleCount;
    // Members are of one class, whose routines differ in their first word.
    const uint64_t word = routineWord(routine);
    bool same = true;
    if (batch)
    {
        running_ = members[count - 1];
        batch(members, static_cast<int32_t>(count), blockPosition, sampleCount);
        // Every member of most batches is here: four to a round spares most of the loop's own work.
#pragma GCC unroll 4
        for (uint32_t i = 0; i < count; ++i)
        {
            ug_base* const member = members[i];
            member->clock = end;
            same &= routineWord(member->processRoutine) == word;
        }
        return same;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        ug_base* const member = members[i];
        if (i + 1 < count)
            prefetchObject(members[i + 1]);
        running_ = member;
        member->RunSliceWithoutEvents(blockPosition, sampleCount);
        same &= routineWord(member->processRoutine) == word;
    }
    return same;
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

    // Of one sort order: only the voice tells them apart.
    bool SameLevel(const RunOrderKey& other) const
    {
        return neverRunning == other.neverRunning && sortOrder == other.sortOrder;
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

    // Within each sort order, the modules of a class side by side, the classes in the order of
    // their first entry. The order between modules of one sort order is free: none feeds another.
    for (size_t start = 0; start < entries.size();)
    {
        size_t end = start + 1;
        while (end < entries.size() && entries[end].key.SameLevel(entries[start].key))
            ++end;
        if (BatchClass(entries[start].object).batches)
        {
            std::vector<BatchClass> classes;
            std::vector<std::pair<size_t, Entry>> ranked;
            for (size_t i = start; i < end; ++i)
            {
                const BatchClass batchClass(entries[i].object);
                const auto found = std::find(classes.begin(), classes.end(), batchClass);
                ranked.emplace_back(static_cast<size_t>(found - classes.begin()), entries[i]);
                if (found == classes.end())
                    classes.push_back(batchClass);
            }
            std::stable_sort(ranked.begin(), ranked.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = start; i < end; ++i)
                entries[i] = ranked[i - start].second;
        }
        start = end;
    }

    std::fill(awakeBits_.begin(), awakeBits_.end(), 0);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        runList_[i] = entries[i].object;
        runList_[i]->runListIndex = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SetAwake(i, entries[i].awake);
        SetBit(guardedBits_, i, SplitsNeedGuard(*entries[i].object));
    }
    // The first entry stays even when it never runs.
    while (runList_.size() > 1 && neverRuns(runList_.back()))
    {
        SetAwake(runList_.size() - 1, false);
        runList_.back()->runListIndex = -1;
        runList_.pop_back();
    }
    FindBatches();
}

void AudioMasterBase::FindBatches()
{
    batchEnd_.resize(runList_.size());
    slotOf_.assign(runList_.size(), kNoSlot);
    keptMembers_.assign(runList_.size(), nullptr);
    uint32_t slots = 0;
    size_t start = 0;
    while (start < runList_.size())
    {
        // A group: the entries after `start` of the same batch class, within start's word.
        const BatchClass batchClass(runList_[start]);
        const size_t wordEnd = (start / kBitsPerWord + 1) * kBitsPerWord;
        size_t end = start + 1;
        while (batchClass.batches && end < std::min(runList_.size(), wordEnd) &&
               batchClass == BatchClass(runList_[end]))
            ++end;
        // A group of two or more has a slot for each of its entries, up to kKeptPerGroup, which
        // entries that many apart share.
        const size_t groupSlots = end > start + 1 ? std::min(std::bit_ceil(end - start), kKeptPerGroup) : 0;
        for (size_t i = start; i < end; ++i)
        {
            batchEnd_[i] = static_cast<uint32_t>(end);
            slotOf_[i] = groupSlots ? slots + static_cast<uint32_t>((i - start) % groupSlots) : kNoSlot;
        }
        slots += static_cast<uint32_t>(groupSlots);
        start = end;
    }
    kept_.assign(slots, KeptBatch{});
}

void AudioMasterBase::ReserveRunList(size_t count)
{
    runList_.reserve(count);
    batchEnd_.reserve(count);
    awakeBits_.reserve(wordsFor(count));
    guardedBits_.reserve(wordsFor(count));
    slotOf_.reserve(count);
    keptMembers_.reserve(count);
}

void AudioMasterBase::MarkRunListAsleep()
{
    std::fill(awakeBits_.begin(), awakeBits_.end(), 0);
}

void AudioMasterBase::AppendToRunList(EventProcessor* object)
{
    object->runListIndex = static_cast<int32_t>(runList_.size());
    runList_.push_back(object);
    batchEnd_.push_back(static_cast<uint32_t>(runList_.size()));
    slotOf_.push_back(kNoSlot);
    keptMembers_.push_back(nullptr);
    awakeBits_.resize(wordsFor(runList_.size()), 0);
    guardedBits_.resize(awakeBits_.size(), 0);
    SetBit(guardedBits_, runList_.size() - 1, SplitsNeedGuard(*object));
}

void AudioMasterBase::SetAwake(size_t index, bool awake)
{
    SetBit(awakeBits_, index, awake);
}

void AudioMasterBase::SetBit(std::vector<uint64_t>& bits, size_t index, bool set)
{
    const uint64_t bit = uint64_t{1} << (index % kBitsPerWord);
    uint64_t& word = bits[index / kBitsPerWord];
    word = set ? (word | bit) : (word & ~bit);
}

bool AudioMasterBase::IsAwake(const EventProcessor* object) const
{
    if (object->runListIndex < 0)
        return false;
    const auto index = static_cast<size_t>(object->runListIndex);
    return index < runList_.size() && runList_[index] == object &&
           (awakeBits_[index / kBitsPerWord] >> (index % kBitsPerWord) & 1) != 0;
}
