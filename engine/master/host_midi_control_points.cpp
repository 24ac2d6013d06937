/*
 * Puts the block's MIDI points in time order by a natural merge sort: each pass merges
 * neighbouring ascending runs pairwise from one buffer into the other, and the buffers swap until
 * a pass finds one run.
 */
#include "engine/master/host_midi_control_points.h"

#include <algorithm>

void HostMidiControlPoints::Reserve(int32_t capacity)
{
    // A negative capacity leaves no room, so Add queues each message at once.
    messages_.assign(static_cast<size_t>(std::max(capacity, 0)), Message{});
    merged_.assign(messages_.size(), Message{});
    count_ = 0;
}

bool HostMidiControlPoints::MergeRuns(const Message* from, Message* to, int32_t count)
{
    const auto earlier = [](const Message& a, const Message& b) { return a.offset < b.offset; };
    const Message* const end = from + count;
    const Message* first = from;
    bool one = true;
    while (first != end)
    {
        const Message* middle = std::is_sorted_until(first, end, earlier);
        const Message* last = middle == end ? end : std::is_sorted_until(middle, end, earlier);
        one = one && middle == end && first == from;
        // Stable: of points on one sample, those of the first run come first.
        to = std::merge(first, middle, middle, last, to, earlier);
        first = last;
    }
    return one;
}

const HostMidiControlPoints::Message* HostMidiControlPoints::Sorted()
{
    Message* from = messages_.data();
    Message* to = merged_.data();
    // Offsets 10,30,0,30,20 merge to 0,10,30,30 and 20, then to one run.
    while (!MergeRuns(from, to, count_))
        std::swap(from, to);
    return from;
}
