/*
 * Renders a phase-distortion oscillator: each sample, the top 23 bits of a 32-bit phase
 * accumulator give a cycle fraction f. A piecewise-linear curve from the current wave program maps
 * f to a read position in one shared cosine table, and a one-pole follower subtracts the running
 * offset. Start attaches the table, builds the programs and picks a render routine.
 * InputStateChanged recomputes the increment for a held pitch, rebuilds programs on a wave change
 * and picks the routine again. program_ and segment_ carry the position in the flat breakpoint
 * array from sample to sample and across blocks.
 */
#include "modules/builtin/oscillators/phase_dist_oscillator.h"

#include "modules/builtin/common/freq_scale_pin.h"
#include "modules/builtin/oscillators/oscillator_pitch.h"
#include "modules/builtin/oscillators/oscillator_tables.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cmath>
#include <span>

using namespace osc_tables;

namespace
{
// Values follow the order in which DescribePins adds the pins and serve as indices into plugs.
enum PhaseDistPlug : int32_t
{
    kPitchPlug = 0,
    kDepthPlug = 1,
    kOutputPlug = 2,
    kWave1Plug = 3,
    kWave2Plug = 4,
    kFreqScalePlug = 5,
};

constexpr int32_t kResonantWaves = 5; // waves from here on are resonant
// Stops a plain corner from reaching its neighbour: the saw's middle corner, slope -0.5, gets no
// lower than x = 0.5 - 0.485 = 0.015.
constexpr float kMaxDepth = 0.97f;

struct Corner
{
    float xBase;
    float y;
    float slope;
};

// The wave programs, by "Wave1" value.
constexpr Corner kSaw[] = {{0, 0, 0}, {0.5f, 0.5f, -0.5f}, {1, 1, 0}};
// Corners sharing a base split as depth grows; at depth 0.5 x is 0, 0.125, 0.375, 0.625, 0.875, 1
// against y 0, 0, 0.5, 0.5, 1, 1, giving flat, ramp, flat, ramp, flat.
constexpr Corner kSquare[] = {{0, 0, 0},           {0, 0, 0.25f},  {0.5f, 0.5f, -0.25f},
                              {0.5f, 0.5f, 0.25f}, {1, 1, -0.25f}, {1, 1, 0}};
constexpr Corner kPulse[] = {{0, 0, 0}, {0, 0, 0.5f}, {1, 1, -0.5f}, {1, 1, 0}};
constexpr Corner kDoubleSine[] = {{0, 0, 0}, {0.5f, 1, -0.5f}, {1, 2, 0}};
constexpr Corner kSawPulse[] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, -0.5f}, {1, 1, 0}};
// Here the window falls from 1 to 0 across the cycle.
constexpr Corner kReso1[] = {{0, 0, 1}, {1, 1, 0}};
constexpr Corner kReso2[] = {{0, 0, 0}, {0.5f, 0.5f, 1}, {1, 1, 0}};
constexpr Corner kReso3[] = {{0, 0, 1}, {0.5f, 0.5f, 1}, {1, 1, 0}};
// Indexed by the "Wave1" value in its list order, so indices 5 to 7 are the resonant programs.
constexpr std::span<const Corner> kPrograms[] = {kSaw,      kSquare, kPulse, kDoubleSine,
                                                 kSawPulse, kReso1,  kReso2, kReso3};

// A fraction of a cycle (0..2) as a phase, wrapping.
inline uint32_t cyclesToPhase(float cycles)
{
    // Going through int64 lets values above one cycle wrap rather than overflow the unsigned cast:
    // 1.25 cycles gives 5368709120, which wraps to 1073741824, a quarter cycle.
    return static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(cycles) * 4294967296.0));
}
} // namespace

ug_base* ug_oscillator_pd::CreateInstance()
{
    return new ug_oscillator_pd();
}

