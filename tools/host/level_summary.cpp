#include "tools/host/level_summary.h"

#include "tools/host/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace host
{
namespace
{
// "nan" and "inf" for what is not a finite level.
std::string linear(double level)
{
    return std::isnan(level)   ? std::string("nan")
           : std::isinf(level) ? std::string("inf")
                               : formatFixed(level, 6);
}

std::string decibels(double level)
{
    return std::isnan(level)   ? std::string("nan")
           : std::isinf(level) ? std::string("inf")
           : level > 0.0       ? formatFixed(20.0 * std::log10(level), 2)
                               : std::string("-inf");
}

// At least one space after the text, however long it is.
std::string padded(std::string text, std::size_t width)
{
    text.append(text.size() < width ? width - text.size() : 1, ' ');
    return text;
}

using Lanes = float __attribute__((vector_size(16)));

float lane(float v, int)
{
    return v;
}

float lane(Lanes v, int w)
{
    return v[w];
}

// The levels of `n` interleaved frames (`stride` floats apart) of the channels that the lanes of
// `V` hold side by side from `frames` on, added into `peaks` and `sums` at those channels. Each
// channel's squares add up in the order LevelMeter::write adds them, so both give the same sums:
// eight float sums, one for each place of a frame within a run of eight, then the frames past the
// last run in double.
template <typename V> void measureFrames(const float* frames, int stride, int n, double* peaks, double* sums)
{
    constexpr int kRun = 8;
    V peak[kRun] = {};
    V sum[kRun] = {};
    const auto row = static_cast<std::ptrdiff_t>(stride);
    int i = 0;
    for (; i + kRun <= n; i += kRun)
    {
        for (int m = 0; m < kRun; ++m)
        {
            V v;
            std::memcpy(&v, frames + (i + m) * row, sizeof v);
            const V magnitude = v < 0.0f ? -v : v;
            peak[m] = magnitude > peak[m] ? magnitude : peak[m];
            sum[m] += v * v;
        }
    }
    for (int w = 0; w < static_cast<int>(sizeof(V) / sizeof(float)); ++w)
    {
        float peakLeft = 0.0f;
        double sumLeft = 0.0;
        for (int j = i; j < n; ++j)
        {
            const float x = frames[j * row + w];
            peakLeft = std::max(peakLeft, std::fabs(x));
            sumLeft += static_cast<double>(x) * static_cast<double>(x);
        }
        double blockPeak = peakLeft;
        double blockSum = sumLeft;
        for (int m = 0; m < kRun; ++m)
        {
            blockPeak = std::max(blockPeak, static_cast<double>(lane(peak[m], w)));
            blockSum += static_cast<double>(lane(sum[m], w));
        }
        peaks[w] = std::max(peaks[w], blockPeak);
        sums[w] += blockSum;
    }
}
} // namespace

void LevelMeter::grow(int count)
{
    if (peaks_.size() < static_cast<std::size_t>(count))
    {
        peaks_.resize(static_cast<std::size_t>(count), 0.0);
        sums_.resize(static_cast<std::size_t>(count), 0.0);
    }
}

bool LevelMeter::writeFrames(const float* frames, int count, int n)
{
    grow(count);
    constexpr int kWidth = 4;
    int c = 0;
    for (; c + kWidth <= count; c += kWidth)
    {
        measureFrames<Lanes>(frames + c, count, n, peaks_.data() + c, sums_.data() + c);
    }
    for (; c < count; ++c)
    {
        measureFrames<float>(frames + c, count, n, peaks_.data() + c, sums_.data() + c);
    }
    frames_ += n;
    return true;
}

void LevelMeter::write(const float* const* channels, int count, int n)
{
    grow(count);
    // Four lanes at a time, two sets of them, so the loop runs at memory speed: a block's squares
    // add up in float lanes (a few hundred values each), the blocks' sums in double; the peak is
    // exact in float.
    constexpr int kWidth = 4;
    for (int c = 0; c < count; ++c)
    {
        const float* x = channels[c];
        Lanes peak[2] = {};
        Lanes sum[2] = {};
        int i = 0;
        for (; i + 2 * kWidth <= n; i += 2 * kWidth)
        {
            for (int k = 0; k < 2; ++k)
            {
                Lanes v;
                std::memcpy(&v, x + i + k * kWidth, sizeof v);
                const Lanes magnitude = v < 0.0f ? -v : v;
                peak[k] = magnitude > peak[k] ? magnitude : peak[k];
                sum[k] += v * v;
            }
        }
        float peakLeft = 0.0f;
        double sumLeft = 0.0;
        for (; i < n; ++i)
        {
            peakLeft = std::max(peakLeft, std::fabs(x[i]));
            sumLeft += static_cast<double>(x[i]) * static_cast<double>(x[i]);
        }
        double blockPeak = peakLeft;
        double blockSum = sumLeft;
        for (int k = 0; k < 2; ++k)
        {
            for (int lane = 0; lane < kWidth; ++lane)
            {
                blockPeak = std::max(blockPeak, static_cast<double>(peak[k][lane]));
                blockSum += static_cast<double>(sum[k][lane]);
            }
        }
        peaks_[c] = std::max(peaks_[c], blockPeak);
        sums_[c] += blockSum;
    }
    frames_ += n;
}

std::vector<ChannelLevel> LevelMeter::levels() const
{
    std::vector<ChannelLevel> levels(peaks_.size());
    for (std::size_t c = 0; c < peaks_.size(); ++c)
    {
        // A NaN sample is passed over by the peak's comparisons but makes its sum of squares NaN.
        levels[c].peak = std::isnan(sums_[c]) ? sums_[c] : peaks_[c];
        levels[c].rms = frames_ > 0 ? std::sqrt(sums_[c] / static_cast<double>(frames_)) : 0.0;
    }
    return levels;
}

bool isFinite(const ChannelLevel& level)
{
    return std::isfinite(level.peak) && !std::isnan(level.rms);
}

std::vector<ChannelLevel> measureLevels(const AudioData& audio)
{
    constexpr int64_t kChunk = 1 << 20;
    LevelMeter meter;
    std::vector<const float*> channels(audio.channels.size());
    for (int64_t start = 0; start < audio.frames(); start += kChunk)
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
        {
            channels[c] = audio.channels[c].data() + start;
        }
        const auto n = static_cast<int>(std::min(kChunk, audio.frames() - start));
        meter.write(channels.data(), static_cast<int>(channels.size()), n);
    }
    std::vector<ChannelLevel> levels = meter.levels();
    levels.resize(audio.channels.size());
    return levels;
}

void printLevels(std::ostream& out, const std::vector<ChannelLevel>& levels,
                 const std::vector<std::string>& names)
{
    out << "channel  name              peak      peak dBFS  rms       rms dBFS\n";
    for (std::size_t c = 0; c < levels.size(); ++c)
    {
        const ChannelLevel& l = levels[c];
        out << padded(std::to_string(c + 1), 9) << padded(c < names.size() ? names[c] : "", 18)
            << padded(linear(l.peak), 10) << padded(decibels(l.peak), 11) << padded(linear(l.rms), 10)
            << decibels(l.rms) << '\n';
    }
}

} // namespace host
