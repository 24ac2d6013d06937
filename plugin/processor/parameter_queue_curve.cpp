#include "plugin/processor/parameter_queue_curve.h"

#include "plugin/processor/parameter_queue_points.h"

#include <algorithm>

using namespace vst3;

ParameterQueueCurve::ParameterQueueCurve(IParamValueQueue& queue, int32 numSamples, int64 blockStart,
                                         ParamValue start)
    : queue_(queue), numSamples_(numSamples), reading_(queue.getPointCount(), numSamples),
      cellSamples_(CellSamples(numSamples)), fromValue_(std::clamp(start, 0.0, 1.0)), passed_(fromValue_)
{
    const int64 phase = (blockStart % cellSamples_ + cellSamples_) % cellSamples_;
    cellEnd_ = static_cast<int32>(cellSamples_ - phase);
}

int32 ParameterQueueCurve::CellSamples(int32 numSamples)
{
    constexpr int64 kCells = TsAudioMaster::kHostCurveCells;
    return static_cast<int32>(std::max<int64>(kCellSamples, (int64{numSamples} + kCells - 1) / kCells));
}

bool ParameterQueueCurve::ReadPoint()
{
    while (step_ < reading_.steps)
    {
        if (readQueuePoint(queue_, reading_.IndexOf(step_++), numSamples_, std::max(fromOffset_, 0),
                           pendingOffset_, pendingValue_))
        {
            pending_ = true;
            return true;
        }
    }
    return false;
}

bool ParameterQueueCurve::Next(int32& offset, ParamValue& value)
{
    for (;;)
    {
        int32 at = 0;
        ParamValue v = 0.0;
        if (!pending_ && !ReadPoint())
        {
            // Past the queue's last point its value holds: only the cell under way is left.
            if (!cellHasPoint_)
                return false;
            cellHasPoint_ = false;
            at = fromOffset_;
            v = fromValue_;
        }
        else if (!cellStartPassed_)
        {
            // The cell's first sample lies between the last point taken (before the cell) and the
            // next one; a point on that sample passes as the cell's own.
            cellStartPassed_ = true;
            if (pendingOffset_ == cellStart_)
                continue;
            at = cellStart_;
            v = fromValue_ + (pendingValue_ - fromValue_) * (cellStart_ - fromOffset_) /
                                 static_cast<double>(pendingOffset_ - fromOffset_);
        }
        else if (pendingOffset_ < cellEnd_)
        {
            fromOffset_ = pendingOffset_;
            fromValue_ = pendingValue_;
            pending_ = false;
            cellHasPoint_ = true;
            continue;
        }
        else
        {
            // The next point lies past the cell under way, which is done.
            const bool hadPoint = cellHasPoint_;
            cellStart_ = cellEnd_;
            cellEnd_ += cellSamples_;
            cellHasPoint_ = false;
            cellStartPassed_ = false;
            if (!hadPoint)
                continue;
            at = fromOffset_;
            v = fromValue_;
        }
        if (v != passed_)
        {
            passed_ = v;
            offset = at;
            value = v;
            return true;
        }
    }
}
