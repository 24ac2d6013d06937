#include "modules/builtin/midi/midi_to_cv2.h"

#include "sdk/testing/sdk_test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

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
    kPortamento = 17,
    kBenderRange,
    kVoiceAftertouch,
    kChannelPressure,
};

// One "TS MIDI to CV 2" run block by block on the SDK test host; its five outputs are kept sample by
// sample.
class Cv2
{
public:
    Cv2()
    {
        host.sampleRateValue = kRate;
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
