#include "plugin/processor/parameter_queue_curve.h"

#include <algorithm>

using namespace vst3;

ParameterQueueCurve::Cells::Cells(int32 samples, int64 blockStart)
    : numSamples(std::max(samples, 0)), cellSamples(CellSamples(samples))
{
    const int64 phase = (blockStart % cellSamples + cellSamples) % cellSamples;
    firstCellEnd = static_cast<int32>(cellSamples - phase);
}

ParameterQueueCurve::ParameterQueueCurve(IParamValueQueue& queue, const Cells& cells, ParamValue start)
    : reader_(queue, cells.numSamples), numSamples_(cells.numSamples), cellSamples_(cells.cellSamples)
{
    // Not a number counts as 0: a line to it would never end.
    const ParamValue from = start >= 0.0 ? std::min(start, 1.0) : 0.0;
    walk_ = Walk{reader_.Points(),
                 reader_.Points(),
                 true,
                 -1,
                 from,
                 -2,
                 0.0,
                 0,
                 cells.firstCellEnd,
                 false,
                 0,
                 0,
                 0.0,
                 from};
}

int32 ParameterQueueCurve::CellSamples(int32 numSamples)
{
    constexpr int64 kCells = TsAudioMaster::kHostCurveCells;
    return static_cast<int32>(std::max<int64>(kCellSamples, (int64{numSamples} + kCells - 1) / kCells));
}

namespace
{
using Walk = ParameterQueueCurve::Walk;

// The walk's steps, run for every cell of every automated parameter: all inline in Next, on a copy of
// the walk that never leaves it, so that its state stays in registers.
class CellWalk
{
public:
    CellWalk(const Walk& walk, QueuePointReader& reader, int32 numSamples, int32 cellSamples)
        : w(walk), reader_(reader), numSamples_(numSamples), cellSamples_(cellSamples)
    {
    }

    // Whether a point not yet taken is at hand (reading the next ones when needed).
    __attribute__((always_inline)) bool Pending()
    {
        if (w.point != w.pointsEnd)
            return true;
        if (!w.pointsLeft)
            return false;
        const int32 count = reader_.Fill();
        w.point = reader_.Points();
        w.pointsEnd = w.point + count;
        w.pointsLeft = count > 0 && reader_.More();
        return count > 0;
    }

    // The curve's value on sample `at` (not before the last one asked for).
    __attribute__((always_inline)) ParamValue ValueAt(int32 at)
    {
        while (Pending() && w.point->offset <= at)
        {
            const int32 offset = w.point->offset;
            const ParamValue value = w.point->value;
            if (value == w.fromValue)
            {
                w.plateauEnd = offset;
                w.plateauValue = value;
            }
            w.fromOffset = offset;
            w.fromValue = value;
            ++w.point;
        }
        if (w.point == w.pointsEnd)
            return w.fromValue;
        return w.fromValue + (w.point->value - w.fromValue) * (at - w.fromOffset) /
                                 static_cast<double>(w.point->offset - w.fromOffset);
    }

    // The next cell: its first and last sample in the block and the curve's value on the last;
    // false past the block.
    __attribute__((always_inline)) bool TakeCell(int32& first, int32& last, ParamValue& value)
    {
        if (w.held)
        {
            w.held = false;
            first = w.heldFirst;
            last = w.heldLast;
            value = w.heldValue;
            return true;
        }
        if (w.cellStart >= numSamples_)
            return false;
        first = w.cellStart;
        last = std::min(w.cellEnd, numSamples_) - 1;
        w.cellStart = w.cellEnd;
        w.cellEnd += cellSamples_;
        value = ValueAt(last);
        // A cell whose last point the curve holds still after ends on that point, so that a value
        // lands on its sample (ValueAt leaves a point at hand unless the queue has no more).
        if (w.fromOffset >= first && (w.point == w.pointsEnd || w.point->value == w.fromValue))
        {
            last = w.fromOffset;
            value = w.fromValue;
        }
        return true;
    }

    // Whether the curve stays where it was passed last for the rest of the block: every point still
    // to come holds that value (a queue whose value does not move is passed over without its cells).
    __attribute__((always_inline)) bool StaysStill()
    {
        if (w.held || w.fromValue != w.passed)
            return false;
        // Every point of the queue already read, so that the ones at hand are the last.
        if (w.pointsLeft && !Pending())
            return true;
        if (w.pointsLeft)
            return false;
        return std::all_of(w.point, w.pointsEnd,
                           [passed = w.passed](const QueuePointReader::Point& p)
                           { return p.value == passed; });
    }

    Walk w;

private:
    QueuePointReader& reader_;
    const int32 numSamples_;
    const int32 cellSamples_;
};
} // namespace

bool ParameterQueueCurve::Next(int32& offset, ParamValue& value, int32& samples)
{
    CellWalk walk(walk_, reader_, numSamples_, cellSamples_);
    Walk& w = walk.w;
    if (numSamples_ == 0)
    {
        // Every point lands on offset 0: the last one holds.
        const ParamValue v = walk.ValueAt(0);
        walk_ = w;
        if (v == w.passed)
            return false;
        walk_.passed = v;
        offset = 0;
        value = v;
        samples = 1;
        return true;
    }
    int32 first = 0;
    int32 last = 0;
    ParamValue end = 0.0;
    if (walk.StaysStill())
    {
        walk_ = w;
        return false;
    }
    do
    {
        if (!walk.TakeCell(first, last, end))
        {
            walk_ = w;
            return false;
        }
    } while (end == w.passed);
    // Where the curve held still at the value passed last inside the cell, the line starts after.
    if (w.plateauValue == w.passed && w.plateauEnd >= first - 1 && w.plateauEnd < last)
        first = w.plateauEnd + 1;

    // The line starts where the one before it ended, on the sample before its first. Each cell it
    // spans narrows the slopes that stay within the tolerance of that cell's value.
    const double fromX = first - 1.0;
    const double fromY = w.passed;
    double lowest = (end - kTolerance - fromY) / (last - fromX);
    double highest = (end + kTolerance - fromY) / (last - fromX);
    int32 nextFirst = 0;
    int32 nextLast = 0;
    ParamValue next = 0.0;
    while (walk.TakeCell(nextFirst, nextLast, next))
    {
        const double run = nextLast - fromX;
        const double slope = (next - fromY) / run;
        if (slope < lowest || slope > highest)
        {
            w.held = true;
            w.heldFirst = nextFirst;
            w.heldLast = nextLast;
            w.heldValue = next;
            break;
        }
        lowest = std::max(lowest, (next - kTolerance - fromY) / run);
        highest = std::min(highest, (next + kTolerance - fromY) / run);
        last = nextLast;
        end = next;
    }
    w.passed = end;
    walk_ = w;
    offset = first;
    value = end;
    samples = last - first + 1;
    return true;
}
