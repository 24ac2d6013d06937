#pragma once
// The scheduling half of an audio master: the run list, sleep and wake, one pass over the awake
// modules for one slice, the running order, and the clocks that modules read.
//
// `TsAudioMaster` (the whole patch) derives from it, and so will the oversampler for the modules
// inside an oversampled container. Everything runs on the audio thread, except the set-up of the
// run list (Start, SortRunList), which runs on the building thread before the first block. Nothing
// is locked; the run list allocates only when a module without a place in it is woken.
//
// Which entries are awake is a bit set over the running order (bit i for entry i), so a pass
// visits only awake entries: a sleeping module costs one bit of a 64-bit word per slice, whatever
// the size of the patch.
//
// Modules of one class at the same sort order have no connection between them (a module's sort
// order is above that of everything it feeds), so the running order puts them side by side, and a
// pass runs the awake ones of such a group that have no event due and run the same routine as one
// batch: one turn, their routine called in a loop (or the class's batch form, once for them all),
// each over the slice exactly as alone. A module with an event due ends the batch there; it and
// the rest of the group take their own turns. A batch is kept for the next pass, which runs it as
// it is unless an entry it spans woke or fell asleep, or a member gained an event or changed its
// routine.

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/output_view.h"
#include "engine/core/ug_base.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class AudioMasterBase : public ITsAudioMaster
{
public:
    int64_t SampleClock() override { return sampleClock_; }
    int32_t BlockPosition() override { return static_cast<int32_t>(sampleClock_ - blockStartClock_); }
    int64_t SubBlockEnd() override { return subBlockEnd_; }
    int64_t BlockStartClock() override { return blockStartClock_; }

    // Clears the sleeping bit of the object's entry, or appends the object when it has none. Its
    // events stamped before the resume time move to it and its clock becomes it: the end of the
    // current slice when the object's turn in the running pass is over, else the slice start.
    void WakeModule(EventProcessor* object) override;
    // Sets the sleeping bit of the object's entry.
    void SleepModule(EventProcessor* object) override;
    void WakeIfSleeping(EventProcessor* object) override;

    // One pass for the slice of `sampleCount` samples at `blockPosition` of the current internal
    // block: every awake entry, in list order, runs its ProcessSubBlock (its process routine straight
    // away when it has no event due and nothing else to do, EventProcessor::routineRunsSlice). Entries
    // appended during the pass run in it too. [audio thread]
    void RunModules(int32_t blockPosition, int32_t sampleCount);

    // Stable sort by RunOrderBefore, then, among entries of one sort order, the modules of each class
    // side by side (the classes in the order of their first entry), so that they form a batch;
    // every entry learns its index; entries of modules that never run (module flag 0x200) are
    // dropped from the end of the list. [building thread]
    void SortRunList();
    // Modules that run come first; then the higher sort order; then the lower voice number.
    static bool RunOrderBefore(const EventProcessor* a, const EventProcessor* b);

    // Makes room for `count` entries, so that later wakes do not allocate. [building thread]
    void ReserveRunList(size_t count);
    // Every entry asleep (Start marks them so before the modules wake themselves).
    void MarkRunListAsleep();

    // The run list in running order, and whether an entry is awake (for tests and diagnostics).
    size_t RunListSize() const { return runList_.size(); }
    EventProcessor* RunListEntry(size_t index) const { return runList_[index]; }
    // One past the last entry that may run in a batch with entry `index` (index + 1 for none).
    size_t BatchEnd(size_t index) const { return batchEnd_[index]; }
    bool IsAwake(const EventProcessor* object) const;

protected:
    // Whether the object's turn in the running pass is over, so that it resumes at the slice end:
    // its entry comes before the one running.
    virtual bool TurnIsOver(const EventProcessor* object) const;
    // Called at most once a slice in which splitsGuarded_ is set, at the turn of the first module
    // with an event due in the slice whose split slices are guarded (SplitsNeedGuard), before it
    // runs: its routine then works in sub-blocks that may start anywhere in the slice, whose whole
    // groups may reach further than the slice's own. Clears splitsGuarded_ when the slice is now
    // safe for every later module too.
    virtual void GuardSplitSlice(const EventProcessor& /*module*/) {}
    // Whether a slice of the object split by its events needs GuardSplitSlice: asked once as the
    // object takes its place in the run list. [building thread, or a wake that appends]
    virtual bool SplitsNeedGuard(const EventProcessor& /*object*/) const { return true; }
    // Appends an entry, asleep. [building thread, or a wake of a module without a place]
    void AppendToRunList(EventProcessor* object);
    void SetAwake(size_t index, bool awake);
    static void SetBit(std::vector<uint64_t>& bits, size_t index, bool set);
    // The turn of the awake entry `index`, which has no event due in the slice and runs its routine
    // alone, and of the awake entries after it up to batchEnd_[index] while each of them does too,
    // with the same routine: the batch kept from the slice before when it still holds, else
    // FormBatch. Returns the index of the last entry run.
    size_t RunBatch(size_t index, int32_t blockPosition, int32_t sampleCount);
    // Finds the batch led by `index` in the awake set and runs it; keeps it for the next pass unless
    // a member's event or own slice ended it.
    size_t FormBatch(size_t index, int32_t blockPosition, int32_t sampleCount);
    // Runs the members, all on `routine`, over the slice (through `batch` when not null) and moves
    // their clocks on. Returns whether every member still runs `routine` afterwards.
    bool RunMembers(ug_base* const* members, uint32_t count, ug_base::ProcessRoutine routine,
                    ug_base::BatchRoutine batch, int32_t blockPosition, int32_t sampleCount);
    // Groups the entries into batches (batchEnd_). [building thread]
    void FindBatches();

    // Clocks of the slice now running (sampleClock_ is its start) and of the internal block.
    int64_t sampleClock_ = 0;
    int64_t blockStartClock_ = 0;
    int64_t subBlockEnd_ = 0;
    int64_t hostBlockStartClock_ = 0;
    EventProcessor* running_ = nullptr;
    // Counts the passes (RunModules calls); a kept batch that never ran (ranInPass 0) is never the
    // pass before.
    uint64_t passes_ = 1;
    // Set by the derived master for a slice whose sub-blocks split by events need GuardSplitSlice.
    bool splitsGuarded_ = false;
    std::vector<EventProcessor*> runList_;
    std::vector<uint64_t> awakeBits_;   // bit i: entry i is awake
    std::vector<uint64_t> guardedBits_; // bit i: entry i's split slices need GuardSplitSlice
    // Per entry: one past the last entry of its batch group, which never reaches past the entry's
    // word of awakeBits_ (index + 1 when it has no group).
    std::vector<uint32_t> batchEnd_;
    // A batch found in one pass, kept for the next while it holds (RunBatch), in the slot of its
    // lead (KeptFor), which names the lead: entries of a group kKeptPerGroup apart share one (the
    // later batch found replaces the other, which is found afresh); the members are kept in
    // keptMembers_ from the lead's index on.
    struct KeptBatch
    {
        uint64_t spanned = 0; // the bits of the lead's word from the lead to the entry ending it
        uint64_t awake = 0;   // the awake bits among them when found
        ug_base::ProcessRoutine routine = nullptr;
        ug_base::BatchRoutine batch = nullptr;
        // The awake entry that ends the batch by running another routine (null for none): the
        // batch is found again once it runs the batch's.
        const ug_base* cut = nullptr;
        // The earliest of the members' next events when the count of events that came nearer
        // (EarlierEvents) stood at `earlierEvents`.
        int64_t nextEvent = 0;
        uint64_t earlierEvents = 0;
        uint64_t ranInPass = 0;     // the pass (passes_) that last ran it; 0 when not kept
        uint32_t lead = UINT32_MAX; // the index of the entry that leads it
        uint32_t count = 0;         // members, the lead included
        uint32_t last = 0;          // the index of the last member
        // The place the members' output views share (null when none has one), and its stamp when
        // they last decided where to show the slice.
        const OutputView::SlicePlace* place = nullptr;
        uint64_t viewsDecidedAt = 0;
    };
    static constexpr size_t kKeptPerGroup = 4;
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    std::vector<KeptBatch> kept_;
    std::vector<uint32_t> slotOf_; // per entry: its slot in kept_, kNoSlot for an entry alone
    std::vector<ug_base*> keptMembers_;
    // The slot of the batch that entry `index`, of a group of two entries or more, leads.
    KeptBatch& KeptFor(size_t index) { return kept_[slotOf_[index]]; }
};
