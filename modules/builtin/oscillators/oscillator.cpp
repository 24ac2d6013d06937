/*
 * Renders the oscillator from band-limited wave tables or from a noise generator. Start attaches
 * the shared tables and picks a table set, a table and a process routine. Input changes arrive in
 * InputStateChanged, which updates the cursor, the table or the set and then picks the routine
 * again. For periodic waves each call runs RenderPeriodic: it selects a table from the block's
 * first pitch, splits the block at sync crossings and at crossfade ends, and hands each piece to
 * one of sixteen RenderWave instantiations through renderer_. Crossfades render a second voice
 * from a copy of the cursor into a scratch buffer and blend it in.
 */
#include "modules/builtin/oscillators/oscillator.h"

#include "modules/builtin/common/freq_scale_pin.h"
#include "modules/builtin/common/shared_table.h"
#include "modules/builtin/oscillators/oscillator_pitch.h"

#include "engine/core/lookup_table.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace osc_tables;

namespace
{
// Each value is the position of its pin in DescribePins' order, and is used both to index plugs
// and to match input->index.
enum OscillatorPlug : int32_t
{
    kPitchPlug = 0,
    kPulseWidthPlug = 1,
    kWaveformPlug = 2,
    kOutputPlug = 3,
    kSyncPlug = 4,
    kPhaseModPlug = 5,
    kFreqScalePlug = 6,
    kPmDepthPlug = 7,
    kSmoothPeaksPlug = 8,
    kSyncCrossfadePlug = 9,
};

// Shapes of the rendering routines.
enum RenderShape : int
{
    kPlainShape = 0,     // sine, saw, triangle
    kRampShape = 1,      // the saw upside down
    kPulseShape = 2,     // two saws, width read once
    kPulseStreaming = 3, // two saws, width read per sample
};

// The phase offset between the two saws of a pulse: (1 - width) x 2^31, the width limited to
// -0.99..0.99 (not a number counts as 0).
uint32_t pulseOffset(float width)
{
    const float w = std::isnan(width) ? 0.0f : std::clamp(width, -0.99f, 0.99f);
    // The value can reach 1.99 x 2^31, past int32, hence the int64 step. Width 0 gives 2^31 (half
    // a cycle), and width 0.5 gives 2^30.
    return static_cast<uint32_t>(static_cast<int64_t>((1.0f - w) * 2147483648.0f));
}

// The instance's white-noise generator state: a per-instance table of one entry, 0 at first.
uint32_t* attachNoiseState(ug_base& module)
{
    LookupTable* table = nullptr;
    // A one-entry integer table holding the generator state; it is filled with 0 only on first
    // attach, so an existing state carries on.
    module.AttachSharedIntTable(u"Osc White Noise", table, kAnyRateKey, 1, true, false);
    fillOnce(table, 1, [&](int32_t) { table->SetInt(0, 0); });
    return table ? reinterpret_cast<uint32_t*>(table->IntData()) : nullptr;
}

uint32_t nextNoise(uint32_t state)
{
    return state * 1664525u + 1013904223u;
}

// A float in -0.5..0.5 from the low 23 bits of the generator.
float noiseSample(uint32_t state)
{
    // Exponent bits of 1.0 with 23 random mantissa bits give a float in [1, 2); subtracting 1.5
    // centres it.
    return std::bit_cast<float>(0x3F800000u | (state & 0x7FFFFFu)) - 1.5f;
}
} // namespace

ug_base* ug_oscillator2::CreateInstance()
{
    return new ug_oscillator2();
}

