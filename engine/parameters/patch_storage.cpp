/*
 * Keeps one value per patch for a parameter voice. Fixed-size values sit in one zero-initialised
 * block, where patch p starts at byte p times the value size. Variable-size values each get a heap
 * buffer with its own size and capacity. Values arrive either from a queue message payload, read
 * through the checked helpers of payload_reading, or from direct stores that report whether any
 * byte changed; Get hands back a pointer into storage. The base's dirty-flag vector defines
 * PatchCount(), so each ResizePatches re-lays the values first and then calls ResizeDirtyFlags to
 * bring the flag count to the same length.
 */
#include "patch_storage.h"

#include "payload_reading.h"

#include "engine/queue/message_streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

// A negative count clamps to zero, so a storage built with -3 patches has none and refuses every
// index.
PatchStorageBase::PatchStorageBase(int32_t patchCount) : dirty_(static_cast<size_t>(std::max(patchCount, 0)))
{
}

void PatchStorageBase::ResizeDirtyFlags(int32_t count)
{
    dirty_.resize(static_cast<size_t>(std::max(count, 0)));
}

// Fixed size

PatchStorageFixedSize::PatchStorageFixedSize(int32_t patchCount, int32_t valueSize)
    : PatchStorageBase(patchCount), valueSize_(std::max(valueSize, 0)),
      block_(static_cast<size_t>(PatchCount()) * static_cast<size_t>(valueSize_))
{
}

// For an out-of-range patch the value's bytes are still consumed, so the stream stays at the next
// field of the payload.
bool PatchStorageFixedSize::ReadFromStream(my_input_stream& stream, int32_t patch)
{
    if (!InRange(patch))
    {
        skipPayload(stream, valueSize_);
        return false;
    }
    // readPayload writes nothing when fewer than valueSize_ bytes remain, so a short payload
    // leaves the old value intact.
    return readPayload(stream, block_.data() + static_cast<size_t>(patch) * valueSize_, valueSize_);
}

bool PatchStorageFixedSize::SetIfChanged(const void* data, int32_t size, int32_t patch)
{
    if (!InRange(patch))
        return false;
    // Offset example: with 4-byte values, patch 2 starts at byte 8 of the block.
    uint8_t* stored = block_.data() + static_cast<size_t>(patch) * valueSize_;
    if (valueSize_ == sizeof(uint32_t))
    {
        // A float or an integer, as nearly every parameter holds: one comparison of the bits, where
        // the library's compare and copy of any size cost several times that (a host's automation
        // sets values many times a block).
        uint32_t now = 0;
        uint32_t before = 0;
        // Copying both sides into locals compares the bits without assuming either pointer is
        // aligned for uint32_t.
        std::memcpy(&now, data, sizeof now);
        std::memcpy(&before, stored, sizeof before);
        if (now == before)
            return false;
        std::memcpy(stored, &now, sizeof now);
        return true;
    }
    // The size argument is ignored: valueSize_ bytes are always read from `data`, so the caller
    // must supply at least that many.
    if (std::memcmp(stored, data, valueSize_) == 0)
        return false;
    std::memcpy(stored, data, valueSize_);
    return true;
}

PatchValue PatchStorageFixedSize::Get(int32_t patch) const
{
    if (!InRange(patch))
        return {};
    // The pointer stays valid only until ResizePatches swaps in a new block.
    return {block_.data() + static_cast<size_t>(patch) * valueSize_, valueSize_};
}

void PatchStorageFixedSize::ResizePatches(int32_t count)
{
    count = std::max(count, 0);
    const int32_t old = PatchCount();
    // The new block starts zeroed, which is what growing from zero patches leaves behind.
    std::vector<uint8_t> block(static_cast<size_t>(count) * valueSize_);
    if (count <= old)
    {
        // Shrinking copies the leading bytes: going from 3 patches of 4 bytes to 2 keeps the first
        // 8 bytes, that is, patches 0 and 1.
        std::copy_n(block_.begin(), block.size(), block.begin());
    }
    else if (old > 0)
    {
        // Because the loop starts at 0, existing patches 1..old-1 are also overwritten with patch
        // 0's value, not only the new ones.
        for (int32_t p = 0; p < count; ++p)
            std::copy_n(block_.begin(), valueSize_, block.begin() + static_cast<size_t>(p) * valueSize_);
    }
    block_.swap(block);
    // Existing dirty flags keep their state up to the new count, and added flags start clear.
    ResizeDirtyFlags(count);
}

// Variable size

