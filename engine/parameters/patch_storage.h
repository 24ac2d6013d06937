#pragma once
// The values of one voice of a DSP-side patch parameter, one per patch (program), with one dirty flag
// per patch that marks values still to be reported to the controller. Fixed-size values (int, float,
// bool) live in one contiguous block; variable-size values (text, blob) in one buffer per patch.
//
// Patch indices outside 0..PatchCount()-1 are refused everywhere: nothing is read, stored or
// returned for them. [audio thread, built on the building thread]

#include <cstdint>
#include <memory>
#include <vector>

class my_input_stream;

// One stored value: its bytes (null for a variable entry that never held a buffer) and its size.
struct PatchValue
{
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

class PatchStorageBase
{
public:
    explicit PatchStorageBase(int32_t patchCount);
    virtual ~PatchStorageBase() = default;
    PatchStorageBase(const PatchStorageBase&) = delete;
    PatchStorageBase& operator=(const PatchStorageBase&) = delete;

    // Reads one value of `patch` from a message payload (fixed: the value size; variable: an int32
    // byte count, then the bytes). Returns false, storing nothing, when the patch is outside the
    // storage, the count is negative or larger than what is left of the payload, or the payload
    // ends early; the value's bytes are then skipped as far as the payload holds them.
    virtual bool ReadFromStream(my_input_stream& stream, int32_t patch) = 0;
    // Stores `size` bytes into `patch`; true when the stored bytes changed.
    virtual bool SetIfChanged(const void* data, int32_t size, int32_t patch) = 0;
    // The value of `patch`; empty for a patch outside the storage.
    virtual PatchValue Get(int32_t patch) const = 0;
    // Re-lays the values for `count` patches; new dirty flags are clear. [building thread]
    virtual void ResizePatches(int32_t count) = 0;

    int32_t PatchCount() const { return static_cast<int32_t>(dirty_.size()); }
    bool InRange(int32_t patch) const { return patch >= 0 && patch < PatchCount(); }
    bool IsDirty(int32_t patch) const { return InRange(patch) && dirty_[patch]; }
    void SetDirty(int32_t patch, bool dirty)
    {
        if (InRange(patch))
            dirty_[patch] = dirty;
    }

protected:
    void ResizeDirtyFlags(int32_t count);

private:
    std::vector<bool> dirty_;
};

class PatchStorageFixedSize final : public PatchStorageBase
{
public:
    // The block is zeroed; the parameter fills it during set-up.
    PatchStorageFixedSize(int32_t patchCount, int32_t valueSize);

    bool ReadFromStream(my_input_stream& stream, int32_t patch) override;
    // Compares and copies ValueSize() bytes; `size` is not used.
    bool SetIfChanged(const void* data, int32_t size, int32_t patch) override;
    PatchValue Get(int32_t patch) const override;
    // Keeps the first `count` patches when shrinking; growing fills every patch with patch 0.
    void ResizePatches(int32_t count) override;

    int32_t ValueSize() const { return valueSize_; }

private:
    int32_t valueSize_;
    std::vector<uint8_t> block_;
};

class PatchStorageVariableSize final : public PatchStorageBase
{
public:
    explicit PatchStorageVariableSize(int32_t patchCount);

    // Keeps a buffer at least as large as the value read (growing it to a power of two of at least
    // kSmallestGrownCapacity bytes); the entry's size becomes the count.
    bool ReadFromStream(my_input_stream& stream, int32_t patch) override;
    // Changed unless the entry has a buffer of the same size with equal bytes. A new size replaces
    // the buffer (an empty value then leaves an empty, non-null buffer). A negative size is refused.
    bool SetIfChanged(const void* data, int32_t size, int32_t patch) override;
    PatchValue Get(int32_t patch) const override;
    // SetIfChanged without allocating: a changed value takes `buffer` (non-null, `size` bytes) and
    // hands the entry's old buffer back in it.
    bool TakeIfChanged(std::unique_ptr<uint8_t[]>& buffer, int32_t size, int32_t patch);
    // Fills every patch with a copy of patch 0.
    void ResizePatches(int32_t count) override;

    static constexpr int32_t kSmallestGrownCapacity = 256;

private:
    struct Entry
    {
        int32_t size = 0;
        int32_t capacity = 0;
        std::unique_ptr<uint8_t[]> buffer;
    };
    void Assign(Entry& entry, const uint8_t* data, int32_t size);

    std::vector<Entry> entries_;
};
