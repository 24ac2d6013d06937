#pragma once
// The points of one host parameter queue as the engine takes them for a parameter with steps (a
// list, a switch, an integer) or a MIDI control; a parameter that moves continuously follows the
// curve through them instead (parameter_queue_curve.h). A host may set a parameter on
// several samples of one block (a step on its own sample and again at the block's end, a ramp with a
// point on every sample): every point is passed on at its own sample, in order, so that a step
// reaches the audio on its sample. How many the engine keeps room for bounds them: the block is cut
// into TsAudioMaster::kHostPointsPerParameter equal spans (of at least one sample), and of the
// points in one span only the last is passed on. A point repeating the value of the one before it
// changes nothing and is passed over. So a queue with one point gives that point, points on distinct
// spans all pass, a point on every sample of a long block arrives as a staircase with a step per
// span, each on its own sample, and the value that holds at the block's end is always the queue's
// last point's.

#include "engine/master/ts_audio_master.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "plugin/processor/queue_point_reader.h"
#include "vst/parameter_changes.h"

// Reads one queue, point by point. [audio thread, no allocation]
class ParameterQueuePoints
{
public:
    // `numSamples` 0 or less: a block without samples, where every point lands on offset 0.
    ParameterQueuePoints(vst3::IParamValueQueue& queue, vst3::int32 numSamples);

    // The next point to pass on, at an offset inside the block and not before the one before it,
    // its value within 0..1; false when there are no more (queue_point_reader.h says which points
    // a block reads).
    bool Next(vst3::int32& offset, vst3::ParamValue& value);

private:
    vst3::int64 SpanOf(vst3::int32 offset) const;

    QueuePointReader reader_;
    const vst3::int32 numSamples_;
    // The last point taken and not yet passed on: a later one in its span may replace it.
    bool held_ = false;
    vst3::int32 heldOffset_ = 0;
    vst3::ParamValue heldValue_ = 0.0;
    vst3::int64 heldSpan_ = 0;

    static_assert(TsAudioMaster::kHostPointsPerParameter > 0);
};

// Passes on the points of a patch parameter's queue as set(offset, normalized). Where the parameter
// has steps (dsp_patch_parameter_base::HostStep), only the points that select a step other than the
// one it holds, each on its own sample: the rest would change nothing, and cost only their step here.
// The step held is read back after each point set, since setting a value may change which patch is
// current. Without steps (or without a parameter), every point. [audio thread, no allocation]
template <typename Set>
void passHostPoints(ParameterQueuePoints& points, const dsp_patch_parameter_base* parameter, Set&& set)
{
    int32_t held = 0;
    if (parameter != nullptr && !parameter->HeldHostStep(held))
        parameter = nullptr;
    vst3::int32 offset = 0;
    vst3::ParamValue value = 0.0;
    while (points.Next(offset, value))
    {
        const float normalized = static_cast<float>(value);
        int32_t step = 0;
        if (parameter != nullptr && parameter->HostStep(normalized, step) && step == held)
            continue;
        set(offset, normalized);
        if (parameter != nullptr && !parameter->HeldHostStep(held))
            parameter = nullptr;
    }
}
