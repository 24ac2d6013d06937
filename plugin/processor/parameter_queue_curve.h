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

// Reads one queue, cell by cell. [audio thread, no allocation]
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

    // `start`: where the parameter stands (0..1; not a number counts as 0).
    ParameterQueueCurve(vst3::IParamValueQueue& queue, const Cells& cells, vst3::ParamValue start);
    ParameterQueueCurve(vst3::IParamValueQueue& queue, vst3::int32 numSamples, vst3::int64 blockStart,
                        vst3::ParamValue start)
        : ParameterQueueCurve(queue, Cells(numSamples, blockStart), start)
    {
    }
    // The walk points into the reader's points.
    ParameterQueueCurve(const ParameterQueueCurve&) = delete;
    ParameterQueueCurve& operator=(const ParameterQueueCurve&) = delete;

    // The samples of a cell in a block of `numSamples`.
    static vst3::int32 CellSamples(vst3::int32 numSamples);

    // The next line to pass on: from `offset` (inside the block, after the line before it) to
    // `value` (0..1) on its `samples`th sample (at least 1, ending inside the block); false when
    // there are no more. A point the queue cannot give, or whose value is not finite, is absent from
    // the curve.
    bool Next(vst3::int32& offset, vst3::ParamValue& value, vst3::int32& samples);

    // Where the walk stands between lines. Next works on a copy in locals, which the compiler keeps
    // in registers: the reader's calls to the host would otherwise make it write every member back
    // on every point.
    struct Walk
    {
        // The reader's points not yet taken, [point, pointsEnd), and whether it may give more.
        const QueuePointReader::Point* point;
        const QueuePointReader::Point* pointsEnd;
        bool pointsLeft;
        // The curve's last point at or before the sample asked for.
        vst3::int32 fromOffset;
        vst3::ParamValue fromValue;
        // The last sample of the latest stretch between two points of equal value, and that value.
        vst3::int32 plateauEnd;
        vst3::ParamValue plateauValue;
        // The cell under way, [cellStart, cellEnd).
        vst3::int32 cellStart;
        vst3::int32 cellEnd;
        // A cell taken that a line could not reach, which starts the next one.
        bool held;
        vst3::int32 heldFirst;
        vst3::int32 heldLast;
        vst3::ParamValue heldValue;
        vst3::ParamValue passed; // the value passed on last
    };

private:
    QueuePointReader reader_;
    const vst3::int32 numSamples_;
    const vst3::int32 cellSamples_;
    Walk walk_;
};
