#pragma once
// The output ramp that classic modules embed to move an audio output smoothly: a jump, a linear move
// or a cubic (smoothstep) move over n samples, with stream-state announcements on the output and a
// hold phase that writes the reached value for one more block so that the owner may sleep.
//
// The owner sets `output`, `buffer`, `holdCount` (the block size), `current` and `target` (the
// output's initial value), the differences (0) and `arrived` (false) in its Start. [audio thread]

#include <cstdint>

class UPlug;

class OutputRamp
{
public:
    enum CurveKind : int32_t
    {
        kJump = 0,
        kLinear = 1,
        kCubic = 2,
    };

    // Starts a move to `target` over `samples` samples, from the sample at `timestamp`. Nothing
    // happens when the target is unchanged and no move is under way. With samples <= 0 the move is a
    // jump, otherwise it takes `curveKind`. A move longer than one sample announces streaming at
    // `timestamp`.
    void SetTarget(int64_t timestamp, float newTarget, int32_t samples);
    // Starts a straight move to `newTarget` over `samples` samples (at least 1) from the sample at
    // `timestamp`, following a line drawn from outside (a host's automation): streaming is announced,
    // and on arrival the target is written for `samples` more samples, still streaming, before the
    // arrival is announced, so that the next line of a curve continues the stream without a change
    // of state. Nothing happens when the target is unchanged and no move is under way.
    void FollowLine(int64_t timestamp, float newTarget, int32_t samples);
    // Sets up the differences of a smoothstep move: the values written are
    // current + D (3t^2 - 2t^3) for t = k/n, k = 1..n; the last one is exactly the target.
    void StartCubic(float newTarget, int32_t samples);
    // Writes the move into buffer[start, start + count). On arrival the target is written, a single
    // value is announced at that sample, the rest of the range takes the target and the answer is
    // false; true while the move goes on.
    bool Render(int32_t start, int32_t count);
    // While arrived: writes the reached value into the first min(count, holdCount) samples and answers
    // whether the owner may sleep (only once the hold counter was already used up). While moving:
    // Render; on arrival the hold counter starts again at one block.
    bool RenderAndHold(int32_t start, int32_t count);
    // The Start of owners whose output begins at 0 and moves linearly (usual length 4): the hold
    // counter at one block, no move under way.
    void StartLinearAtZero(int32_t blockSize);
    // A resumed owner writes its reached value for one whole block again.
    void RestartHold(int32_t blockSize);

    float current = 0.0f;    // the value reached so far
    UPlug* output = nullptr; // the audio output the ramp drives
    int32_t length = 0;      // the owner's usual move length in samples (callers pass it)
    int32_t curveKind = kLinear;
    int32_t holdCount = 0;   // samples still to write after arrival
    float* buffer = nullptr; // the output's sample buffer
    bool arrived = false;    // no move in progress
    float firstDifference = 0.0f;
    float secondDifference = 0.0f;
    float thirdDifference = 0.0f;
    float running = 0.0f;  // the value written at the next sample
    int32_t remaining = 0; // samples of the move after the next one
    float target = 0.0f;

private:
    bool cubicMove_ = false; // the third difference takes part (smoothstep moves only)
    int32_t lineTail_ = 0;   // samples the target is held streaming after a followed line arrives
};
