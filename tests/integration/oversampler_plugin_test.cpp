// The oversampler end to end: a test plug-in whose patch makes two sines inside a container
// oversampled twice with the elliptic filter 7, rendered through the command-line host. A sine
// above the host's band (0.26 of the inner rate) is held back by the stopband; one in the passband
// (0.1) leaves at the level of the same sine made at the host's rate.

#include "tools/host/command_line.h"
#include "tools/host/wave_file.h"
#include "vst/host/audio_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
enum Output
{
    kAboveBand,
    kPassband,
    kReference,
};

double rmsFrom(const std::vector<float>& samples, size_t first)
{
    double sum = 0.0;
    for (size_t n = first; n < samples.size(); ++n)
        sum += static_cast<double>(samples[n]) * samples[n];
    return std::sqrt(sum / static_cast<double>(samples.size() - first));
}

double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}
} // namespace

TEST(OversamplerPlugin, TheEllipticFilterHoldsBackWhatLiesAboveTheHostsBand)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    const std::string out = std::string(TS_TEST_OUTPUT_DIR) + "/oversampler.wav";
    const std::vector<std::string> args{"render",     TS_OVERSAMPLER_TEST_BUNDLE,
                                        "--signal",   "silence",
                                        "--channels", "1",
                                        "--frames",   "48000",
                                        "--rate",     "48000",
                                        "--block",    "64,100,37",
                                        "--out",      out,
                                        "--quiet"};
    std::ostringstream stdOut, stdErr;
    ASSERT_EQ(host::runHost(args, stdOut, stdErr), 0) << stdErr.str();
    const host::AudioData audio = host::readWave(out);
    ASSERT_EQ(audio.channels.size(), 3u);

    // After the filter's start-up transient.
    const size_t from = 4800;
    const double reference = rmsFrom(audio.channels[kReference], from);
    ASSERT_GT(reference, 0.1);
    const double above = decibels(rmsFrom(audio.channels[kAboveBand], from) / reference);
    const double passband = decibels(rmsFrom(audio.channels[kPassband], from) / reference);
    EXPECT_LE(above, -48.5);
    EXPECT_GE(passband, -1.0);
    EXPECT_LE(passband, 0.0);
    std::printf("oversampler x2, filter 7: 0.26 of the inner rate %.2f dB, 0.1 %.3f dB\n", above, passband);
}