void ug_oscillator_pd::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Pitch", DIR_IN, DT_VOLTS, u"5", u"100, 0, 10, 0",
                      PF_NONLINEAR_AUDIO_INPUT, u"1 Volt per Octave, 5V = Middle A", &pitch_);
    AddPinDescription(pins, nullptr, u"Modulation Depth", DIR_IN, DT_VOLTS, u"5", u"",
                      PF_NONLINEAR_AUDIO_INPUT, u"Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%",
                      &depth_);
    AddPinDescription(pins, nullptr, u"Audio Out", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
    AddPinDescription(pins, &wave1_, u"Wave1", DIR_IN, DT_ENUM, u"0",
                      u"Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", PF_NONLINEAR_AUDIO_INPUT,
                      u"Selects different wave shapes", nullptr);
    AddPinDescription(pins, &wave2_, u"Wave2", DIR_IN, DT_ENUM, u"0",
                      u"None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3",
                      PF_NONLINEAR_AUDIO_INPUT, u"Selects different wave shapes", nullptr);
    addFreqScalePin(pins, &freqScale_, PF_MINIMISED);
}

int32_t ug_oscillator_pd::Start()
{
    const WaveTableSet cosineSet = attachWaveTableSet(*this, WaveKind::kCosine, true, -1);
    if (cosineSet.count > 0)
    {
        cosine_ = cycle(cosineSet.tables[0]);
        cosineLimit_ = upperLimit(cosineSet.tables[0]);
    }
    const float sampleRate = SampleRate();
    // Hertz times this is the per-sample increment; at 44100 Hz it is about 97391.5.
    cyclesPerHz_ = 4294967296.0f / sampleRate;
    followRate_ = 2.0f * std::sin(21.99115f / sampleRate);
    processRoutine = &ug_base::ProcessNothing;
    ug_base::Start();
    increment_ = 0;
    BuildPrograms();
    // Returning here leaves ProcessNothing in place and announces no stream.
    if (!cosine_)
        return 0; // no table: the module stays silent
    ChooseRoutine();
    QueueCallbackEvent(
        clock, [](ug_base* module, const TimedEvent* event)
        { module->plugs[kOutputPlug]->SendStreamState(event->timestamp, stream_state::kStreaming); });
    return 0;
}

void ug_oscillator_pd::AppendProgram(int32_t wave)
{
    // Out-of-range values, such as the -1 of "Wave2" None, add nothing.
    if (wave < 0 || wave >= static_cast<int32_t>(std::size(kPrograms)))
        return;
    // The square, the largest program, has six corners, so two programs fill at most the twelve
    // breakpoint slots.
    Program& program = programs_[static_cast<size_t>(programCount_++)];
    program.first = breakpointCount_;
    program.resonant = wave >= kResonantWaves;
    for (const Corner& corner : kPrograms[wave])
        breakpoints_[static_cast<size_t>(breakpointCount_++)] = {corner.xBase, corner.y, corner.slope};
    program.count = breakpointCount_ - program.first;
}

void ug_oscillator_pd::BuildPrograms()
{
    breakpointCount_ = 0;
    programCount_ = 0;
    AppendProgram(wave1_);
    AppendProgram(wave2_);
    if (programCount_ == 0)
        AppendProgram(0); // "Wave1" outside its list plays the saw
    program_ = 0;
    segment_ = 0;
}

uint32_t ug_oscillator_pd::IncrementFor(float pitch) const
{
    if (freqScale_ != 0)
        return kilohertzPitchIncrement(pitch, SampleRate(), cyclesPerHz_);
    // NaN fails both tests too; a zero increment holds the phase still.
    if (!(pitch > -11.0f && pitch < 12.0f))
        return 0;
    // A pitch sample of 0.5 gives 2^0 x 440 = 440 Hz, about 42852281 per sample at 44100 Hz,
    // rounded by the added 0.5.
    const float increment = std::exp2(10.0f * pitch - 5.0f) * 440.0f * cyclesPerHz_ + 0.5f;
    if (!(increment < 4294967296.0f))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(increment);
}

