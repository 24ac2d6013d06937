#pragma once
// The points of one host parameter queue for a parameter that moves continuously, read as the VST3
// interfaces define a queue: a piecewise-linear curve, each point joined to the one before it by a
// straight line, where the parameter stood before the block counting as a point at offset -1. A host
// sends a jump as two points on adjacent samples, and a ramp over several blocks as one point at
// each block's end; past the last point its value holds.
//
// The engine follows the curve line by line: the stream is cut into cells of kCellSamples samples
// counted from its first sample, whatever the host's blocks, or of more in a block longer than
// TsAudioMaster::kHostCurveCells such cells, and the curve is taken on each cell's last sample
// (inside the block), or on its last point where the curve holds still after it. A line runs from a cell's
// first sample to such a value; it goes on over the following cells while the curve's value on each of their
// last samples lies within kTolerance of it, so that a smooth curve passes as a few lines a block, which the
// modules that follow lines glide along. A cell in which the curve does not move passes nothing; a line
// starts after the points where the curve held still (a host's jump as two points on adjacent samples), so
// that a jump lands on its sample. A block passes at most TsAudioMaster::HostCurvePoints(its samples) lines.

#include "engine/master/ts_audio_master.h"
#include "plugin/processor/queue_point_reader.h"
#include "vst/parameter_changes.h"

#include <algorithm>

// Reads one queue, cell by cell, and passes its lines. [audio thread, no allocation]
class ParameterQueueCurve
{
public:
    static constexpr vst3::int32 kCellSamples = TsAudioMaster::kHostCurveCellSamples;
    // How far (normalised) a line may pass from the curve on the cells' last samples it spans.
    static constexpr double kTolerance = 1.0 / 4096;

    // The cells of one block, the same for every queue of it.
    struct Cells
    {
        // `blockStart`: the stream's sample at the block's first. `numSamples` 0 or less: a block
        // without samples, where every point lands on offset 0.
        Cells(vst3::int32 numSamples, vst3::int64 blockStart);

        vst3::int32 numSamples;   // 0 or more
        vst3::int32 cellSamples;  // CellSamples(numSamples)
        vst3::int32 firstCellEnd; // one past the first cell's last sample
    };

    // The samples of a cell in a block of `numSamples`.
    static vst3::int32 CellSamples(vst3::int32 numSamples);

    // Passes the block's lines of `queue` in order, each as pass(offset, value, samples): from
    // `offset` (inside the block, after the line before it) to `value` (0..1) on its `samples`th
    // sample (at least 1, ending inside the block). `start`: where the parameter stands (0..1; not a
    // number counts as 0). A point the queue cannot give, or whose value is not finite, is absent
    // from the curve.
    template <typename Pass>
    static void PassLines(vst3::IParamValueQueue& queue, const Cells& cells, vst3::ParamValue start,
                          Pass&& pass);
};

