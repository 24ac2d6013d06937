#pragma once
// The sample buffer behind an audio pin: one internal block of float samples.

#include <cstdint>

class USampBlock
{
public:
    enum class Storage
    {
        kOwned, // the block's own samples
        kView,  // memory of someone else's (a host's buffer): its user sets `samples` and keeps it valid
    };

    // Owned: room for `count` samples (count >= 0), zeroed, 32-byte aligned, with 32 spare bytes
    // after the last sample so that vector code may read and write up to 32 bytes past it, cut from
    // slabs the process's blocks share (slab_pool.h). A view starts with no samples and has no
    // spare room. Made and deleted on a building thread; used on the audio thread.
    explicit USampBlock(int32_t count, Storage storage = Storage::kOwned);
    virtual ~USampBlock();
    USampBlock(const USampBlock&) = delete;
    USampBlock& operator=(const USampBlock&) = delete;

    int32_t Count() const { return count_; }
    bool IsView() const { return view_; }
    // Writes `value` into every sample.
    void Fill(float value);

    float* samples = nullptr;

private:
    int32_t count_;
    bool view_;
};
