/*
 * Wraps a QueuePointReader and holds one point back until a point in a later span, or the end of
 * the reader, releases it.
 */
#include "plugin/processor/parameter_queue_points.h"

#include <algorithm>

using namespace vst3;

ParameterQueuePoints::ParameterQueuePoints(IParamValueQueue& queue, int32 numSamples)
    : reader_(queue, numSamples), numSamples_(numSamples)
{
}

int64 ParameterQueuePoints::SpanOf(int32 offset) const
{
    // The int64 widens offset times span count so the product cannot overflow int32; max covers
    // blocks without samples, whose offsets are all 0.
    return int64{offset} * TsAudioMaster::kHostPointsPerParameter / std::max(numSamples_, 1);
}

bool ParameterQueuePoints::Next(int32& offset, ParamValue& value)
{
    int32 at = 0;
    ParamValue v = 0.0;
    while (reader_.Next(at, v))
    {
        if (held_ && v == heldValue_)
            continue;
        const int64 span = SpanOf(at);
        // A point in a new span makes the held point final, while a newer point in the same span
        // replaces it.
        const bool passHeld = held_ && span != heldSpan_;
        if (passHeld)
        {
            offset = heldOffset_;
            value = heldValue_;
        }
        held_ = true;
        heldOffset_ = at;
        heldValue_ = v;
        heldSpan_ = span;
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