// One function over the whole block, so that the walk's state stays in registers: as members, the
// reader's calls to the host would make the compiler write each back on every point.
template <typename Pass>
void ParameterQueueCurve::PassLines(vst3::IParamValueQueue& queue, const Cells& cells, vst3::ParamValue start,
                                    Pass&& pass)
{
    using vst3::int32;
    using vst3::ParamValue;
    const int32 numSamples = cells.numSamples;
    const int32 cellSamples = cells.cellSamples;
    QueuePointReader reader(queue, numSamples);
    // The reader's points not yet taken, [point, pointsEnd), and whether it may give more.
    const QueuePointReader::Point* point = reader.Points();
    const QueuePointReader::Point* pointsEnd = point;
    bool pointsLeft = true;
    // The curve's last point at or before the sample asked for; not a number counts as 0, since a
    // line to it would never end.
    int32 fromOffset = -1;
    ParamValue fromValue = start >= 0.0 ? std::min(start, 1.0) : 0.0;
    // The last sample of the latest stretch between two points of equal value, and that value.
    int32 plateauEnd = -2;
    ParamValue plateauValue = 0.0;
    // The cell under way, [cellStart, cellEnd).
    int32 cellStart = 0;
    int32 cellEnd = cells.firstCellEnd;
    ParamValue passed = fromValue; // the value passed on last

    // Whether a point not yet taken is at hand (reading the next ones when needed).
    const auto pending = [&]() __attribute__((always_inline))
    {
        if (point != pointsEnd)
            return true;
        if (!pointsLeft)
            return false;
        const int32 count = reader.Fill();
        point = reader.Points();
        pointsEnd = point + count;
        pointsLeft = count > 0 && reader.More();
        return count > 0;
    };
    // The curve's value on sample `at` (not before the last one asked for).
    const auto valueAt = [&](int32 at) __attribute__((always_inline))
    {
        while (pending() && point->offset <= at)
        {
            if (point->value == fromValue)
            {
                plateauEnd = point->offset;
                plateauValue = point->value;
            }
            fromOffset = point->offset;
            fromValue = point->value;
            ++point;
        }
        if (point == pointsEnd)
            return fromValue;
        // On a point (a host's points on the cells' ends): what the line from it gives there, the
        // product below being a zero of the sign that sum takes, without its division.
        if (at == fromOffset)
            return fromValue + 0.0;
        return fromValue + (point->value - fromValue) * (at - fromOffset) /
                               static_cast<double>(point->offset - fromOffset);
    };
    // The next cell: its first and last sample in the block and the curve's value on the last;
    // false past the block.
    const auto takeCell = [&](int32 & first, int32 & last, ParamValue & value) __attribute__((always_inline))
    {
        if (cellStart >= numSamples)
            return false;
        first = cellStart;
        last = std::min(cellEnd, numSamples) - 1;
        cellStart = cellEnd;
        cellEnd += cellSamples;
        value = valueAt(last);
        // A cell whose last point the curve holds still after ends on that point, so that a value
        // lands on its sample (valueAt leaves a point at hand unless the queue has no more).
        if (fromOffset >= first && (point == pointsEnd || point->value == fromValue))
        {
            last = fromOffset;
            value = fromValue;
        }
        return true;
    };

    if (numSamples == 0)
    {
        // Every point lands on offset 0: the last one holds.
        const ParamValue v = valueAt(0);
        if (v != passed)
            pass(0, v, 1);
        return;
    }
    // The cell a line starts from: [first, last], the curve's value `end` on its last sample. A cell
    // that the line before could not reach is held over and starts the next one.
    int32 first = 0;
    int32 last = 0;
    ParamValue end = 0.0;
    bool held = false;
    for (;;)
    {
        if (!held)
        {
            // Once every point still to come holds the value passed last, nothing moves any more.
            if (fromValue == passed && (!pending() || !pointsLeft) &&
                std::all_of(point, pointsEnd,
                            [passed](const QueuePointReader::Point& p) { return p.value == passed; }))
                return;
            if (!takeCell(first, last, end))
                return;
        }
        held = false;
        while (end == passed)
        {
            if (!takeCell(first, last, end))
                return;
        }
        // Where the curve held still at the value passed last inside the cell, the line starts after.
        if (plateauValue == passed && plateauEnd >= first - 1 && plateauEnd < last)
            first = plateauEnd + 1;

        // The line starts where the one before it ended, on the sample before its first. Each cell it
        // spans narrows the slopes that stay within the tolerance of that cell's value.
        const double fromX = first - 1.0;
        const double fromY = passed;
        double lowest = (end - kTolerance - fromY) / (last - fromX);
        double highest = (end + kTolerance - fromY) / (last - fromX);
        int32 nextFirst = 0;
        int32 nextLast = 0;
        ParamValue next = 0.0;
        while (takeCell(nextFirst, nextLast, next))
        {
            const double run = nextLast - fromX;
            const double slope = (next - fromY) / run;
            if (slope < lowest || slope > highest)
            {
                held = true;
                break;
            }
            lowest = std::max(lowest, (next - kTolerance - fromY) / run);
            highest = std::min(highest, (next + kTolerance - fromY) / run);
            last = nextLast;
            end = next;
        }
        passed = end;
        pass(first, end, last - first + 1);
        if (held)
        {
            first = nextFirst;
            last = nextLast;
            end = next;
        }
    }
}