void ug_oscillator2::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Pitch", DIR_IN, DT_VOLTS, u"5", u"100, 0, 10, 0",
                      PF_NONLINEAR_AUDIO_INPUT, u"1 Volt per Octave, 5V = Middle A", &pitch_);
    AddPinDescription(pins, nullptr, u"Pulse Width", DIR_IN, DT_VOLTS, u"5", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Width of rectangular pulse. -10 to 10 Volts = 0 to 100%", &pulseWidth_);
    AddPinDescription(pins, &waveform_, u"Waveform", DIR_IN, DT_ENUM, u"1",
                      u"Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", PF_NONLINEAR_AUDIO_INPUT,
                      u"Selects different wave shapes", nullptr);
    AddPinDescription(pins, nullptr, u"Audio Out", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
    AddPinDescription(pins, nullptr, u"Sync", DIR_IN, DT_VOLTS, u"0", u"100, 0, 5, -5",
                      PF_NONLINEAR_AUDIO_INPUT,
                      u"Syncs this Oscillator to an external signal, usually another oscillator to produce a "
                      u"gnarly sound.",
                      &sync_);
    AddPinDescription(
        pins, nullptr, u"Phase Mod", DIR_IN, DT_VOLTS, u"0", u"100, 0, 10, 0", PF_NONLINEAR_AUDIO_INPUT,
        u"Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't "
        u"work on Pulse waveform.",
        &phaseMod_);
    addFreqScalePin(pins, &freqScale_, PF_MINIMISED);
    AddPinDescription(pins, nullptr, u"PM Depth", DIR_IN, DT_VOLTS, u"5", u"100, 0, 10, 0",
                      PF_NONLINEAR_AUDIO_INPUT, u"Varies the phase modulation depth (0 to 10 Volts)",
                      &pmDepth_);
    AddPinDescription(
        pins, &smoothPeaks_, u"Smooth Peaks (Gibbs Effect)", DIR_IN, DT_BOOL, u"1", u"", PF_MINIMISED,
        u"Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' "
        u"though.",
        nullptr);
    AddPinDescription(pins, &syncCrossfade_, u"Sync X-Fade (Anti Alias)", DIR_IN, DT_BOOL, u"1", u"",
                      PF_MINIMISED,
                      u"Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise "
                      u"note-on phase sync (usefull for phase modulation patches)",
                      nullptr);
}

int32_t ug_oscillator2::Start()
{
    // All tables are attached before any check, so a single failure below is enough to leave the
    // module silent.
    voltsToHz_ = attachVoltsToHzTable(*this);
    const int32_t rateKey = sampleRateKey(*this);
    sineSet_ = attachWaveTableSet(*this, WaveKind::kSine, true, rateKey);
    silence_ = attachSilenceTable(*this, sineSet_);
    sawSet_ = attachWaveTableSet(*this, WaveKind::kSaw, true, rateKey);
    sawUnwindowed_ = attachWaveTableSet(*this, WaveKind::kSaw, false, rateKey);
    triangleSet_ = attachWaveTableSet(*this, WaveKind::kTriangle, false, rateKey);
    noise_ = attachNoiseState(*this);
    sampleRate_ = SampleRate();
    // At 48000 Hz this is about 89478.49 phase units per Hz, so 440 Hz advances about 39.4 million
    // per sample.
    cyclesPerHz_ = 4294967296.0 / sampleRate_;

    // Without its tables (no memory) the oscillator stays silent rather than read nothing.
    if (!voltsToHz_ || !silence_ || sineSet_.count == 0 || sawSet_.count == 0 || sawUnwindowed_.count == 0 ||
        triangleSet_.count == 0 || !noise_)
    {
        processRoutine = &ug_base::ProcessNothing;
        return ug_base::Start();
    }
    // SelectSet must run first: ChooseRoutine and table selection depend on set_, current_ and
    // cursor_.increment.
    SelectSet();
    ChooseRoutine();
    ug_base::Start();
    // The phase and the sync history are seeded at the clock's time, from the input values at that
    // block position.
    QueueCallbackEvent(clock, &ug_oscillator2::StartCallback);
    return 0;
}

void ug_oscillator2::StartCallback(ug_base* module, const TimedEvent* event)
{
    auto* self = static_cast<ug_oscillator2*>(module);
    self->plugs[kOutputPlug]->SendStreamState(event->timestamp, stream_state::kStreaming);
    const int32_t pos = self->BlockPositionOfClock();
    const uint32_t m = PmOffset(self->phaseMod_[pos], self->pmDepth_[pos]);
    self->cursor_.pmOffset = m;
    // The stored phase is the accumulated phase minus the offset; a cycle starting at 0 therefore
    // stores 0 - m, wrapping in uint32.
    self->cursor_.phase = 0u - m;
    // Seeding with the current value means a sync input that is already positive at start is not
    // taken as a rising edge.
    self->lastSync_ = self->sync_[pos];
}

uint32_t ug_oscillator2::IncrementFor(float pitch) const
{
    if (freqScale_ == 0)
        return octavePitchIncrement(voltsToHz_, pitch, cyclesPerHz_);
    return kilohertzPitchIncrement(pitch, sampleRate_, cyclesPerHz_);
}

uint32_t ug_oscillator2::PmOffset(float phaseMod, float depth)
{
    // Units are float, so one whole product is one cycle and only the fraction matters. For
    // example, 2.25 gives 2^30, and -0.25 gives 0.75 x 2^32.
    const float product = phaseMod * depth;
    if (!std::isfinite(product))
        return 0;
    const float fraction = product - std::floor(product);
    return static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(fraction) * 4294967296.0));
}

