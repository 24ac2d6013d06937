#pragma once
// The values a plug-in instance keeps across rebuilds of its engine, keyed by (container handle,
// host-control id): polyphony, voice reserve, oversampling, patch cables, silence optimisation,
// tuning. Entries stay in insertion order and are never removed.
//
// Each engine has its own store (its shell port), used on the thread that holds the engine; a new
// engine's store starts as a copy of the running one's. Reading a kept value and storing bytes of
// the size already kept allocate nothing.

#include "engine/core/i_ts_shell_dsp.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class PersistentValueStore
{
public:
    // A view of the value kept under the key. When none is kept, a copy of `defaultValue` is kept
    // from now on and `defaultValue` itself is returned, so every later read gives those bytes
    // whatever default it passes.
    ByteView Get(int32_t containerHandle, int32_t hostControl, ByteView defaultValue);
    // Keeps a copy of `value` under the key; true when the kept bytes differed in size or content
    // (or nothing was kept). A view handed out earlier keeps pointing at the key's bytes while their
    // size stays the same; bytes replaced by a value of another size stay readable until
    // ReleaseReplaced().
    bool Set(int32_t containerHandle, int32_t hostControl, ByteView value);
    // Frees the bytes that Set replaced. Only while no engine holds views of them (a rebuild).
    void ReleaseReplaced() { replaced_.clear(); }

    // The room a copy needs: entries, and bytes of the largest value.
    struct Room
    {
        size_t entries = 0;
        size_t bytes = 0;
    };
    // Empties the store and makes room for a copy: `room.entries` entries of `room.bytes` bytes.
    void MakeRoom(Room room);
    // Copies every entry into `target`, whose room MakeRoom made; false, with the room needed in
    // `needed`, when it is too small. [the thread that changes this store, no allocation]
    bool CopyInto(PersistentValueStore& target, Room& needed) const;
    // After a copy: the room that was not used goes. [the thread that made the room]
    void DropUnusedRoom() { entries_.resize(used_); }

private:
    struct Entry
    {
        int32_t containerHandle;
        int32_t hostControl;
        std::vector<uint8_t> bytes;
    };

    Entry* Find(int32_t containerHandle, int32_t hostControl);

    std::deque<Entry> entries_;
    std::vector<std::vector<uint8_t>> replaced_;
    size_t used_ = 0; // entries a copy filled
};
