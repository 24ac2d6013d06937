#include "tools/host/test_signal.h"

#include "tools/host/numbers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace host
{

AudioData generateSignal(std::string_view signal, int channels, int64_t frames, double sampleRate)
{
    const auto colon = signal.find(':');
    const std::string_view kind = signal.substr(0, colon);
    const std::string_view argument =
        colon == std::string_view::npos ? std::string_view() : signal.substr(colon + 1);
    auto numberOr = [&](double fallback)
    {
        if (argument.empty())
        {
            return fallback;
        }
        const auto value = parseDouble(argument);
        if (!value)
        {
            throw std::invalid_argument("unreadable number in signal \"" + std::string(signal) + "\"");
        }
        return *value;
    };

    AudioData audio;
    audio.sampleRate = sampleRate;
    audio.channels.assign(static_cast<std::size_t>(std::max(channels, 0)),
                          std::vector<float>(static_cast<std::size_t>(std::max<int64_t>(frames, 0)), 0.0f));
    if (kind == "sine")
    {
        const double hz = numberOr(440.0);
        for (int c = 0; c < channels; ++c)
        {
            const double step = 2.0 * std::numbers::pi * hz * std::exp2(c / 12.0) / sampleRate;
            for (int64_t i = 0; i < frames; ++i)
            {
                audio.channels[c][i] = static_cast<float>(0.5 * std::sin(step * static_cast<double>(i)));
            }
        }
    }
    else if (kind == "dc")
    {
        const auto level = static_cast<float>(numberOr(0.5));
        for (auto& channel : audio.channels)
        {
            std::fill(channel.begin(), channel.end(), level);
        }
    }
    else if (kind == "impulse" && argument.empty())
    {
        for (auto& channel : audio.channels)
        {
            if (!channel.empty())
            {
                channel[0] = 1.0f;
            }
        }
    }
    else if (kind == "noise" && argument.empty())
    {
        for (int c = 0; c < channels; ++c)
        {
            uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(c + 1) * 0x85EBCA6Bu;
            for (int64_t i = 0; i < frames; ++i)
            {
                state ^= state << 13; // xorshift32
                state ^= state >> 17;
                state ^= state << 5;
                audio.channels[c][i] = static_cast<float>(state / 4294967296.0 - 0.5);
            }
        }
    }
    else if (!(kind == "silence" && argument.empty()))
    {
        throw std::invalid_argument("unknown signal \"" + std::string(signal) + "\"");
    }
    return audio;
}

} // namespace host
