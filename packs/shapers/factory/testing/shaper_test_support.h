#pragma once
// Helpers of the shaper pack's module tests, which run the modules compiled into the test program
// through the pack's own factory with SdkTestHost. [test thread]

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/factory/testing/sent_texts.h"
#include "sdk/testing/sdk_test_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// The pack's factory as MP_GetFactory hands it out.
inline vexa::IMpUnknown* packFactoryUnknown()
{
    void* factory = nullptr;
    MP_GetFactory(&factory);
    return static_cast<vexa::IMpUnknown*>(factory);
}

// The last stream state a pin announced at a sample time.
inline std::optional<bool> announcedAt(const SdkTestHost& host, int32_t pinId, int64_t time)
{
    std::optional<bool> state;
    for (const auto& record : host.streaming)
        if (record.pinId == pinId && record.time == time)
            state = record.isStreaming;
    return state;
}

// The last stream state a pin announced, if any.
inline std::optional<bool> lastAnnounced(const SdkTestHost& host, int32_t pinId)
{
    std::optional<bool> state;
    for (const auto& record : host.streaming)
        if (record.pinId == pinId)
            state = record.isStreaming;
    return state;
}

// Runs `count` samples in blocks of at most the host's block size and returns an audio output's
// samples. Before each block, prepare (first, n) sets the inputs of its n samples, the first of
// which is sample `first` of this run.
template <class Prepare>
std::vector<float> runSamples(SdkTestHost& host, int32_t outPin, int64_t count, Prepare prepare)
{
    std::vector<float> out;
    for (int64_t first = 0; first < count;)
    {
        const auto n = static_cast<int32_t>(std::min<int64_t>(count - first, host.blockSizeValue));
        prepare(first, n);
        host.runBlock(n);
        out.insert(out.end(), host.output(outPin), host.output(outPin) + n);
        first += n;
    }
    return out;
}

// The texts a pin sent, in order (UTF-16 without a terminator).
inline std::vector<std::u16string> sentTexts(const SdkTestHost& host, int32_t pinId)
{
    return textsSentOn(host.values, pinId);
}