void ug_oscillator_pd::InputStateChanged(int64_t /*time*/, UPlug* input, int32_t state)
{
    if (!cosine_)
        return;
    switch (input->index)
    {
    case kPitchPlug:
    case kFreqScalePlug:
        // A streaming pitch is converted per sample in RenderWave<true>, so only a held pitch
        // needs its increment here.
        if (state != stream_state::kStreaming)
            increment_ = IncrementFor(plugs[kPitchPlug]->CurrentSample());
        break;
    case kWave1Plug:
    case kWave2Plug:
        BuildPrograms();
        break;
    default:
        break;
    }
    ChooseRoutine();
}

void ug_oscillator_pd::ChooseRoutine()
{
    // With a streaming pitch the limit is tested in each block instead of here.
    if (plugs[kPitchPlug]->streamState == stream_state::kStreaming)
        processRoutine = static_cast<ProcessRoutine>(&ug_oscillator_pd::RenderWave<true>);
    else if (increment_ > cosineLimit_)
        processRoutine = static_cast<ProcessRoutine>(&ug_oscillator_pd::RenderSilence);
    else
        processRoutine = static_cast<ProcessRoutine>(&ug_oscillator_pd::RenderWave<false>);
}

void ug_oscillator_pd::RenderSilence(int32_t start, int32_t count)
{
    std::fill_n(output_ + start, count, 0.0f);
}

template <bool PitchStreams> void ug_oscillator_pd::RenderWave(int32_t start, int32_t count)
{
    if constexpr (PitchStreams)
    {
        // The limit is looked at once per range.
        if (IncrementFor(pitch_[start]) > cosineLimit_)
        {
            RenderSilence(start, count);
            return;
        }
    }
    float* out = output_ + start;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t at = start + i;
        if constexpr (PitchStreams)
            increment_ = IncrementFor(pitch_[at]);
        const float d = depth_[at];
        const float e = d > 0.0f ? std::min(d, kMaxDepth) : 0.0f;
        // The fraction lies in [0, 1) and is exact, as 23 bits fit a float's mantissa.
        const float f = static_cast<float>(phase_ >> 9) * (1.0f / 8388608.0f);

        const Program& program = programs_[static_cast<size_t>(program_)];
        const Breakpoint* corners = breakpoints_.data() + program.first;
        // In resonant programs depth sets the cosine's multiple instead of moving corners.
        const float shift = program.resonant ? 0.0f : e;
        auto xAt = [&](int32_t k) { return corners[k].xBase + shift * corners[k].slope; };
        // segment_ persists, so these walks usually move at most a step; the forward walk stops at
        // the last segment, the backward one handles corners a depth change has moved past f.
        while (segment_ + 2 < program.count && f >= xAt(segment_ + 1))
            ++segment_;
        while (segment_ > 0 && f < xAt(segment_))
            --segment_;
        const Breakpoint& a = corners[segment_];
        const Breakpoint& b = corners[segment_ + 1];
        const float x0 = xAt(segment_);
        // Saw at depth 0.5, f = 0.125: corners at 0 and 0.25, t = 0.5, y = 0.25, a quarter of the
        // cosine cycle.
        const float t = (f - x0) / (xAt(segment_ + 1) - x0);

        float value;
        if (program.resonant)
        {
            const float g = a.slope + t * (b.slope - a.slope);
            // Reso1 at f = 0.5 gives g = 0.5; as g falls to 0 the value settles at 0.5.
            value = 0.5f - 0.5f * g + g * readCycle(cosine_, cyclesToPhase((10.0f * e + 1.0f) * f));
        }
        else
        {
            value = readCycle(cosine_, cyclesToPhase(a.y + t * (b.y - a.y)));
        }
        out[i] = value - offset_;
        offset_ -= (offset_ - value) * followRate_;

        const uint32_t before = phase_;
        phase_ += increment_;
        // An unsigned wrap marks a new cycle: the next program, or the same one if only one
        // exists, starts from its first segment.
        if (phase_ < before)
        {
            program_ = (program_ + 1) % programCount_;
            segment_ = 0;
        }
    }
}
