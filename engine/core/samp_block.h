#pragma once
// The sample buffer behind an audio pin: one internal block of float samples.

#include <cstdint>

class USampBlock
{
public:
    // Room for `count` samples (count >= 0), zeroed, 32-byte aligned, with 32 spare bytes after the
    // last sample so that vector code may read and write up to 32 bytes past it. Made on the building
    // thread; used on the audio thread.
    explicit USampBlock(int32_t count);
    virtual ~USampBlock();
    USampBlock(const USampBlock&) = delete;
    USampBlock& operator=(const USampBlock&) = delete;

    int32_t Count() const { return count_; }
    // Writes `value` into every sample.
    void Fill(float value);

    float* samples;

private:
    int32_t count_;
};
