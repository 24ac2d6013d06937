#pragma once
// ParameterChangeTransfer: parameter changes from any number of writing threads to one reader,
// without locks, as the newest value of each parameter: a write replaces the value of its parameter
// that the reader has not taken yet. The VST 2.4 wrapper's changes all land on a block's first
// sample, where a parameter takes only its last value anyway, so this keeps everything a block would
// keep while holding one slot per parameter: no burst of writes, no writer kept from running midway,
// can crowd out another parameter's change or a parameter's last one. Values travel as 32-bit
// floats, the precision the processor takes them in.
//
// Its slots are fixed when it is sized, so adding and taking changes never allocate. Only the reader
// takes changes; emptying from another thread marks the values waiting then, and the reader skips
// them. One thread reads at a time; another may take the reader's place when the two hand over
// through an acquire and a release of their own.

#include "vst/parameter_changes.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

class ParameterChangeTransfer
{
public:
    struct Change
    {
        vst3::ParamID id = 0;
        double value = 0.0;
    };

    // One slot per parameter of `ids` (in any order; repeats are one), nothing waiting. [set-up,
    // neither side running]
    void resize(std::vector<vst3::ParamID> ids);

    // The parameter's newest value; false (dropped) for an id that has no slot. [any writer's thread,
    // no lock, no allocation]
    bool addChange(vst3::ParamID id, double value);
    // Hands `take` every value written since the last reading and not removed, one per parameter,
    // in the order of the ids. [reader]
    template <class Take> void takeChanges(Take&& take);
    // Moves every waiting value into `changes` as a point at offset 0. [reader]
    void transferChangesTo(vst3::IParameterChanges& changes);
    // Drops every value written so far: the reader skips them at its next reading (it may still be
    // taking some of them while this returns). Values written afterwards are kept. [any thread, no
    // lock]
    void removeChanges();
    // How many changes writers have added since sizing (dropped ones not counted), and how many of
    // them the reader has taken, replaced by newer values or skipped: every change added before a
    // moment has been read once `taken()` reaches `claimed()` of that moment. [any thread, no lock]
    uint64_t claimed() const { return added_.load(std::memory_order_acquire); }
    uint64_t taken() const { return taken_.load(std::memory_order_acquire); }

private:
    // A slot's word: the count of its writes (31 bits), a removed mark, the value's float bits.
    static constexpr uint64_t kRemoved = uint64_t{1} << 32;
    static constexpr int kCountShift = 33;
    // The index of `id`'s slot, or -1. [any thread]
    int64_t slotOf(vst3::ParamID id) const;

    std::vector<vst3::ParamID> ids_; // sorted, each once
    std::unique_ptr<std::atomic<uint64_t>[]> words_;
    // One bit per slot written since the reader last looked at it, so that a reading looks only at
    // the slots written, not at every parameter.
    std::unique_ptr<std::atomic<uint64_t>[]> written_;
    std::size_t writtenWords_ = 0;
    std::vector<uint32_t> readCounts_; // the write count of each slot the reader last took [reader]
    std::atomic<uint64_t> added_{0};
    std::atomic<uint64_t> taken_{0};
};

template <class Take> void ParameterChangeTransfer::takeChanges(Take&& take)
{
    const uint64_t added = added_.load(std::memory_order_acquire);
    if (added == taken_.load(std::memory_order_relaxed))
    {
        return; // nothing written since the last reading
    }
    for (std::size_t w = 0; w < writtenWords_; ++w)
    {
        for (uint64_t bits = written_[w].exchange(0, std::memory_order_acq_rel); bits != 0; bits &= bits - 1)
        {
            const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            const uint64_t word = words_[i].load(std::memory_order_acquire);
            const auto count = static_cast<uint32_t>(word >> kCountShift);
            if (count == readCounts_[i])
            {
                continue; // taken already, with the value of a write whose mark came later
            }
            readCounts_[i] = count;
            if (!(word & kRemoved))
            {
                take(Change{ids_[i], static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(word)))});
            }
        }
    }
    taken_.store(added, std::memory_order_release);
}
