// "Midi to CV" end to end: a test plug-in whose patch plays four voices of "Midi to CV" (their Gate,
// Pitch and Velocity, summed over the voices, are its three outputs), rendered through the
// command-line host with notes sent as note events. The processor turns them into MIDI, the
// "TS MIDICVRedirect" in front of the module hands them to the container's patch manager, the voice
// list gives each note a voice in the mode the module's inputs set, and each voice's module makes
// its outputs.

#include "tools/host/command_line.h"
#include "tools/host/wave_file.h"
#include "vst/host/audio_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int64_t kFrames = 12000;
enum Output
{
    kGate,
    kPitch,
    kVelocity,
};

// A key's pitch in signal units (1.0 = 10 V): 1 V per octave, key 69 at 5 V.
float pitchOf(int key)
{
    return 0.5f + static_cast<float>(key - 69) / 120.0f;
}

// Note-on velocity 100 of 127, as the patch manager makes it: (100 << 7) / 16383, in volts / 10.
constexpr float kVelocity100 = 12800.0f / 16383.0f;
// The velocity the host sends for MIDI velocity 100 (the processor truncates v x 127).
const std::string kVelocityText = std::to_string(100.5 / 127.0);

std::string noteOn(int key, int64_t sample)
{
    return std::to_string(key) + "=" + kVelocityText + "@" + std::to_string(sample);
}

std::string noteOff(int key, int64_t sample)
{
    return std::to_string(key) + "=0@" + std::to_string(sample);
}

// Renders silence with `options` (--note, --set, --cc ... pairs) and reads back the three outputs.
host::AudioData play(const std::string& name, const std::vector<std::string>& options)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    const std::string out = std::string(TS_TEST_OUTPUT_DIR) + "/midi_to_cv_" + name + ".wav";
    std::vector<std::string> args{"render",     TS_MIDI_TO_CV_TEST_BUNDLE,
                                  "--signal",   "silence",
                                  "--channels", "1",
                                  "--frames",   std::to_string(kFrames),
                                  "--rate",     "48000",
                                  "--block",    "64,100,37",
                                  "--out",      out,
                                  "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream stdOut, stdErr;
    EXPECT_EQ(host::runHost(args, stdOut, stdErr), 0) << stdErr.str();
    host::AudioData audio = host::readWave(out);
    EXPECT_EQ(audio.channels.size(), 3u);
    return audio;
}

float at(const host::AudioData& audio, Output output, int64_t sample)
{
    return audio.channels.at(output).at(static_cast<size_t>(sample));
}

// "Mono" and "Retrigger" host parameters (tags 0 and 1) at the start.
std::vector<std::string> modes(bool mono, bool retrigger)
{
    return {"--set", std::string("0=") + (mono ? "1" : "0") + "@0", "--set",
            std::string("1=") + (retrigger ? "1" : "0") + "@0"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(MidiToCvPlugin, PolyphonicNotesPlayOnVoicesOfTheirOwn)
{
    const host::AudioData out =
        play("poly", modes(false, true) +
                         std::vector<std::string>{"--note", noteOn(60, 1000), "--note", noteOn(64, 3000),
                                                  "--note", noteOff(60, 6000), "--note", noteOff(64, 8000)});
    EXPECT_EQ(at(out, kGate, 999), 0.0f);
    EXPECT_EQ(at(out, kGate, 1002), 0.0f) << "the gate rises three samples after the note";
    EXPECT_EQ(at(out, kGate, 1003), 1.0f);
    EXPECT_NEAR(at(out, kPitch, 2000), pitchOf(60), 1e-5);
    EXPECT_NEAR(at(out, kVelocity, 2000), kVelocity100, 1e-5);

    // Two voices sound: the outputs are their sums.
    EXPECT_EQ(at(out, kGate, 3003), 2.0f);
    EXPECT_NEAR(at(out, kPitch, 5000), pitchOf(60) + pitchOf(64), 1e-5);
    EXPECT_NEAR(at(out, kVelocity, 5000), 2 * kVelocity100, 1e-5);

    EXPECT_EQ(at(out, kGate, 6002), 2.0f);
    EXPECT_EQ(at(out, kGate, 6003), 1.0f) << "60 released";
    EXPECT_EQ(at(out, kGate, 8003), 0.0f) << "64 released";
}

TEST(MidiToCvPlugin, APitchBendSlidesTheSoundingVoice)
{
    const host::AudioData out = play(
        "bend", modes(false, true) + std::vector<std::string>{"--note", noteOn(60, 1000), "--cc",
                                                              "129=1@4000", "--note", noteOff(60, 9000)});
    EXPECT_NEAR(at(out, kPitch, 3999), pitchOf(60), 1e-5);
    // "Bend Range" 2: a full bend is 2/12 V, reached within 1/60 s (800 samples).
    const float bent = pitchOf(60) + 2.0f / 120.0f;
    EXPECT_GT(at(out, kPitch, 4200), pitchOf(60));
    EXPECT_LT(at(out, kPitch, 4200), bent - 1e-4f);
    EXPECT_NEAR(at(out, kPitch, 4000 + 900), bent, 1e-4);
}

TEST(MidiToCvPlugin, MonoLegatoGlidesOnOneVoiceWithoutRetriggering)
{
    const host::AudioData out =
        play("mono_legato",
             modes(true, false) + std::vector<std::string>{"--note", noteOn(60, 1000), "--note",
                                                           noteOn(64, 3000), "--note", noteOff(64, 6000),
                                                           "--note", noteOff(60, 9000)});
    for (int64_t t = 1003; t < 9000; ++t)
        ASSERT_EQ(at(out, kGate, t), 1.0f) << "one voice, never retriggered: " << t;
    EXPECT_NEAR(at(out, kPitch, 2900), pitchOf(60), 1e-5);
    // "Portamento Time" 2 V glides over about 472 samples.
    EXPECT_GT(at(out, kPitch, 3236), pitchOf(60) + 1e-3f);
    EXPECT_LT(at(out, kPitch, 3236), pitchOf(64) - 1e-3f);
    EXPECT_NEAR(at(out, kPitch, 3600), pitchOf(64), 1e-5);
    // Releasing 64 returns to the held 60 (last-note priority), gliding again.
    EXPECT_NEAR(at(out, kPitch, 7000), pitchOf(60), 1e-5);
    EXPECT_EQ(at(out, kGate, 9003), 0.0f);
}

TEST(MidiToCvPlugin, MonoRetriggerDropsTheGateForThreeSamples)
{
    const host::AudioData out =
        play("mono_retrigger",
             modes(true, true) + std::vector<std::string>{"--note", noteOn(60, 1000), "--note",
                                                          noteOn(64, 3000), "--note", noteOff(64, 6000),
                                                          "--note", noteOff(60, 6000)});
    EXPECT_EQ(at(out, kGate, 2999), 1.0f);
    for (int64_t t = 3000; t < 3003; ++t)
        EXPECT_EQ(at(out, kGate, t), 0.0f) << t;
    EXPECT_EQ(at(out, kGate, 3003), 1.0f) << "one voice";
    EXPECT_NEAR(at(out, kPitch, 3600), pitchOf(64), 1e-5);
}
