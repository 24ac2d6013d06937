#include "plugin/processor/parameter_queue_points.h"

#include <algorithm>
#include <cmath>

using namespace vst3;

QueueReading::QueueReading(int32 pointCount, int32 numSamples)
{
    const int64 most = numSamples > 0 ? 2 * int64{numSamples} : 1;
    steps = static_cast<int32>(std::clamp<int64>(pointCount, 0, most));
    last = pointCount - 1;
}

int32 offsetInsideBlock(int32 offset, int32 numSamples)
{
    return std::clamp(offset, 0, std::max(numSamples - 1, 0));
}

bool readQueuePoint(IParamValueQueue& queue, int32 index, int32 numSamples, int32 notBefore, int32& offset,
                    ParamValue& value)
{
    int32 at = 0;
    ParamValue v = 0.0;
    if (queue.getPoint(index, at, v) != kResultOk || !std::isfinite(v))
        return false;
    offset = std::max(offsetInsideBlock(at, numSamples), notBefore);
    value = std::clamp(v, 0.0, 1.0);
    return true;
}

ParameterQueuePoints::ParameterQueuePoints(IParamValueQueue& queue, int32 numSamples)
    : queue_(queue), numSamples_(numSamples), reading_(queue.getPointCount(), numSamples)
{
}

int64 ParameterQueuePoints::SpanOf(int32 offset) const
{
    return int64{offset} * TsAudioMaster::kHostPointsPerParameter / std::max(numSamples_, 1);
}

bool ParameterQueuePoints::Next(int32& offset, ParamValue& value)
{
    while (step_ < reading_.steps)
    {
        int32 at = 0;
        ParamValue v = 0.0;
        if (!readQueuePoint(queue_, reading_.IndexOf(step_++), numSamples_, lastOffset_, at, v))
            continue;
        lastOffset_ = at;
        if (held_ && v == heldValue_)
            continue;
        const bool passHeld = held_ && SpanOf(at) != SpanOf(heldOffset_);
        if (passHeld)
        {
            offset = heldOffset_;
            value = heldValue_;
        }
        held_ = true;
        heldOffset_ = at;
        heldValue_ = v;
        if (passHeld)
            return true;
    }
    if (!held_)
        return false;
    held_ = false;
    offset = heldOffset_;
    value = heldValue_;
    return true;
}
