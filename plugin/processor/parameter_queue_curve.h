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

    // `blockStart`: the stream's sample at the block's first; `start`: where the parameter stands
    // (0..1). `numSamples` 0 or less: a block without samples, where every point lands on offset 0.
    ParameterQueueCurve(vst3::IParamValueQueue& queue, vst3::int32 numSamples, vst3::int64 blockStart,
                        vst3::ParamValue start);

    // The samples of a cell in a block of `numSamples`.
    static vst3::int32 CellSamples(vst3::int32 numSamples);

    // The next line to pass on: from `offset` (inside the block, after the line before it) to
    // `value` (0..1) on its `samples`th sample (at least 1, ending inside the block); false when
    // there are no more. A point the queue cannot give, or whose value is not finite, is absent from
    // the curve.
    bool Next(vst3::int32& offset, vst3::ParamValue& value, vst3::int32& samples);

private:
    // The next point of the queue into pending_, or false.
    bool ReadPoint();
    // The curve's value on sample `at` (not before the last one asked for).
    vst3::ParamValue ValueAt(vst3::int32 at);
    // The next cell: its first and last sample in the block and the curve's value on the last;
    // false past the block.
    bool TakeCell(vst3::int32& first, vst3::int32& last, vst3::ParamValue& value);

    QueuePointReader reader_;
    const vst3::int32 numSamples_;
    const vst3::int32 cellSamples_;
    // The curve's last point at or before the sample asked for, and the next one once read.
    vst3::int32 fromOffset_ = -1;
    vst3::ParamValue fromValue_;
    bool pending_ = false;
    bool pointsLeft_ = true;
    vst3::int32 pendingOffset_ = 0;
    vst3::ParamValue pendingValue_ = 0.0;
    // The last sample of the latest stretch between two points of equal value, and that value.
    vst3::int32 plateauEnd_ = -2;
    vst3::ParamValue plateauValue_ = 0.0;
    // The cell under way, [cellStart_, cellEnd_).
    vst3::int32 cellStart_ = 0;
    vst3::int32 cellEnd_;
    // A cell taken that a line could not reach, which starts the next one.
    bool held_ = false;
    vst3::int32 heldFirst_ = 0;
    vst3::int32 heldLast_ = 0;
    vst3::ParamValue heldValue_ = 0.0;
    vst3::ParamValue passed_; // the value passed on last
};