bool ug_oscillator2::Streams(int32_t plugIndex) const
{
    return plugs[static_cast<size_t>(plugIndex)]->streamState == stream_state::kStreaming;
}

void ug_oscillator2::InputStateChanged(int64_t /*time*/, UPlug* input, int32_t state)
{
    // current_ stays null only when Start left the module silent; SelectSet always sets it
    // otherwise.
    if (!current_)
        return; // started without tables
    const bool single = state != stream_state::kStreaming;
    switch (input->index)
    {
    case kPhaseModPlug:
    case kPmDepthPlug:
        if (single)
        {
            const int32_t pos = BlockPositionOfClock();
            const uint32_t m = PmOffset(phaseMod_[pos], pmDepth_[pos]);
            // This rewrites phase = accumulated - m while keeping the accumulated phase, so only
            // the read position shifts by the change in offset.
            cursor_.phase += cursor_.pmOffset - m;
            cursor_.pmOffset = m;
        }
        break;
    case kSyncPlug:
        if (single)
        {
            const float s = sync_[BlockPositionOfClock()];
            // A static sync value can cross zero only at a change, so the edge is tested here
            // rather than per sample.
            if (lastSync_ <= 0.0f && s > 0.0f)
                RestartPhase(0u - cursor_.pmOffset, cursor_.pmOffset);
            lastSync_ = s;
        }
        break;
    case kPitchPlug:
    case kFreqScalePlug:
        // Noise has no table set and ignores the increment.
        if (waveform_ != kWhiteNoise && waveform_ != kPinkNoise)
        {
            cursor_.increment = IncrementFor(pitch_[BlockPositionOfClock()]);
            SelectTable(cursor_.increment);
        }
        break;
    case kWaveformPlug:
    case kSmoothPeaksPlug:
        SelectSet();
        break;
    default:
        break;
    }
    // Runs for every pin, because a pin switching between static and streaming changes which
    // renderer applies.
    ChooseRoutine();
}

void ug_oscillator2::SelectSet()
{
    switch (waveform_)
    {
    case kSine:
        set_ = &sineSet_;
        break;
    case kTriangle:
        set_ = &triangleSet_;
        break;
    case kWhiteNoise:
    case kPinkNoise:
        set_ = nullptr;
        break;
    default:
        set_ = smoothPeaks_ ? &sawSet_ : &sawUnwindowed_;
        break;
    }
    // 1 > 0 makes the keep range empty, so the next SelectTable cannot skip on range.
    keepLower_ = 1;
    keepUpper_ = 0;
    if (!set_)
    {
        // Noise keeps a non-null current_ so that InputStateChanged does not mistake it for a
        // failed start.
        current_ = sineSet_.tables[0];
        tableFade_ = 0;
        cursor_.increment = 0;
        return;
    }
    // The table in use stays current: the new wave fades in from it over the table crossfade. A
    // crossfade already running finishes first; the emptied keep range then forces the new selection.
    if (!current_)
        current_ = set_->tables[0];
    // Falls back to 0.5 when the pitch buffer is not yet attached.
    cursor_.increment = IncrementFor(pitch_ ? pitch_[BlockPositionOfClock()] : 0.5f);
    SelectTable(cursor_.increment);
}

void ug_oscillator2::SelectTable(uint32_t increment)
{
    // During a table crossfade, requests are dropped; FinishTableFade repeats the request with the
    // last increment.
    if (!set_ || tableFade_ > 0 || (increment >= keepLower_ && increment <= keepUpper_))
        return;
    int32_t i = set_->count - 1;
    const float* chosen = silence_;
    // An increment above the last table's upper limit gets the silence table. Otherwise the walk
    // moves toward index 0 while a richer table still covers the increment.
    if (increment <= upperLimit(set_->tables[static_cast<size_t>(i)]))
    {
        while (i > 0 && increment < richerTableLimit(set_->tables[static_cast<size_t>(i)]))
            --i;
        chosen = set_->tables[static_cast<size_t>(i)];
    }
    next_ = chosen;
    // Before the first sample nothing has been heard to fade from: the values the oscillator starts
    // with (its pins' defaults, then those of time 0 in any order) each take their table at once.
    if (rendered_)
    {
        tableFade_ = kTableFadeSamples;
    }
    else
    {
        current_ = chosen;
        tableFade_ = 0;
    }
    // Increments between these bounds keep the chosen table, so small pitch movements do not
    // restart a fade.
    keepLower_ = keepLowerBound(chosen);
    keepUpper_ = upperLimit(chosen);
    ChooseRoutine();
}

