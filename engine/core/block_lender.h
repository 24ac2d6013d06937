#pragma once
// Pass-through without a copy. A module whose output, for a whole slice, equals one of its inputs
// sample for sample (a switch on its chosen input, a level of exactly one) lends that input's block to
// its output's readers for the slice instead of copying it, and may sleep meanwhile: nothing runs and
// nothing is copied until an event reaches it.
//
// A slice with an event due in it is never lent: the module takes its own block back first (filled
// with the lent block's samples, so that it holds what a copy would have left there) and runs its
// routine, because its output may change inside the slice. Lending needs the module and its readers
// under one audio master, readers that follow lent blocks (module_flags::kFollowsLentBlocks) and a
// module not cloned per voice.
// [audio thread, except Bind on the building thread; no allocation]

#include <cstdint>

class UPlug;
class USampBlock;
class ug_base;

class BlockLender
{
public:
    // Works for `output` (an audio output of `module`) from now on; takes back any block lent before.
    void Bind(ug_base& module, UPlug* output);
    // The module's turn in a slice of `sampleCount` samples. With `input` (the input the output
    // equals for the time being, or null when it does not) lends the input's block and returns true
    // when no event is due in the slice: the module then skips the slice (its clock moves on, and it
    // sleeps when no event waits). Otherwise takes the own block back and returns false.
    bool LendForSlice(UPlug* input, int32_t sampleCount);
    // The passed-on input reads another block: lends that one while lending.
    void InputMoved(UPlug* input);
    // Gives the readers the output's own block again, filled with the lent samples.
    void TakeBack();
    bool Lending() const { return lentFrom_ != nullptr; }

private:
    bool CanLend(const UPlug* input) const;

    ug_base* module_ = nullptr;
    UPlug* output_ = nullptr;
    bool readersFollow_ = false;
    UPlug* lentFrom_ = nullptr; // the input whose block the readers see, null while not lending
};
