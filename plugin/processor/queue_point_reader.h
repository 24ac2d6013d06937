#pragma once
// The points of one host parameter queue as the engine may take them, each read from the host once,
// in order. What a block reads of a queue, whatever point count it claims: no host input may make a
// block's work outgrow what a host sending a point on every sample costs. A block of n samples reads
// at most n + 1 points of a queue, a block without samples one: the queue's first points up to n,
// then its last, whose value holds at the block's end. Points on the block's last sample collapse to
// the queue's last: once a point lands there, every later one would too, and only the last is read
// (where it cannot be given, the one that landed first holds). A point the queue cannot give, or
// whose value is not finite, is absent; every other point's offset is kept inside the block and not
// before the point before it, its value clamped to 0..1.

#include "vst/parameter_changes.h"

// A host's sample offset kept inside a block of `numSamples` (offset 0 in a block without samples).
vst3::int32 offsetInsideBlock(vst3::int32 offset, vst3::int32 numSamples);

// Reads one queue a few points at a time, so that the host's queue is asked once per point and
// its caller walks plain values. [audio thread, no allocation]
class QueuePointReader
{
public:
    // `numSamples` 0 or less: a block without samples, where every point lands on offset 0.
    QueuePointReader(vst3::IParamValueQueue& queue, vst3::int32 numSamples);

    struct Point
    {
        vst3::int32 offset;
        vst3::ParamValue value;
    };

    // The next point the engine may take; false when there are no more.
    bool Next(vst3::int32& offset, vst3::ParamValue& value)
    {
        if (next_ == count_ && Fill() == 0)
            return false;
        offset = points_[next_].offset;
        value = points_[next_].value;
        ++next_;
        return true;
    }

    // Reads the next points into Points(), in place of those before, and answers how many: 0 when
    // the queue has none left. For a caller that walks the points itself rather than through Next.
    vst3::int32 Fill();
    const Point* Points() const { return points_; }
    // Whether a Fill may still give points.
    bool More() const { return step_ < steps_; }

private:
    static constexpr vst3::int32 kChunk = 32;

    vst3::IParamValueQueue& queue_;
    const vst3::int32 numSamples_;
    vst3::int32 steps_;    // the number of points to read at most
    vst3::int32 last_;     // the queue index of the last of them
    vst3::int32 step_ = 0; // of the next point to read
    vst3::int32 notBefore_ = 0;
    vst3::int32 count_ = 0;
    vst3::int32 next_ = 0;
    Point points_[kChunk];
};
