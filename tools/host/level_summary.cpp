#include "tools/host/level_summary.h"

#include "tools/host/numbers.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace host
{
namespace
{
std::string decibels(double level)
{
    return level > 0.0 ? formatFixed(20.0 * std::log10(level), 2) : std::string("-inf");
}

std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
    {
        text.append(width - text.size(), ' ');
    }
    return text;
}
} // namespace

void LevelMeter::write(const float* const* channels, int count, int n)
{
    if (peaks_.size() < static_cast<std::size_t>(count))
    {
        peaks_.resize(static_cast<std::size_t>(count), 0.0);
        sums_.resize(static_cast<std::size_t>(count), 0.0);
    }
    for (int c = 0; c < count; ++c)
    {
        double peak = peaks_[c];
        double sum = sums_[c];
        for (int i = 0; i < n; ++i)
        {
            const auto x = static_cast<double>(channels[c][i]);
            peak = std::max(peak, std::fabs(x));
            sum += x * x;
        }
        peaks_[c] = peak;
        sums_[c] = sum;
    }
    frames_ += n;
}

std::vector<ChannelLevel> LevelMeter::levels() const
{
    std::vector<ChannelLevel> levels(peaks_.size());
    for (std::size_t c = 0; c < peaks_.size(); ++c)
    {
        levels[c].peak = peaks_[c];
        levels[c].rms = frames_ > 0 ? std::sqrt(sums_[c] / static_cast<double>(frames_)) : 0.0;
    }
    return levels;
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
            << padded(formatFixed(l.peak, 6), 10) << padded(decibels(l.peak), 11)
            << padded(formatFixed(l.rms, 6), 10) << decibels(l.rms) << '\n';
    }
}

} // namespace host
