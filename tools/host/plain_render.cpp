// ts_plain_render tremolo|gain IN OUT: the plain program ts_host_benchmark holds ts_host to. It does
// the file work of a ts_host render with libsndfile alone: IN read 512 frames at a time, each block
// processed and written to OUT as 32-bit float WAVE. "tremolo" computes the shipped effect's audio
// at its defaults with the loop written for speed (halvane::VectorisedEffect), each block taken
// apart into channels and put together again as ts_host does; "gain" multiplies every sample by the
// (unity) level, as the 64-channel level test plug-in does.
// Exits 0 when the render is whole, 1 when a file cannot be opened, 2 on a wrong command line.

#include "tools/halvane/halvane_design.h"
#include "tools/halvane/vectorised_effect.h"

#include <sndfile.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kBlock = 512;
constexpr int kChannels = halvane::kChannels;

// The tremolo on one interleaved block of at most kBlock frames, taken apart into channels and put
// together again.
class PlainTremolo
{
public:
    explicit PlainTremolo(double rate)
        : effect_(std::make_unique<halvane::VectorisedEffect>(rate)),
          in_(kChannels, std::vector<float>(kBlock)), out_(kChannels, std::vector<float>(kBlock))
    {
        for (size_t c = 0; c < kChannels; ++c)
        {
            inPointers_[c] = in_[c].data();
            outPointers_[c] = out_[c].data();
        }
    }

    void Process(float* frames, sf_count_t count)
    {
        const auto n = static_cast<size_t>(count);
        for (size_t c = 0; c < kChannels; ++c)
        {
            for (size_t f = 0; f < n; ++f)
                in_[c][f] = frames[f * kChannels + c];
        }
        effect_->Process(inPointers_.data(), outPointers_.data(), static_cast<int32_t>(count));
        for (size_t c = 0; c < kChannels; ++c)
        {
            for (size_t f = 0; f < n; ++f)
                frames[f * kChannels + c] = out_[c][f];
        }
    }

private:
    std::unique_ptr<halvane::VectorisedEffect> effect_;
    std::vector<std::vector<float>> in_;
    std::vector<std::vector<float>> out_;
    std::array<const float*, kChannels> inPointers_{};
    std::array<float*, kChannels> outPointers_{};
};

int render(bool tremolo, const char* inPath, const char* outPath)
{
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(inPath, SFM_READ, &inInfo);
    if (!in)
        return 1;
    if (tremolo && inInfo.channels != kChannels)
    {
        sf_close(in);
        return 1;
    }
    // Made before the first block, as ts_host makes its plug-in.
    auto effect = tremolo ? std::make_unique<PlainTremolo>(inInfo.samplerate) : nullptr;
    volatile float level = 1.0f;
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(outPath, SFM_WRITE, &outInfo);
    if (!out)
    {
        sf_close(in);
        return 1;
    }
    std::vector<float> block(static_cast<size_t>(kBlock) * static_cast<size_t>(inInfo.channels));
    const float gain = level;
    bool whole = true;
    for (sf_count_t got; whole && (got = sf_readf_float(in, block.data(), kBlock)) > 0;)
    {
        if (effect)
        {
            effect->Process(block.data(), got);
        }
        else
        {
            for (float& sample : block)
                sample *= gain;
        }
        whole = sf_writef_float(out, block.data(), got) == got;
    }
    whole = sf_close(out) == 0 && whole;
    sf_close(in);
    return whole ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const bool tremolo = argc == 4 && std::strcmp(argv[1], "tremolo") == 0;
    if (argc != 4 || (!tremolo && std::strcmp(argv[1], "gain") != 0))
    {
        std::fprintf(stderr, "usage: ts_plain_render tremolo|gain IN OUT\n");
        return 2;
    }
    return render(tremolo, argv[2], argv[3]);
}
