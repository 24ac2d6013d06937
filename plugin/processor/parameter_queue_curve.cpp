/*
 * Sizes a block's cells and places the first cell's end by the stream position, so cells line up
 * across blocks.
 */
#include "plugin/processor/parameter_queue_curve.h"

#include <algorithm>

using namespace vst3;

ParameterQueueCurve::Cells::Cells(int32 samples, int64 blockStart)
    : numSamples(std::max(samples, 0)), cellSamples(CellSamples(samples))
{
    // Adding cellSamples before the second modulo keeps the phase in 0..cellSamples − 1 for a
    // negative blockStart; with cells of 32 and blockStart −5, the phase is 27 and firstCellEnd is
    // 5.
    const int64 phase = (blockStart % cellSamples + cellSamples) % cellSamples;
    firstCellEnd = static_cast<int32>(cellSamples - phase);
}

int32 ParameterQueueCurve::CellSamples(int32 numSamples)
{
    constexpr int64 kCells = TsAudioMaster::kHostCurveCells;
    // Ceiling of numSamples / kCells, computed in int64 so adding kCells − 1 cannot overflow
    // int32; never below kCellSamples, which is also the result for zero or negative numSamples.
    return static_cast<int32>(std::max<int64>(kCellSamples, (int64{numSamples} + kCells - 1) / kCells));
}
