#pragma once
// The MIDI that a host's MIDI controls (control changes, the channel pressure and the pitch bend as
// host parameters) bring in one block, gathered from all their queues and then queued on the engine
// in time order. The engine keeps each module's events sorted by walking back from its latest one:
// queued queue after queue, each control's points would walk back past every later point of the
// controls before it. Queued in time order, each one lands at once, and the modules get exactly what
// they got queue after queue: the engine orders MIDI of one sample by the order it was queued, and
// points of one sample keep the order of their queues and, within a queue, of their points. (A pin
// value of the same sample goes before its MIDI whenever either was queued, so parameters queued
// between the controls change nothing.)

#include <cstddef>
#include <cstdint>
#include <vector>

// [audio thread, no allocation; Reserve on the building thread]
class HostMidiControlPoints
{
public:
    // Makes room for `capacity` messages and touches it, so that the audio thread meets no new page.
    // A block that brings more (a host sending one control in several queues) is queued in parts,
    // each in time order, in the order the parts came; with no room each message is queued at once.
    // [building thread]
    void Reserve(int32_t capacity);

    // A message of `size` bytes (1 to 3) `offset` samples into the coming block; what was added
    // before is queued first when the room is full.
    template <class Target> void Add(Target& target, int32_t offset, const uint8_t* bytes, int32_t size)
    {
        if (count_ == static_cast<int32_t>(messages_.size()))
        {
            Flush(target);
            if (messages_.empty())
            {
                target.QueueHostMidi(offset, bytes, size);
                return;
            }
        }
        Message& m = messages_[static_cast<size_t>(count_++)];
        m.offset = offset;
        m.size = static_cast<uint8_t>(size < 0 ? 0 : size > 3 ? 3 : size);
        for (int32_t i = 0; i < m.size; ++i)
            m.bytes[i] = bytes[i];
    }
    // Queues what was added on `target` (TsAudioMaster, through QueueHostMidi) in time order, the
    // points of one sample in the order they were added, and empties.
    template <class Target> void Flush(Target& target)
    {
        const Message* sorted = Sorted();
        for (int32_t i = 0; i < count_; ++i)
            target.QueueHostMidi(sorted[i].offset, sorted[i].bytes, sorted[i].size);
        count_ = 0;
    }

private:
    struct Message
    {
        int32_t offset;
        uint8_t bytes[3];
        uint8_t size;
    };
    // Merges the runs of `count` messages in time order at `from` pairwise into `to`; true when
    // they were one run already (left as they are in `from`).
    static bool MergeRuns(const Message* from, Message* to, int32_t count);
    // The messages added, in time order.
    const Message* Sorted();

    int32_t count_ = 0;
    std::vector<Message> messages_;
    std::vector<Message> merged_;
};
