#pragma once
// Sample-by-sample arithmetic on audio signals (1.0 = 10 V).
//
// Two inputs ("Input 1" a, "Input 2" b, "Output"; base ug_math_base):
//   "Multiply"                     a x 10 x b     (5 V x 2 V = 10 V)
//   "Divide"                       a x 0.1 / b    (10 V / 2 V = 5 V; a zero divisor gives inf or NaN)
//   "Subtract"                     a - b
//   "Level Adj", "Ring Modulator"  a x b          (5 V x 2 V = 1 V)
// One input ("Signal in", "Signal Out"; base ug_generic_1_1):
//   "Ceil"       next whole volt:  y = 10a + 6e-7; (trunc(y) + 1) / 10 for y >= 0, trunc(y) / 10 below
//   "Floor"      whole volt below: trunc(y) / 10 for y >= 0, trunc(y) / 10 - 0.1 below
//   "Rectifier"  a with its sign bit cleared
//
// A two-input module runs one of three per-sample routines while an input streams (a static input
// is read once per range); with no streaming input it computes one sample, writes it for one block
// and sleeps. Its routines write whole groups of four samples (simdOverwritesBufferEnd). Where its
// rule gives the streaming input back bit for bit ("Level Adj" at exactly 10 V, "Subtract" of a
// static +0 V), the input is passed on: its block is lent to the output's readers for every slice
// without an event (BlockLender), else copied.
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/common/sample_groups.h"
#include "modules/builtin/common/ug_generic_1_1.h"

#include "engine/core/block_lender.h"
#include "engine/core/ug_base.h"

#include <cstdint>
#include <string_view>
#include <type_traits>

class ug_math_base : public ug_base
{
public:
    ug_math_base();

    int32_t Start() override;
    void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    void InputBlockMoved(UPlug* input) override { lender_.InputMoved(input); }
    // Linear in each input alone: the module needs a copy per voice only when polyphony reaches both
    // inputs (one voice-varying input gives the sum of the voices' results). [building thread]
    bool HasPolyphonicNonlinearInput() override;

    // A class's per-sample routines: both inputs streaming, "Input 2" static, "Input 1" static. They
    // are plain members, not virtual ones, so that the audio master's call reaches the routine
    // without a second dispatch.
    struct Routines
    {
        ProcessRoutine bothStreaming;
        ProcessRoutine input2Static;
        ProcessRoutine input1Static;
    };

protected:
    virtual const Routines& PerSampleRoutines() const = 0;
    // The three pins; both inputs default to 8 V, "Output" to 0.
    void DescribeMathPins(PinDescriptionList& pins, int32_t input1Flags, int32_t input2Flags,
                          std::u16string_view input1Help);
    // Chooses the routine for the output state `outState` and announces it at `time`.
    void ChooseRoutine(int64_t time, int32_t outState);
    // From `time` passes the plug `passed` on unchanged, or with -1 chooses the routine for
    // `outState`; announces `outState` either way.
    void PassOnOrChoose(int64_t time, int32_t passed, int32_t outState);
    // Computes one sample at `start`, then FillHeld.
    void RunOnce(int32_t start, int32_t count);
    // Writes the held value and counts the block down; at its end the module sleeps.
    void FillHeld(int32_t start, int32_t count);

    float* input1_ = nullptr;
    float* input2_ = nullptr;
    float* output_ = nullptr;
    bool staticZeroMakesStatic_ = false; // "Multiply": a static 0 V input makes the output static
    bool passesInputsOn_ = false;        // the rule may give an input back unchanged (PassOnOrChoose)
    float held_ = 0.0f;

private:
    void PassThrough(int32_t start, int32_t count);

    int32_t passThroughIndex_ = -1; // plug copied to "Output" unchanged, -1 none
    BlockLender lender_;
};

