#pragma once
// The points of one host parameter queue as the engine takes them for a parameter with steps (a
// list, a switch, an integer) or a MIDI control; a parameter that moves continuously follows the
// curve through them instead (parameter_queue_curve.h). A host may set a parameter on
// several samples of one block (a step on its own sample and again at the block's end, a ramp with a
// point on every sample): every point is passed on at its own sample, in order, so that a step
// reaches the audio on its sample. How many the engine keeps room for bounds them: the block is cut
// into TsAudioMaster::kHostPointsPerParameter equal spans (of at least one sample), and of the
// points in one span only the last is passed on. A point repeating the value of the one before it
// changes nothing and is passed over. So a queue with one point gives that point, points on distinct
// spans all pass, a point on every sample of a long block arrives as a staircase with a step per
// span, each on its own sample, and the value that holds at the block's end is always the queue's
// last point's.

#include "engine/master/ts_audio_master.h"
#include "vst/parameter_changes.h"

// What a block reads of a queue, whatever point count it claims: no host input may make a block's
// work outgrow its length. A block of n samples reads at most 2 n points of a queue (a point on
// every sample, and a step on its sample again), a block without samples one: the queue's first
// points up to one fewer than that, then its last, whose value holds at the block's end.
class QueueReading
{
public:
    QueueReading(vst3::int32 pointCount, vst3::int32 numSamples);
    // The number of points to read, and the queue index of the `step`th (0 <= step < steps).
    vst3::int32 steps;
    vst3::int32 IndexOf(vst3::int32 step) const { return step + 1 < steps ? step : last; }

private:
    vst3::int32 last;
};

// A host's sample offset kept inside a block of `numSamples` (offset 0 in a block without samples).
vst3::int32 offsetInsideBlock(vst3::int32 offset, vst3::int32 numSamples);

// Point `index` of `queue` as the engine may take it: its offset kept inside a block of
// `numSamples` and not before `notBefore`, its value clamped to 0..1. False for a point the queue
// cannot give and for a value that is not finite: such a point is absent, and the parameter keeps
// what the other points give it. [audio thread, no allocation]
bool readQueuePoint(vst3::IParamValueQueue& queue, vst3::int32 index, vst3::int32 numSamples,
                    vst3::int32 notBefore, vst3::int32& offset, vst3::ParamValue& value);

// Reads one queue, point by point. [audio thread, no allocation]
class ParameterQueuePoints
{
public:
    // `numSamples` 0 or less: a block without samples, where every point lands on offset 0.
    ParameterQueuePoints(vst3::IParamValueQueue& queue, vst3::int32 numSamples);

    // The next point to pass on, at an offset inside the block and not before the one before it,
    // its value within 0..1; false when there are no more. A point the queue cannot give, or whose
    // value is not finite, is skipped.
    bool Next(vst3::int32& offset, vst3::ParamValue& value);

private:
    vst3::int64 SpanOf(vst3::int32 offset) const;

    vst3::IParamValueQueue& queue_;
    const vst3::int32 numSamples_;
    const QueueReading reading_;
    vst3::int32 step_ = 0;
    vst3::int32 lastOffset_ = 0; // of the last point read, so that offsets never go back
    // The last point taken and not yet passed on: a later one in its span may replace it.
    bool held_ = false;
    vst3::int32 heldOffset_ = 0;
    vst3::ParamValue heldValue_ = 0.0;

    static_assert(TsAudioMaster::kHostPointsPerParameter > 0);
};
