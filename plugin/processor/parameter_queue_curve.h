#pragma once
// The points of one host parameter queue for a parameter that moves continuously, read as the VST3
// interfaces define a queue: a piecewise-linear curve, each point joined to the one before it by a
// straight line, where the parameter stood before the block counting as a point at offset -1. A host
// sends a jump as two points on adjacent samples, and a ramp over several blocks as one point at
// each block's end; past the last point its value holds.
//
// The engine takes values on samples, so the curve is passed on cell by cell: the stream is cut into
// cells of kCellSamples samples counted from its first sample, whatever the host's blocks, or of
// more in a block longer than TsAudioMaster::kHostCurveCells such cells, so that a block passes at
// most TsAudioMaster::HostCurvePoints(its samples) values. Each cell passes the curve's value at its
// first sample and, when it holds points, its last point on that point's sample, so that a jump
// lands on its sample. A value repeating the one passed before it is passed over. A ramp thus arrives
// as steps of at most one cell, which the patch's de-click filters smooth, at any block size.

#include "engine/master/ts_audio_master.h"
#include "plugin/processor/parameter_queue_points.h"
#include "vst/parameter_changes.h"

// Reads one queue, cell by cell. [audio thread, no allocation]
class ParameterQueueCurve
{
public:
    static constexpr vst3::int32 kCellSamples = TsAudioMaster::kHostCurveCellSamples;

    // `blockStart`: the stream's sample at the block's first; `start`: where the parameter stands
    // (0..1). `numSamples` 0 or less: a block without samples, where every point lands on offset 0.
    ParameterQueueCurve(vst3::IParamValueQueue& queue, vst3::int32 numSamples, vst3::int64 blockStart,
                        vst3::ParamValue start);

    // The samples of a cell in a block of `numSamples`.
    static vst3::int32 CellSamples(vst3::int32 numSamples);

    // The next value to pass on, at an offset inside the block after the one before it, within 0..1;
    // false when there are no more. A point the queue cannot give, or whose value is not finite, is
    // absent from the curve.
    bool Next(vst3::int32& offset, vst3::ParamValue& value);

private:
    // The next point of the queue into pending_, or false.
    bool ReadPoint();

    vst3::IParamValueQueue& queue_;
    const vst3::int32 numSamples_;
    const QueueReading reading_;
    const vst3::int32 cellSamples_;
    vst3::int32 step_ = 0;
    // The curve's last point taken, and the next one once read.
    vst3::int32 fromOffset_ = -1;
    vst3::ParamValue fromValue_;
    bool pending_ = false;
    vst3::int32 pendingOffset_ = 0;
    vst3::ParamValue pendingValue_ = 0.0;
    // The cell under way, [cellStart_, cellEnd_), whether its first sample's value was passed on,
    // and whether a point of it was taken.
    vst3::int32 cellStart_ = 0;
    vst3::int32 cellEnd_;
    bool cellStartPassed_ = false;
    bool cellHasPoint_ = false;
    vst3::ParamValue passed_; // the value passed on last
};
