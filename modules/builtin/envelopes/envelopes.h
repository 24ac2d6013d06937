#pragma once
// Gate-driven envelopes.
//
// `ug_envelope_base` is a segment envelope: each segment moves the level linearly toward its target
// at a rate set by a control voltage (exponential in volts: a full-scale move takes
// 2^(10 v - 6.6667) seconds for v volts / 10), one segment holds while the gate is high (sustain) and
// the last one falls to 0. The output is the level times the "Overall Level" input. Every input may
// be static or streaming; the envelope picks a routine for each combination and sleeps once it
// rests with nothing streaming.
//
// "ADSR" (`ug_adsr`), plugs 0 "Gate", 1 "Attack", 2 "Decay", 3 "Sustain", 4 "Release",
// 5 "Overall Level", 6 "Signal Out"; segments attack (to 10 V), decay then sustain (to "Sustain"),
// release (to 0). The gate is high above 0 V. A rising gate starts the attack from the present
// level; a falling gate goes to the release from the present level.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/common/ug_control.h"

#include <array>
#include <cstdint>

class ug_envelope_base : public ug_control
{
public:
    ug_envelope_base();
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // A resumed voice starts idle and takes its gate afresh at the module clock.
    void Resume() override;

    // Per-sample level change for a rate input of `rate` (volts / 10), always positive; a rate too
    // slow to represent gives 0 (the segment then holds), not a number reads as 0 V.
    static float RateOf(float rate, float sampleRate);

protected:
    static constexpr int32_t kMaxSegments = 4;

    struct Segment
    {
        int32_t ratePlug = -1;  // plug index, -1 none
        int32_t levelPlug = -1; // plug index, -1: the fixed level
        float fixedLevel = 0.0f;
    };

    // Derived classes fill these before Start; their pin descriptions point audio pins' buffer
    // members at `buffers_`, indexed by plug.
    std::array<Segment, kMaxSegments> segments_{};
    std::array<float*, 8> buffers_{};
    int32_t sustainSegment_ = 0;
    int32_t finalSegment_ = 0; // its target is always 0

private:
    // What the inner routine does in the current segment.
    enum class Inner
    {
        HoldStatic,      // fill one block with level x overall, then only advance
        HoldIdle,        // the block is written: nothing to write
        HoldFollowLevel, // level plug x overall, per sample
        HoldScaled,      // level x "Overall Level", per sample
        Move,            // per-sample move toward the target
    };

    void ApplyGate(float gate, int64_t time, int32_t position);
    void NextSegment(int64_t time, int32_t position);
    void EnterSegment(int64_t time, int32_t position);
    // The process routine: scans the gate while it streams, else runs the inner routine.
    void Run(int32_t start, int32_t count);
    // Runs the inner routine over [position, position + count), moving to the next segment where
    // one ends.
    void RunInner(int32_t position, int32_t count);
    // The inner routine once; answers how many samples it wrote.
    int32_t InnerStep(int32_t position, int32_t count);
    template <bool RateStreams, bool LevelStreams, bool OverallStreams>
    int32_t Move(int32_t position, int32_t count);
    // The plug's sample at a block position; 0 for a plug without buffer.
    float SampleAt(int32_t plugIndex, int32_t position) const;
    bool Streams(int32_t plugIndex) const;

    static void ResumeGate(ug_base* module, const TimedEvent* event);

    using MoveRoutine = int32_t (ug_envelope_base::*)(int32_t position, int32_t count);

    int32_t outputPlug_ = -1;
    int32_t gatePlug_ = -1;
    int32_t overallPlug_ = -1;

    int32_t current_ = 0;     // segment index
    int32_t samplesLeft_ = 0; // of a counted move
    bool moving_ = false;
    bool segmentDone_ = false; // the move reached its target: the next step enters the next segment
    float rate_ = 0.0f;        // signed level change per sample
    float direction_ = 1.0f;   // the sign of the move, fixed at entry
    float level_ = 0.0f;       // before the overall level
    float target_ = 0.0f;
    float staticOverall_ = 1.0f;
    bool gateHigh_ = false;
    bool released_ = true;
    bool gateStreams_ = false;
    Inner inner_ = Inner::HoldStatic;
    MoveRoutine move_ = nullptr;
};

class ug_adsr : public ug_envelope_base
{
public:
    ug_adsr();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
};