void ug_oscillator2::FinishTableFade()
{
    // The increment is that of the last sample rendered.
    current_ = next_;
    // The pitch may have left the new table's range during the fade; this catches up, possibly
    // starting another fade.
    SelectTable(cursor_.increment);
    ChooseRoutine();
}

void ug_oscillator2::ChooseRoutine()
{
    if (waveform_ == kWhiteNoise)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_oscillator2::RenderWhiteNoise);
        return;
    }
    if (waveform_ == kPinkNoise)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_oscillator2::RenderPinkNoise);
        return;
    }
    // The 16 renderers: pitch streaming or not, phase modulation streaming or not, and the shape.
    static constexpr WaveRenderer kRenderers[2][2][4] = {
        {{&ug_oscillator2::RenderWave<false, false, kPlainShape>,
          &ug_oscillator2::RenderWave<false, false, kRampShape>,
          &ug_oscillator2::RenderWave<false, false, kPulseShape>,
          &ug_oscillator2::RenderWave<false, false, kPulseStreaming>},
         {&ug_oscillator2::RenderWave<false, true, kPlainShape>,
          &ug_oscillator2::RenderWave<false, true, kRampShape>,
          &ug_oscillator2::RenderWave<false, true, kPulseShape>,
          &ug_oscillator2::RenderWave<false, true, kPulseStreaming>}},
        {{&ug_oscillator2::RenderWave<true, false, kPlainShape>,
          &ug_oscillator2::RenderWave<true, false, kRampShape>,
          &ug_oscillator2::RenderWave<true, false, kPulseShape>,
          &ug_oscillator2::RenderWave<true, false, kPulseStreaming>},
         {&ug_oscillator2::RenderWave<true, true, kPlainShape>,
          &ug_oscillator2::RenderWave<true, true, kRampShape>,
          &ug_oscillator2::RenderWave<true, true, kPulseShape>,
          &ug_oscillator2::RenderWave<true, true, kPulseStreaming>}}};
    // Sine, saw and triangle differ only by table. Ramp and pulse read the saw tables that
    // SelectSet picks by default.
    int shape = kPlainShape;
    if (waveform_ == kRamp)
        shape = kRampShape;
    else if (waveform_ == kPulse)
        shape = Streams(kPulseWidthPlug) ? kPulseStreaming : kPulseShape;
    const bool pmStreams = Streams(kPhaseModPlug) || Streams(kPmDepthPlug);
    renderer_ = kRenderers[Streams(kPitchPlug) ? 1 : 0][pmStreams ? 1 : 0][shape];
    // Periodic waves always enter through RenderPeriodic; renderer_ carries the streaming and
    // shape choice.
    processRoutine = static_cast<ProcessRoutine>(&ug_oscillator2::RenderPeriodic);
}

