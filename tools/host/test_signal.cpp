/*
 * Generates test signals named by a "kind" or "kind:number" string. The SignalSource constructor
 * parses and checks the name, throwing std::invalid_argument, and keeps the kind, its number and
 * the noise states of each channel. read() produces consecutive frames from position_, so
 * successive reads continue one signal. checkSignal runs only the parsing, and generateSignal
 * drives read() over a whole buffer.
 */
#include "tools/host/test_signal.h"

#include "tools/host/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

namespace host
{

SignalSource::SignalSource(std::string_view signal, int channels, int64_t frames, double sampleRate)
    : channels_(std::max(channels, 0)), frames_(std::max<int64_t>(frames, 0)), sampleRate_(sampleRate)
{
    // With no colon, kind is the whole string and the argument is empty; "sine:" with nothing
    // after the colon also falls back to the default.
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

    if (kind == "sine")
    {
        kind_ = Kind::Sine;
        value_ = numberOr(440.0);
        // Written as a negated range test so that NaN is refused too.
        if (!(value_ >= 0.0 && value_ <= kHighestSineHz))
        {
            throw std::invalid_argument("a sine's frequency lies from 0 to 768000 Hz: \"" +
                                        std::string(signal) + "\"");
        }
    }
    else if (kind == "dc")
    {
        kind_ = Kind::Dc;
        value_ = numberOr(0.5);
        // Every sample is a 32-bit float: a level past its range would be infinite.
        if (!(std::abs(value_) <= std::numeric_limits<float>::max()))
        {
            throw std::invalid_argument("a dc level is a finite number within a 32-bit float's range: \"" +
                                        std::string(signal) + "\"");
        }
    }
    else if (kind == "impulse" && argument.empty())
    {
        kind_ = Kind::Impulse;
    }
    else if (kind == "noise" && argument.empty())
    {
        kind_ = Kind::Noise;
        for (int c = 0; c < channels_; ++c)
        {
            // Each channel gets its own seed from its index, so channels carry different but
            // repeatable noise.
            noiseStates_.push_back(0x9E3779B9u ^ static_cast<uint32_t>(c + 1) * 0x85EBCA6Bu);
        }
    }
    else if (!(kind == "silence" && argument.empty()))
    {
        // A known kind with an argument it does not take, such as "noise:3", also ends here.
        throw std::invalid_argument("unknown signal \"" + std::string(signal) + "\"");
    }
}

void SignalSource::read(float* const* channels, int count, int n)
{
    for (int c = 0; c < count; ++c)
    {
        float* to = channels[c];
        // Every channel is zeroed first, so channels past channels_ read as silence and an impulse
        // channel is 0 after its first sample.
        std::fill_n(to, n, 0.0f);
        if (c >= channels_)
        {
            continue;
        }
        switch (kind_)
        {
        case Kind::Sine:
        {
            // Each channel is a semitone above the one before: at 440 Hz, channel 1 runs at 440 ·
            // 2^(1/12) ≈ 466.2 Hz. The phase comes from the absolute frame, so reads of any length
            // join without a jump.
            const double step = 2.0 * std::numbers::pi * value_ * std::exp2(c / 12.0) / sampleRate_;
            for (int i = 0; i < n; ++i)
            {
                to[i] = static_cast<float>(0.5 * std::sin(step * static_cast<double>(position_ + i)));
            }
            break;
        }
        case Kind::Dc:
            std::fill_n(to, n, static_cast<float>(value_));
            break;
        case Kind::Impulse:
            if (position_ == 0 && n > 0)
            {
                to[0] = 1.0f;
            }
            break;
        case Kind::Noise:
        {
            uint32_t& state = noiseStates_[c];
            for (int i = 0; i < n; ++i)
            {
                state ^= state << 13; // xorshift32
                state ^= state >> 17;
                state ^= state << 5;
                // Dividing by 2^32 maps the state into [0, 1), and subtracting 0.5 centres it in
                // [-0.5, 0.5).
                to[i] = static_cast<float>(state / 4294967296.0 - 0.5);
            }
            break;
        }
        case Kind::Silence:
            break;
        }
    }
    position_ += n;
}

void checkSignal(std::string_view signal)
{
    // With zero channels and frames only the parsing runs, so a bad name throws before any audio
    // is made.
    SignalSource(signal, 0, 0, 48000.0);
}

AudioData generateSignal(std::string_view signal, int channels, int64_t frames, double sampleRate)
{
    SignalSource source(signal, channels, frames, sampleRate);
    AudioData audio;
    audio.sampleRate = sampleRate;
    audio.channels.assign(static_cast<std::size_t>(std::max(channels, 0)),
                          std::vector<float>(static_cast<std::size_t>(source.frames()), 0.0f));
    // Reads in pieces of 65536 frames so each count fits read's int: 100000 frames are read as
    // 65536, then 34464.
    constexpr int64_t kChunk = 1 << 16;
    std::vector<float*> pointers(audio.channels.size());
    for (int64_t start = 0; start < source.frames(); start += kChunk)
    {
        for (std::size_t c = 0; c < pointers.size(); ++c)
        {
            pointers[c] = audio.channels[c].data() + start;
        }
        source.read(pointers.data(), static_cast<int>(pointers.size()),
                    static_cast<int>(std::min(kChunk, source.frames() - start)));
    }
    return audio;
}

} // namespace host
