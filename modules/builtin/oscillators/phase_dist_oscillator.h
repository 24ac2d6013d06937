#pragma once
// "Phase Dist Osc": reads one shared cosine table through a piecewise-linear phase transfer curve
// (a wave program) whose breakpoints "Modulation Depth" (0..9.7 V) moves. Three programs are
// resonant: a cosine at 10 x depth + 1 times the frequency under a window. With "Wave2" set, the two
// programs alternate cycle by cycle. A slow follower (3.5 Hz) removes the output's offset. Above the
// cosine table's limit the output is silent.
//
// The oscillator streams from Start on and never sleeps.
// [audio thread, except DescribePins and Start on the building thread]

#include "engine/core/ug_base.h"

#include <array>
#include <cstdint>

class ug_oscillator_pd : public ug_base
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    // One corner of a transfer curve. Plain programs: x = base + depth x slope. Resonant programs:
    // x = base, and `slope` is the window value.
    struct Breakpoint
    {
        float xBase;
        float y;
        float slope;
    };
    struct Program
    {
        int32_t first = 0; // index of its first breakpoint
        int32_t count = 0;
        bool resonant = false;
    };

    static constexpr int32_t kMaxBreakpoints = 12;

    // The programs of "Wave1" and, unless it is -1, "Wave2".
    void BuildPrograms();
    void AppendProgram(int32_t wave);
    uint32_t IncrementFor(float pitch) const;
    void ChooseRoutine();

    template <bool PitchStreams> void RenderWave(int32_t start, int32_t count);
    void RenderSilence(int32_t start, int32_t count);

    float* pitch_ = nullptr;
    float* depth_ = nullptr;
    float* output_ = nullptr;
    int16_t wave1_ = 0;
    int16_t wave2_ = 0;
    int16_t freqScale_ = 0;

    const float* cosine_ = nullptr;
    uint32_t cosineLimit_ = 0;
    std::array<Breakpoint, kMaxBreakpoints> breakpoints_{};
    int32_t breakpointCount_ = 0;
    std::array<Program, 2> programs_{};
    int32_t programCount_ = 0;
    int32_t program_ = 0; // the program of the current cycle
    int32_t segment_ = 0; // the breakpoint that starts the current segment, within the program
    uint32_t phase_ = 0;
    uint32_t increment_ = 0;
    float offset_ = 0.0f;      // the tracked offset
    float followRate_ = 0.0f;  // 2 sin(2 pi 3.5 Hz / sample rate)
    float cyclesPerHz_ = 0.0f; // 2^32 / sample rate
};
