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
    const int64 most = numSamples > 0 ? 2 * int64{numSamples} : 1;
    steps_ = static_cast<int32>(std::clamp<int64>(pointCount, 0, most));
    last_ = pointCount - 1;
}

bool QueuePointReader::Fill()
{
    count_ = 0;
    next_ = 0;
    while (count_ < kChunk && step_ < steps_)
    {
        // The last step reads the queue's last point, whose value holds at the block's end.
        const int32 index = step_ + 1 < steps_ ? step_ : last_;
        ++step_;
        int32 at = 0;
        ParamValue v = 0.0;
        if (queue_.getPoint(index, at, v) != kResultOk || !std::isfinite(v))
            continue;
        notBefore_ = std::max(offsetInsideBlock(at, numSamples_), notBefore_);
        points_[count_++] = {notBefore_, std::clamp(v, 0.0, 1.0)};
    }
    return count_ > 0;
}