template <bool PitchStreams, bool PmStreams, int Shape>
void ug_oscillator2::RenderWave(float* dest, int32_t pos, int32_t count, Cursor& cursor,
                                const float* table) const
{
    const float* samples = cycle(table);
    // Nothing varies per sample, so a block reader takes a constant increment.
    if constexpr (!PitchStreams && !PmStreams && (Shape == kPlainShape || Shape == kRampShape))
    {
        cursor.phase =
            readCycleBlock<Shape == kRampShape>(samples, cursor.phase, cursor.increment, dest, count);
        return;
    }
#if defined(__SSE2__)
    // A streaming pitch without phase modulation computes increments four at a time. The scalar
    // lambda covers samples that do not fill a group of four.
    if constexpr (PitchStreams && !PmStreams && (Shape == kPlainShape || Shape == kRampShape))
    {
        const float* pitch = pitch_ + pos;
        const auto one = [this](float p) { return IncrementFor(p); };
        if (freqScale_ == 0)
        {
            const auto four = [this](__m128 p) __attribute__((always_inline))
            {
                return octavePitchIncrements(voltsToHz_, p, cyclesPerHz_);
            };
            cursor.phase = readCycleBlockMoving<Shape == kRampShape>(samples, cursor.phase, pitch, one, four,
                                                                     dest, count, cursor.increment);
        }
        else
        {
            const auto four = [this](__m128 p) __attribute__((always_inline))
            {
                return kilohertzPitchIncrements(p, sampleRate_, cyclesPerHz_);
            };
            cursor.phase = readCycleBlockMoving<Shape == kRampShape>(samples, cursor.phase, pitch, one, four,
                                                                     dest, count, cursor.increment);
        }
        return;
    }
#endif
    uint32_t phase = cursor.phase;
    uint32_t increment = cursor.increment;
    uint32_t pmOffset = cursor.pmOffset;
    [[maybe_unused]] uint32_t widthOffset = 0;
    if constexpr (Shape == kPulseShape)
        widthOffset = pulseOffset(pulseWidth_[pos]);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t at = pos + i;
        if constexpr (PmStreams)
        {
            const uint32_t m = PmOffset(phaseMod_[at], pmDepth_[at]);
            phase += pmOffset - m;
            pmOffset = m;
        }
        if constexpr (PitchStreams)
            increment = IncrementFor(pitch_[at]);
        float value;
        if constexpr (Shape == kRampShape)
        {
            value = -readCycle(samples, phase);
        }
        else if constexpr (Shape == kPulseShape || Shape == kPulseStreaming)
        {
            if constexpr (Shape == kPulseStreaming)
                widthOffset = pulseOffset(pulseWidth_[at]);
            // A pulse is a saw minus the same saw shifted back by widthOffset.
            value = readCycle(samples, phase - widthOffset) - readCycle(samples, phase);
        }
        else
        {
            value = readCycle(samples, phase);
        }
        dest[i] = value;
        // Each sample reads at the phase before the advance, so dest[0] uses the cursor's incoming
        // phase.
        phase += increment;
    }
    cursor.phase = phase;
    cursor.increment = increment;
    cursor.pmOffset = pmOffset;
}

void ug_oscillator2::RenderPeriodic(int32_t start, int32_t count)
{
    rendered_ = true;
    if (Streams(kPitchPlug))
        cursor_.increment = IncrementFor(pitch_[start]);
    SelectTable(cursor_.increment);
    if (Streams(kSyncPlug) || syncFade_ > 0)
        RenderSynced(start, count);
    else
        RenderSpan(start, count);
}

void ug_oscillator2::RenderSynced(int32_t start, int32_t count)
{
    const int32_t end = start + count;
    int32_t pos = start;
    if (Streams(kSyncPlug))
    {
        float previous = lastSync_;
        for (int32_t i = start; i < end; ++i)
        {
            const float s = sync_[i];
            // Rising edge: the previous sample is at most 0 and this one is above 0.
            if (previous <= 0.0f && s > 0.0f)
            {
                // The span up to the crossing may be empty; RenderSpan then does nothing.
                RenderSpan(pos, i - pos);
                pos = i;
                // The new cycle began between the two samples: the part of this sample's period
                // after the crossing has passed.
                const uint32_t increment = Streams(kPitchPlug) ? IncrementFor(pitch_[i]) : cursor_.increment;
                const bool pmStreams = Streams(kPhaseModPlug) || Streams(kPmDepthPlug);
                const uint32_t m = pmStreams ? PmOffset(phaseMod_[i], pmDepth_[i]) : cursor_.pmOffset;
                // Here previous <= 0 < s, so this falls in (0, 1]. For example, previous -0.1 and
                // s 0.3 give 0.75, so the new cycle starts three quarters of an increment in.
                const double passed = static_cast<double>(s) / (static_cast<double>(s) - previous);
                RestartPhase(static_cast<uint32_t>(passed * increment) - m, m);
            }
            previous = s;
        }
        lastSync_ = previous;
    }
    RenderSpan(pos, end - pos);
    // Once sync stops streaming and its fade has ended, the renderer is chosen again for the now
    // unsynced input states.
    if (!Streams(kSyncPlug) && syncFade_ == 0)
        ChooseRoutine();
}

void ug_oscillator2::RestartPhase(uint32_t newPhase, uint32_t pmOffset)
{
    // Where the running cycle would have read this sample.
    const uint32_t oldPhase = cursor_.phase + cursor_.pmOffset - pmOffset;
    cursor_.phase = newPhase;
    cursor_.pmOffset = pmOffset;
    if (syncCrossfade_)
    {
        syncPhaseDifference_ = oldPhase - newPhase;
        syncFade_ = kSyncFadeSamples;
    }
    else
    {
        // Without crossfade the restart is hard and cancels any fade still running.
        syncFade_ = 0;
    }
}

