#pragma once
// The whole of an AudioData as the source or the sink of a streaming render.

#include "vst/host/audio_data.h"
#include "vst/host/render.h"

namespace host
{

// Reads `audio` from its start; channels it does not have are silent.
class MemorySource final : public AudioSource
{
public:
    explicit MemorySource(const AudioData& audio) : audio_(audio) {}
    double sampleRate() const override { return audio_.sampleRate; }
    int64_t frames() const override { return audio_.frames(); }
    void read(float* const* channels, int count, int n) override;

private:
    const AudioData& audio_;
    int64_t position_ = 0;
};

// Fills `audio` from its start: `channels` channels of `frames` samples, made at construction.
class MemorySink final : public AudioSink
{
public:
    MemorySink(AudioData& audio, int channels, int64_t frames);
    void write(const float* const* channels, int count, int n) override;

private:
    AudioData& audio_;
    int64_t position_ = 0;
};

} // namespace host
