// libFuzzer target: arbitrary bytes as one host parameter queue in one block, read both as the
// points of a parameter with steps and as the curve of one that moves continuously. The bytes: the
// block's length (int16, any sign), its first sample in the stream (int32), where the parameter
// stands (one byte, 0 to 255 for 0..1), the point count the queue claims beyond the points it
// holds (one byte: 0, or 2^31 - 1 from 128 on), then points of an offset (int32) and a value (the
// bits of a double: NaN, infinities and numbers of any size), a value whose first bit is set giving
// no point at all. Whatever the bytes, each point is asked of the queue at most once and no more
// points than one more than the block's samples, what passes lies inside the block, in order,
// within 0..1 and within the engine's bound, and the last value passed is the one the queue leaves
// at the block's end.

#include "engine/master/ts_audio_master.h"
#include "plugin/processor/parameter_queue_curve.h"
#include "plugin/processor/parameter_queue_points.h"
#include "vst/parameter_changes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using namespace vst3;

struct Point
{
    int32 offset;
    ParamValue value;
    bool readable;
};

// The queue the bytes describe; counts how often each point is asked for.
class BytesQueue : public IParamValueQueue
{
public:
    BytesQueue(std::vector<Point> points, int32 claimed) : points_(std::move(points)), claimed_(claimed) {}

    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    ParamID getParameterId() override { return 0; }
    int32 getPointCount() override { return claimed_; }
    tresult getPoint(int32 index, int32& offset, ParamValue& value) override
    {
        ++asks;
        if (index < 0 || index >= claimed_)
            return kResultFalse;
        if (index < static_cast<int32>(points_.size()))
        {
            if (++asked_[static_cast<size_t>(index)] > 1)
                __builtin_trap(); // each point is asked for once
            if (!points_[static_cast<size_t>(index)].readable)
                return kResultFalse;
            offset = points_[static_cast<size_t>(index)].offset;
            value = points_[static_cast<size_t>(index)].value;
            return kResultOk;
        }
        return kResultFalse;
    }
    tresult addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

    void Rewind()
    {
        asked_.assign(points_.size(), 0);
        asks = 0;
    }

    int64_t asks = 0;

private:
    std::vector<Point> points_;
    std::vector<int> asked_ = std::vector<int>(points_.size(), 0);
    int32 claimed_;
};

template <class T> T take(const uint8_t*& data, std::size_t& size)
{
    T value{};
    const std::size_t n = std::min(size, sizeof value);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const int32 numSamples = take<int16_t>(data, size);
    const int64 blockStart = take<int32_t>(data, size);
    const double start = take<uint8_t>(data, size) / 255.0;
    const bool claimsMore = take<uint8_t>(data, size) >= 128;
    std::vector<Point> points;
    while (size >= sizeof(int32) + sizeof(double))
    {
        Point p{};
        p.offset = take<int32_t>(data, size);
        uint64_t bits = take<uint64_t>(data, size);
        std::memcpy(&p.value, &bits, sizeof bits);
        p.readable = !(p.offset < 0 && p.offset % 7 == 0); // some points the queue cannot give
        points.push_back(p);
    }
    const auto held = static_cast<int32>(points.size());
    BytesQueue queue(points, claimsMore ? INT32_MAX : held);

    // The value the queue leaves at the block's end: its last point, or the last readable finite
    // point of those a block reads before it (queue_point_reader.h).
    const int32 claimed = queue.getPointCount();
    const int64 most = numSamples > 0 ? int64{numSamples} + 1 : 1;
    const auto steps = static_cast<int32>(std::min<int64>(claimed, most));
    const int32 lastSample = std::max(numSamples - 1, 0);
    bool ends = false;
    double end = 0.0;
    int32 reached = 0;
    for (int32 step = 0; step < steps; ++step)
    {
        const int32 index = step + 1 < steps ? step : claimed - 1;
        if (index < held && points[static_cast<size_t>(index)].readable &&
            std::isfinite(points[static_cast<size_t>(index)].value))
        {
            ends = true;
            end = std::clamp(points[static_cast<size_t>(index)].value, 0.0, 1.0);
            // Once a point lands on the block's last sample, only the queue's last is read.
            reached = std::max(std::clamp(points[static_cast<size_t>(index)].offset, 0, lastSample), reached);
            if (reached == lastSample)
                step = std::max(step, steps - 2);
        }
    }

    int32 offset = 0;
    ParamValue value = 0.0;
    {
        ParameterQueuePoints stepped(queue, numSamples);
        int32 passed = 0;
        int32 after = 0;
        double last = 0.0;
        while (stepped.Next(offset, value))
        {
            check(offset >= after && offset <= lastSample && value >= 0.0 && value <= 1.0);
            check(++passed <= TsAudioMaster::kHostPointsPerParameter);
            after = offset;
            last = value;
        }
        check(passed > 0 ? ends && last == end : !ends);
        check(queue.asks <= most);
    }

    queue.Rewind();
    {
        const double from = start;
        int32 passed = 0;
        int32 after = 0;
        double last = from;
        ParameterQueueCurve::PassLines(queue, ParameterQueueCurve::Cells(numSamples, blockStart), start,
                                       [&](int32 at, ParamValue to, int32 samples)
                                       {
                                           check(at >= after && samples >= 1 &&
                                                 int64{at} + samples - 1 <= lastSample);
                                           check(to >= 0.0 && to <= 1.0);
                                           check(++passed <= TsAudioMaster::HostCurvePoints(numSamples));
                                           after = numSamples > 0 ? at + samples : 0;
                                           last = to;
                                       });
        check(last == (ends ? end : from));
        check(queue.asks <= most);
    }
    return 0;
}
