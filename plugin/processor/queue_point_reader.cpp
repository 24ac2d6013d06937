#include "plugin/processor/queue_point_reader.h"

#include <algorithm>
#include <cmath>

using namespace vst3;

int32 offsetInsideBlock(int32 offset, int32 numSamples)
{
    return std::clamp(offset, 0, std::max(numSamples - 1, 0));
}

QueuePointReader::QueuePointReader(IParamValueQueue& queue, int32 numSamples)
    : queue_(queue), numSamples_(numSamples)
{
    const int32 pointCount = queue.getPointCount();
    const int64 most = numSamples > 0 ? int64{numSamples} + 1 : 1;
    steps_ = static_cast<int32>(std::clamp<int64>(pointCount, 0, most));
    last_ = pointCount - 1;
}

int32 QueuePointReader::Fill()
{
    // Locals, not members, across the host's calls: the compiler cannot tell that the host leaves
    // this reader alone, and would write each member back on every point.
    IParamValueQueue& queue = queue_;
    const int32 steps = steps_;
    const int32 lastSample = std::max(numSamples_ - 1, 0);
    int32 step = step_;
    int32 notBefore = notBefore_;
    int32 count = 0;
    Point* const points = points_;
    // Set once: a host answering kResultOk without writing them leaves a value already checked.
    int32 at = 0;
    ParamValue v = 0.0;
    while (count < kChunk && step < steps)
    {
        // The last step reads the queue's last point, whose value holds at the block's end.
        const int32 index = step + 1 < steps ? step : last_;
        ++step;
        if (queue.getPoint(index, at, v) != kResultOk)
            continue;
        // One comparison each for what a host sends: a value in 0..1 and an offset before the last
        // sample.
        if (!(v >= 0.0 && v <= 1.0))
        {
            if (!std::isfinite(v))
                continue;
            v = v < 0.0 ? 0.0 : 1.0;
        }
        if (static_cast<uint32>(at) >= static_cast<uint32>(lastSample))
        {
            if (at >= lastSample)
            {
                at = lastSample;
                step = std::max(step, steps - 1); // the rest land here too: only the last is read
            }
            else
                at = 0;
        }
        notBefore = std::max(at, notBefore);
        points[count].offset = notBefore;
        points[count].value = v;
        ++count;
    }
    step_ = step;
    notBefore_ = notBefore;
    count_ = count;
    next_ = 0;
    return count;
}