PatchStorageVariableSize::PatchStorageVariableSize(int32_t patchCount)
    : PatchStorageBase(patchCount), entries_(static_cast<size_t>(PatchCount()))
{
}

bool PatchStorageVariableSize::ReadFromStream(my_input_stream& stream, int32_t patch)
{
    int32_t size = 0;
    // Without a full int32 count nothing is read or skipped; the remaining bytes are left to the
    // queue.
    if (!readPayloadInt32(stream, size))
        return false;
    // The count is checked against what is left before any allocation, so a huge count cannot make
    // a large buffer. A negative count skips nothing.
    if (!InRange(patch) || size < 0 || size > stream.BytesLeft())
    {
        skipPayload(stream, std::max(size, 0));
        return false;
    }
    Entry& entry = entries_[patch];
    // A buffer only grows here. A smaller value reuses the existing buffer and keeps its larger
    // capacity.
    if (entry.capacity < size)
    {
        // Room to spare, so that a text growing a little at a time (a shape drawn node by node)
        // seldom needs a new buffer on the audio thread.
        int32_t capacity = kSmallestGrownCapacity;
        // Example: for 600 bytes the capacity goes 256, 512, 1024. Once another doubling would
        // pass INT32_MAX, the capacity becomes exactly `size`.
        while (capacity < size)
            capacity = capacity > std::numeric_limits<int32_t>::max() / 2 ? size : capacity * 2;
        entry.buffer.reset(new uint8_t[capacity]);
        entry.capacity = capacity;
    }
    entry.size = size;
    // This read cannot fail, because `size` was already checked to be non-negative and within
    // BytesLeft(), so setting the size first never exposes unread bytes.
    return readPayload(stream, entry.buffer.get(), size);
}

void PatchStorageVariableSize::Assign(Entry& entry, const uint8_t* data, int32_t size)
{
    // A different size always reallocates to exactly that size, even when shrinking. An equal size
    // reuses the buffer. A never-filled entry has size 0, so storing an empty value there
    // allocates nothing and the buffer stays null.
    if (entry.size != size)
    {
        entry.buffer.reset(new uint8_t[size]);
        entry.capacity = size;
        entry.size = size;
    }
    if (size > 0)
        std::memcpy(entry.buffer.get(), data, size);
}

bool PatchStorageVariableSize::SetIfChanged(const void* data, int32_t size, int32_t patch)
{
    if (!InRange(patch) || size < 0)
        return false;
    Entry& entry = entries_[patch];
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The change is decided before Assign overwrites the entry. A null buffer counts as changed
    // even for an empty value.
    const bool changed = !entry.buffer || entry.size != size ||
                         (size > 0 && std::memcmp(entry.buffer.get(), bytes, size) != 0);
    Assign(entry, bytes, size);
    return changed;
}

bool PatchStorageVariableSize::TakeIfChanged(std::unique_ptr<uint8_t[]>& buffer, int32_t size, int32_t patch)
{
    if (!InRange(patch) || size < 0 || !buffer)
        return false;
    Entry& entry = entries_[patch];
    const bool changed = !entry.buffer || entry.size != size ||
                         (size > 0 && std::memcmp(entry.buffer.get(), buffer.get(), size) != 0);
    // An unchanged value leaves `buffer` with the caller.
    if (!changed)
        return false;
    // After the swap the caller holds the entry's old buffer, which may be null.
    std::swap(entry.buffer, buffer);
    entry.size = size;
    entry.capacity = size;
    return true;
}

PatchValue PatchStorageVariableSize::Get(int32_t patch) const
{
    if (!InRange(patch))
        return {};
    const Entry& entry = entries_[patch];
    // data is null for an entry that never held a buffer.
    return {entry.buffer.get(), entry.size};
}

void PatchStorageVariableSize::ResizePatches(int32_t count)
{
    count = std::max(count, 0);
    std::vector<Entry> entries(static_cast<size_t>(count));
    // Every new entry, index 0 included, gets a copy of old patch 0; the values of old patches 1
    // and up are dropped, even when shrinking. If old patch 0 has no buffer, all entries come out
    // empty and bufferless.
    if (!entries_.empty() && entries_[0].buffer)
    {
        // An empty patch-0 value leaves each new entry without a buffer, because Assign only
        // allocates when the size differs.
        for (Entry& entry : entries)
            Assign(entry, entries_[0].buffer.get(), entries_[0].size);
    }
    // The old entries and their buffers are freed when `entries` leaves scope.
    entries_.swap(entries);
    ResizeDirtyFlags(count);
}
