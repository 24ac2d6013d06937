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

std::vector<ChannelLevel> measureLevels(const AudioData& audio)
{
    std::vector<ChannelLevel> levels;
    for (const auto& channel : audio.channels)
    {
        ChannelLevel level;
        double sum = 0.0;
        for (float x : channel)
        {
            level.peak = std::max(level.peak, std::fabs(static_cast<double>(x)));
            sum += static_cast<double>(x) * x;
        }
        level.rms = channel.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(channel.size()));
        levels.push_back(level);
    }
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
