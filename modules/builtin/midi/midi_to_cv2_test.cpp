#include "modules/builtin/midi/midi_to_cv2.h"

#include "sdk/testing/sdk_test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace midi_to_cv2_test
{

namespace
{
constexpr int32_t kBlock = 64;
constexpr float kRate = 48000.0f;

enum Pin : int32_t
{
    kTrigger = 2,
    kGate,
    kPitch,
    kVelocity,
    kAftertouch,
    kVoiceActive,
    kVoiceGate,
    kVoiceTrigger,
    kVelocityKeyOn,
    kVoicePitch,
    kBender = 13,
    kGlideStartPitch = 15,
    kVoiceAllocationMode,
    kPortamento,
    kBenderRange,
    kVoiceAftertouch,
    kChannelPressure,
};

// One "TS MIDI to CV 2" run block by block on the SDK test host; its five outputs are kept sample by
// sample.
class Cv2
{
public:
    explicit Cv2(float rate = kRate)
    {
        host.sampleRateValue = rate;
        host.blockSizeValue = kBlock;
        module->attachHost(host.asUnknown());
        for (int32_t i = 0; i < 5; ++i)
            module->bindPinBuffer(kTrigger + i, buffers_[static_cast<size_t>(i)].data());
        module->startProcessing();
    }
    ~Cv2() { module->release(); }

    // Runs a block with `events`; the first block also carries the start event.
    void Block(EventList events = {})
    {
        if (blocks_++ == 0)
            events = EventList().add(0, vexa::MP_EVENT_START);
        module->processBlock(kBlock, events.first());
        for (size_t i = 0; i < buffers_.size(); ++i)
            samples_[i].insert(samples_[i].end(), buffers_[i].begin(), buffers_[i].end());
    }
    void Blocks(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            Block();
    }
    // A new voice's note as the patch manager sends it: active, gate, trigger, velocity and pitch.
    static EventList Note(EventList events, int32_t position, float pitchVolts, float velocityVolts)
    {
        return events.value(position, kVoiceActive, 1.0f)
            .value(position, kVoiceGate, 10.0f)
            .value(position, kVoiceTrigger, 1.0f)
            .value(position, kVelocityKeyOn, velocityVolts)
            .value(position, kVoicePitch, pitchVolts);
    }

    float At(Pin pin, int64_t time) const
    {
        return samples_.at(static_cast<size_t>(pin - kTrigger)).at(time);
    }
    const std::vector<float>& Samples(Pin pin) const
    {
        return samples_.at(static_cast<size_t>(pin - kTrigger));
    }

    SdkTestHost host;
    MidiToCv2* module = new MidiToCv2();

private:
    std::array<std::array<float, kBlock>, 5> buffers_{};
    std::array<std::vector<float>, 5> samples_;
    int32_t blocks_ = 0;
};
} // namespace

TEST(MidiToCv2, ANoteSendsATriggerPulseAndSetsGatePitchAndVelocity)
{
    Cv2 m;
    m.Block();
    m.Block(Cv2::Note({}, 10, 5.0f, 8.0f));
    m.Blocks(3);

    const int64_t note = kBlock + 10;
    EXPECT_EQ(m.At(kTrigger, note - 1), 0.0f);
    EXPECT_EQ(m.At(kTrigger, note), 1.0f);
    EXPECT_EQ(m.At(kTrigger, note + 23), 1.0f) << "0.5 ms at 48 kHz: 24 samples";
    EXPECT_EQ(m.At(kTrigger, note + 24), 0.0f);
    EXPECT_EQ(m.At(kGate, note - 1), 0.0f);
    EXPECT_EQ(m.At(kGate, note), 1.0f);
    EXPECT_FLOAT_EQ(m.At(kPitch, note), 0.5f) << "no bend value has come: the pitch is the glide alone";
    EXPECT_FLOAT_EQ(m.At(kVelocity, note), 0.8f) << "a new voice takes its velocity at once";
}

TEST(MidiToCv2, TheFirstBendValueJumpsAndLaterOnesSlide)
{
    Cv2 m;
    m.Block();
    m.Block(Cv2::Note(EventList().value(0, kBenderRange, 2.0f).value(0, kBender, 1.0f), 0, 5.0f, 8.0f));
    const float bent = 0.5f + 2.0f / 120.0f;
    EXPECT_FLOAT_EQ(m.At(kPitch, kBlock), bent);

    m.Block(EventList().value(0, kBender, 0.0f));
    m.Blocks(20);
    const int64_t step = 2 * kBlock;
    EXPECT_LT(m.At(kPitch, step), bent);
    EXPECT_GT(m.At(kPitch, step + 100), 0.5f) << "a step slides over about 15 ms";
    EXPECT_FLOAT_EQ(m.At(kPitch, step + 1000), 0.5f);
}

TEST(MidiToCv2, AftertouchFollowsChannelPressureUntilTheVoicesOwnArrives)
{
    Cv2 m;
    m.Block();
    m.Block(Cv2::Note(EventList().value(0, kChannelPressure, 5.0f), 0, 5.0f, 8.0f));
    m.Blocks(30);
    EXPECT_FLOAT_EQ(m.At(kAftertouch, 31 * kBlock), 0.5f) << "channel pressure 5 V";

    m.Block(EventList().value(0, kVoiceAftertouch, 3.0f));
    m.Blocks(30);
    EXPECT_FLOAT_EQ(m.At(kAftertouch, 62 * kBlock), 0.3f);

    m.Block(EventList().value(0, kChannelPressure, 8.0f));
    m.Blocks(30);
    EXPECT_FLOAT_EQ(m.At(kAftertouch, 93 * kBlock), 0.3f) << "the voice's own aftertouch has been seen";
}

TEST(MidiToCv2, PortamentoGlidesFromTheGlideStartPitchAtAConstantRate)
{
    Cv2 m;
    m.Block();
    // Portamento 5: 10^(5 x 0.4 - 3) = 0.1 s per volt; one volt takes 4800 samples.
    m.Block(
        Cv2::Note(EventList().value(0, kPortamento, 5.0f).value(0, kGlideStartPitch, 5.0f), 0, 6.0f, 8.0f));
    m.Blocks(100);
    EXPECT_NEAR(m.At(kPitch, kBlock + 2400), 0.55f, 1e-4f);
    EXPECT_FLOAT_EQ(m.At(kPitch, kBlock + 4900), 0.6f);
}

namespace
{
struct Cv2GlideCase
{
    const char* name;
    float rate;
    float portamento;  // the host control, 0 to 10: 10^(0.4 x portamento - 3) s
    bool constantTime; // the whole interval in that time, else that time per volt
    float fromVolts;
    float toVolts;
};

class MidiToCv2Glide : public testing::TestWithParam<Cv2GlideCase>
{
};
} // namespace

// A glide runs for its time and then lands on the new note exactly, also when its step per sample is
// far below the float precision of the pitch; then "Pitch" stops streaming.
TEST_P(MidiToCv2Glide, EndsOnTheNoteAfterItsTime)
{
    const Cv2GlideCase& c = GetParam();
    Cv2 m(c.rate);
    m.Block();
    m.Block(Cv2::Note(EventList()
                          .value(0, kVoiceAllocationMode, c.constantTime ? 0x40000 : 0)
                          .value(0, kPortamento, c.portamento)
                          .value(0, kGlideStartPitch, c.fromVolts),
                      0, c.toVolts, 8.0f));
    const double seconds = std::pow(10.0, c.portamento * 0.4 - 3.0);
    const double interval = c.constantTime ? 1.0 : std::fabs(c.toVolts - c.fromVolts);
    const auto length = static_cast<int64_t>(std::llround(seconds * c.rate * interval));
    m.Blocks(static_cast<int32_t>(length / kBlock) + 4);

    const int64_t start = kBlock;
    const float from = c.fromVolts * 0.1f;
    const float to = c.toVolts * 0.1f;
    EXPECT_NEAR(m.At(kPitch, start + length / 2), (from + to) / 2.0f, std::fabs(to - from) * 0.01f)
        << "a linear glide";
    EXPECT_NE(m.At(kPitch, start + length * 9 / 10), to) << "still on its way";
    // The glide's first step is at its note's sample, its last (on the note) `length` - 1 later.
    const std::vector<float>& pitch = m.Samples(kPitch);
    for (int64_t t = start + length; t < static_cast<int64_t>(pitch.size()); ++t)
        ASSERT_EQ(pitch[static_cast<size_t>(t)], to) << t;
    bool pitchStreams = true;
    for (const auto& change : m.host.streaming)
    {
        if (change.pinId == kPitch)
            pitchStreams = change.isStreaming;
    }
    EXPECT_FALSE(pitchStreams) << "Pitch stopped streaming";
}

INSTANTIATE_TEST_SUITE_P(RatesAndLengths, MidiToCv2Glide,
                         testing::Values(Cv2GlideCase{"TenCentsOverTenSecondsAt48k", 48000.0f, 10.0f, true,
                                                      5.0f, 5.0f + 1.0f / 120.0f},
                                         Cv2GlideCase{"ASemitoneOverTenSecondsAt192k", 192000.0f, 10.0f, true,
                                                      5.0f, 5.0f + 1.0f / 12.0f},
                                         Cv2GlideCase{"ASemitoneAtTenSecondsPerVoltAt192k", 192000.0f, 10.0f,
                                                      false, 5.0f, 5.0f + 1.0f / 12.0f},
                                         Cv2GlideCase{"ShortAt44k", 44100.0f, 2.0f, false, 5.0f, 6.0f},
                                         Cv2GlideCase{"ShortConstantTimeAt96k", 96000.0f, 1.0f, true, 6.0f,
                                                      5.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace midi_to_cv2_test