void ug_oscillator2::RenderSpan(int32_t pos, int32_t count)
{
    while (count > 0)
    {
        if (tableFade_ == 0 && syncFade_ == 0)
        {
            (this->*renderer_)(output_ + pos, pos, count, cursor_, current_);
            return;
        }
        // Pieces end where the first fade ends, so each fade counter reaches exactly 0 and never
        // exceeds the 20-float scratch buffers. For example, with tableFade_ 20, syncFade_ 4 and
        // count 64, the pieces are 4, then 16, then 44 unblended.
        int32_t n = count;
        if (tableFade_ > 0)
            n = std::min(n, tableFade_);
        if (syncFade_ > 0)
            n = std::min(n, syncFade_);
        RenderBlended(pos, n);
        pos += n;
        count -= n;
    }
}

void ug_oscillator2::RenderBlended(int32_t pos, int32_t count)
{
    // The second voice starts from this same cursor; only cursor_'s advance, from the current
    // table, is kept.
    const Cursor from = cursor_;
    float* out = output_ + pos;
    RenderWithSyncFade(out, pos, count, cursor_, current_);
    if (tableFade_ > 0)
    {
        Cursor other = from;
        RenderWithSyncFade(tableScratch_, pos, count, other, next_);
        // Weight of the current table. Starting from tableFade_ 20 it runs 1 - 1/21 ≈ 0.952 down
        // to about 0.048.
        float c = 0.05f * static_cast<float>(tableFade_);
        for (int32_t i = 0; i < count; ++i)
        {
            c -= 1.0f / 21.0f;
            out[i] = c * out[i] + (1.0f - c) * tableScratch_[i];
        }
    }
    if (syncFade_ > 0)
        syncFade_ -= count;
    if (tableFade_ > 0)
    {
        tableFade_ -= count;
        if (tableFade_ == 0)
            FinishTableFade();
    }
}

void ug_oscillator2::RenderWithSyncFade(float* dest, int32_t pos, int32_t count, Cursor& cursor,
                                        const float* table)
{
    Cursor before = cursor;
    (this->*renderer_)(dest, pos, count, cursor, table);
    if (syncFade_ == 0)
        return;
    // Replays the pre-sync cycle from the phase that the sync restart replaced.
    before.phase += syncPhaseDifference_;
    (this->*renderer_)(syncScratch_, pos, count, before, table);
    // Weight of the old phase. From syncFade_ 4 it runs 0.8, 0.6, 0.4, 0.2.
    float c = 0.25f * static_cast<float>(syncFade_);
    for (int32_t i = 0; i < count; ++i)
    {
        c -= 0.2f;
        dest[i] = c * syncScratch_[i] + (1.0f - c) * dest[i];
    }
}

void ug_oscillator2::RenderWhiteNoise(int32_t start, int32_t count)
{
    rendered_ = true;
    // The state is loaded once and stored back at the end, so the sequence continues across calls.
    uint32_t s = *noise_;
    float* out = output_ + start;
    for (int32_t i = 0; i < count; ++i)
    {
        s = nextNoise(s);
        out[i] = noiseSample(s);
    }
    *noise_ = s;
}

void ug_oscillator2::RenderPinkNoise(int32_t start, int32_t count)
{
    rendered_ = true;
    uint32_t s = *noise_;
    float* out = output_ + start;
    float* p = pink_;
    for (int32_t i = 0; i < count; ++i)
    {
        s = nextNoise(s);
        const float w = noiseSample(s);
        // Six one-pole lowpasses of the same white sample with different poles, summed, tilt the
        // spectrum; pink_ keeps their states between calls.
        p[0] = 0.997f * p[0] + 0.029591f * w;
        p[1] = 0.985f * p[1] + 0.032534f * w;
        p[2] = 0.95f * p[2] + 0.048056f * w;
        p[3] = 0.85f * p[3] + 0.090579f * w;
        p[4] = 0.62f * p[4] + 0.10899f * w;
        p[5] = 0.25f * p[5] + 0.255784f * w;
        out[i] = p[0] + p[1] + p[2] + p[3] + p[4] + p[5];
    }
    *noise_ = s;
}