// The three routines of a two-input module from its one rule, Derived::Combine(a, b), applied to
// groups of four samples; a static input is read once per range and spread over the group.
// A class may hide one of them with a routine of its own.
template <typename Derived> class ug_math_rule : public ug_math_base
{
public:
    [[gnu::always_inline]] void ProcessBothStreaming(int32_t start, int32_t count)
    {
        RunGroups<kBothStreaming>(start, sample_groups::WholeGroups(count));
    }

    [[gnu::always_inline]] void ProcessInput2Static(int32_t start, int32_t count)
    {
        RunGroups<kInput2Static>(start, sample_groups::WholeGroups(count));
    }

    [[gnu::always_inline]] void ProcessInput1Static(int32_t start, int32_t count)
    {
        RunGroups<kInput1Static>(start, sample_groups::WholeGroups(count));
    }

    // The per-sample routines run a batch of modules in one call.
    BatchRoutine BatchFormOf(ProcessRoutine routine) const override
    {
        if (routine == static_cast<ProcessRoutine>(&Derived::ProcessBothStreaming))
            return &RunBatch<kBothStreaming>;
        if (routine == static_cast<ProcessRoutine>(&Derived::ProcessInput2Static))
            return &RunBatch<kInput2Static>;
        if (routine == static_cast<ProcessRoutine>(&Derived::ProcessInput1Static))
            return &RunBatch<kInput1Static>;
        return nullptr;
    }

protected:
    using Float4 = sample_groups::Float4;

    const Routines& PerSampleRoutines() const override
    {
        static constexpr Routines routines{static_cast<ProcessRoutine>(&Derived::ProcessBothStreaming),
                                           static_cast<ProcessRoutine>(&Derived::ProcessInput2Static),
                                           static_cast<ProcessRoutine>(&Derived::ProcessInput1Static)};
        return routines;
    }

private:
    enum Routine
    {
        kBothStreaming,
        kInput2Static,
        kInput1Static,
    };

    // One routine over the groups `groups` lays out from `start`.
    template <Routine kRoutine, typename Groups>
    [[gnu::always_inline]] void RunGroups(int32_t start, const Groups& groups)
    {
        using namespace sample_groups;
        float* out = output_ + start;
        if constexpr (kRoutine == kBothStreaming)
        {
            const float* a = input1_ + start;
            const float* b = input2_ + start;
            // "Input 2" at a 16-byte boundary (a module's own buffer at a slice start that is a
            // multiple of four) is read by the arithmetic itself: one instruction less a group.
            if (isAligned(b))
                forEachWholeGroup(groups, [&](int32_t i)
                                  { store(out + i, Derived::Combine(load(a + i), loadAligned(b + i))); });
            else
                forEachWholeGroup(groups, [&](int32_t i)
                                  { store(out + i, Derived::Combine(load(a + i), load(b + i))); });
        }
        else if constexpr (kRoutine == kInput2Static)
        {
            const Float4 b = splat(input2_[start]);
            const float* a = input1_ + start;
            forEachWholeGroup(groups, [&](int32_t i) { store(out + i, Derived::Combine(load(a + i), b)); });
        }
        else
        {
            const Float4 a = splat(input1_[start]);
            const float* b = input2_ + start;
            forEachWholeGroup(groups, [&](int32_t i) { store(out + i, Derived::Combine(a, load(b + i))); });
        }
    }

    // The groups of a slice are laid out once for the whole batch, and the layouts of 32 to 128
    // samples (the slices of small host blocks and the internal blocks of larger ones) are
    // straight-line code: a module pays little beyond its loads, arithmetic and stores.
    template <Routine kRoutine>
    static void RunBatch(ug_base* const* modules, int32_t count, int32_t start, int32_t sampleCount)
    {
        using namespace sample_groups;
        // A class that hides ProcessInput2Static with its own runs that.
        constexpr bool kOwnInput2Static = !std::is_same_v<decltype(&Derived::ProcessInput2Static),
                                                          void (ug_math_rule::*)(int32_t, int32_t)>;
        if constexpr (kRoutine == kInput2Static && kOwnInput2Static)
        {
            for (int32_t m = 0; m < count; ++m)
                static_cast<Derived*>(modules[m])->ProcessInput2Static(start, sampleCount);
            return;
        }
        const WholeGroups groups(sampleCount);
        if (RunsOfEight<1>::Fits(groups))
            RunEach<kRoutine>(modules, count, start, RunsOfEight<1>{});
        else if (RunsOfEight<2>::Fits(groups))
            RunEach<kRoutine>(modules, count, start, RunsOfEight<2>{});
        else if (RunsOfEight<3>::Fits(groups))
            RunEach<kRoutine>(modules, count, start, RunsOfEight<3>{});
        else if (RunsOfEight<4>::Fits(groups))
            RunEach<kRoutine>(modules, count, start, RunsOfEight<4>{});
        else
            RunEach<kRoutine>(modules, count, start, groups);
    }

    template <Routine kRoutine, typename Groups>
    static void RunEach(ug_base* const* modules, int32_t count, int32_t start, const Groups& groups)
    {
        for (int32_t m = 0; m < count; ++m)
            static_cast<Derived*>(modules[m])->template RunGroups<kRoutine>(start, groups);
    }
};

class ug_math_mult : public ug_math_rule<ug_math_mult>
{
public:
    ug_math_mult();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    static Float4 Combine(Float4 a, Float4 b) { return a * 10.0f * b; }
};

class ug_math_div : public ug_math_rule<ug_math_div>
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    static Float4 Combine(Float4 a, Float4 b) { return a * 0.1f / b; }
    // A static divisor: one reciprocal per range, then a multiplication per sample.
    void ProcessInput2Static(int32_t start, int32_t count);
};

// A streaming "Input 1" less a static "Input 2" of +0 V passes "Input 1" on (x - (+0) is x for
// every x, -0 included; a static -0 V would turn -0 into +0, so it does not pass).
class ug_math_sub : public ug_math_rule<ug_math_sub>
{
public:
    ug_math_sub();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    static Float4 Combine(Float4 a, Float4 b) { return a - b; }
};

// "Level Adj" and "Ring Modulator". With one input streaming and the other static at exactly 10 V
// the streaming input is passed on; a static 0 V makes the output a static 0.
class ug_multiplier : public ug_math_rule<ug_multiplier>
{
public:
    ug_multiplier();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    static Float4 Combine(Float4 a, Float4 b) { return a * b; }
};

class ug_math_ceil : public ug_generic_1_1
{
public:
    ug_base* CreateInstance() override;
    void ProcessRange(int32_t start, int32_t count) override;
};

class ug_math_floor : public ug_generic_1_1
{
public:
    ug_base* CreateInstance() override;
    void ProcessRange(int32_t start, int32_t count) override;
};

class ug_rectifier : public ug_generic_1_1
{
public:
    ug_base* CreateInstance() override;
    void ProcessRange(int32_t start, int32_t count) override;
};
