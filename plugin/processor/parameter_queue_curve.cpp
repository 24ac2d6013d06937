#include "plugin/processor/parameter_queue_curve.h"

#include <algorithm>

using namespace vst3;

ParameterQueueCurve::ParameterQueueCurve(IParamValueQueue& queue, int32 numSamples, int64 blockStart,
                                         ParamValue start)
    : reader_(queue, numSamples), numSamples_(std::max(numSamples, 0)), cellSamples_(CellSamples(numSamples)),
      fromValue_(std::clamp(start, 0.0, 1.0)), passed_(fromValue_)
{
    const int64 phase = (blockStart % cellSamples_ + cellSamples_) % cellSamples_;
    cellEnd_ = static_cast<int32>(cellSamples_ - phase);
}

int32 ParameterQueueCurve::CellSamples(int32 numSamples)
{
    constexpr int64 kCells = TsAudioMaster::kHostCurveCells;
    return static_cast<int32>(std::max<int64>(kCellSamples, (int64{numSamples} + kCells - 1) / kCells));
}

// ReadPoint, ValueAt and TakeCell run for every cell of every automated parameter: kept inside Next,
// where the cell's state can stay in registers.
__attribute__((always_inline)) inline bool ParameterQueueCurve::ReadPoint()
{
    pending_ = reader_.Next(pendingOffset_, pendingValue_);
    pointsLeft_ = pending_;
    return pending_;
}

__attribute__((always_inline)) inline ParamValue ParameterQueueCurve::ValueAt(int32 at)
{
    while ((pending_ || (pointsLeft_ && ReadPoint())) && pendingOffset_ <= at)
    {
        if (pendingValue_ == fromValue_)
        {
            plateauEnd_ = pendingOffset_;
            plateauValue_ = pendingValue_;
        }
        fromOffset_ = pendingOffset_;
        fromValue_ = pendingValue_;
        pending_ = false;
    }
    if (!pending_)
        return fromValue_;
    return fromValue_ + (pendingValue_ - fromValue_) * (at - fromOffset_) /
                            static_cast<double>(pendingOffset_ - fromOffset_);
}

__attribute__((always_inline)) inline bool ParameterQueueCurve::TakeCell(int32& first, int32& last,
                                                                         ParamValue& value)
{
    if (held_)
    {
        held_ = false;
        first = heldFirst_;
        last = heldLast_;
        value = heldValue_;
        return true;
    }
    if (cellStart_ >= numSamples_)
        return false;
    first = cellStart_;
    last = std::min(cellEnd_, numSamples_) - 1;
    cellStart_ = cellEnd_;
    cellEnd_ += cellSamples_;
    value = ValueAt(last);
    // A cell whose last point the curve holds still after ends on that point, so that a value lands
    // on its sample.
    if (fromOffset_ >= first && (!pending_ || pendingValue_ == fromValue_))
    {
        last = fromOffset_;
        value = fromValue_;
    }
    return true;
}

bool ParameterQueueCurve::Next(int32& offset, ParamValue& value, int32& samples)
{
    if (numSamples_ == 0)
    {
        // Every point lands on offset 0: the last one holds.
        const ParamValue v = ValueAt(0);
        if (v == passed_)
            return false;
        passed_ = v;
        offset = 0;
        value = v;
        samples = 1;
        return true;
    }
    int32 first = 0;
    int32 last = 0;
    ParamValue end = 0.0;
    do
    {
        // Once the last point is taken nothing moves any more.
        if ((!held_ && !pending_ && !pointsLeft_ && fromValue_ == passed_) || !TakeCell(first, last, end))
            return false;
    } while (end == passed_);
    // Where the curve held still at the value passed last inside the cell, the line starts after.
    if (plateauValue_ == passed_ && plateauEnd_ >= first - 1 && plateauEnd_ < last)
        first = plateauEnd_ + 1;

    // The line starts where the one before it ended, on the sample before its first. Each cell it
    // spans narrows the slopes that stay within the tolerance of that cell's value.
    const double fromX = first - 1.0;
    const double fromY = passed_;
    double lowest = (end - kTolerance - fromY) / (last - fromX);
    double highest = (end + kTolerance - fromY) / (last - fromX);
    int32 nextFirst = 0;
    int32 nextLast = 0;
    ParamValue next = 0.0;
    while (TakeCell(nextFirst, nextLast, next))
    {
        const double run = nextLast - fromX;
        const double slope = (next - fromY) / run;
        if (slope < lowest || slope > highest)
        {
            held_ = true;
            heldFirst_ = nextFirst;
            heldLast_ = nextLast;
            heldValue_ = next;
            break;
        }
        lowest = std::max(lowest, (next - kTolerance - fromY) / run);
        highest = std::min(highest, (next + kTolerance - fromY) / run);
        last = nextLast;
        end = next;
    }
    passed_ = end;
    offset = first;
    value = end;
    samples = last - first + 1;
    return true;
}
