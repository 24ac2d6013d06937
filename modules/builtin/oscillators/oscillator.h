#pragma once
// "Oscillator": a band-limited wave-table oscillator (sine, saw, ramp, triangle, pulse) with white and
// pink noise, hard sync with an optional 4-sample crossfade, phase modulation and two pitch scales.
//
// The phase is a uint32 (2^32 = one cycle). Each wave reads the richest table of its set whose limit
// covers the phase increment; a change of table crossfades over 20 samples once the oscillator has
// rendered (the values it starts with, those of time 0 included, take their tables at once, so the
// first sample is already their wave). Pitch is 1 V per octave (5 V = 440 Hz, frozen at -10 V and
// below, at most half the sample rate) or 1 V per kHz. "Phase
// Mod" x "PM Depth" (float units, so 10 V x 10 V is one cycle) shifts the phase read. A rising edge
// of "Sync" through 0 restarts the cycle at the crossing, blended over 4 samples with "Sync X-Fade".
//
// White noise comes from one generator that every oscillator of a plug-in instance draws from in
// turn; instances never share it (each has its own per-instance state), so two instances running on
// different threads do not race.
//
// The oscillator streams from Start on and never sleeps.
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/oscillators/oscillator_tables.h"

#include "engine/core/ug_base.h"

#include <cstdint>

class LookupTable;

class ug_oscillator2 : public ug_base
{
public:
    enum Waveform : int16_t
    {
        kSine = 0,
        kSaw = 1,
        kRamp = 2,
        kTriangle = 3,
        kPulse = 4,
        kWhiteNoise = 5,
        kPinkNoise = 6,
    };

    // Where the next sample is read: the phase (the accumulated phase minus the phase-mod offset),
    // the increment and the phase-mod offset last applied. A crossfade renders its second voice from
    // a copy.
    struct Cursor
    {
        uint32_t phase = 0;
        uint32_t increment = 0;
        uint32_t pmOffset = 0;
    };

    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // The increment of a pitch sample at this oscillator's rate and scale. [any thread after Start]
    uint32_t IncrementFor(float pitch) const;

private:
    // Renders `count` samples of the current wave from `table` into dest[0..count), reading the
    // inputs at block position `pos` on, and advances `cursor`.
    using WaveRenderer = void (ug_oscillator2::*)(float* dest, int32_t pos, int32_t count, Cursor& cursor,
                                                  const float* table) const;
    template <bool PitchStreams, bool PmStreams, int Shape>
    void RenderWave(float* dest, int32_t pos, int32_t count, Cursor& cursor, const float* table) const;

    static void StartCallback(ug_base* module, const TimedEvent* event);

    // Process routines.
    void RenderPeriodic(int32_t start, int32_t count);
    void RenderWhiteNoise(int32_t start, int32_t count);
    void RenderPinkNoise(int32_t start, int32_t count);

    // Renders the range, split at sync crossings while "Sync" streams.
    void RenderSynced(int32_t start, int32_t count);
    // Renders the range in pieces that end where a crossfade ends.
    void RenderSpan(int32_t pos, int32_t count);
    // One piece during a table or sync crossfade.
    void RenderBlended(int32_t pos, int32_t count);
    // The current wave from `table`, blended with the pre-sync phase while a sync crossfade runs.
    void RenderWithSyncFade(float* dest, int32_t pos, int32_t count, Cursor& cursor, const float* table);

    // The phase restarts at `newPhase` with phase-mod offset `pmOffset`; with "Sync X-Fade" the old
    // phase is blended out over the next 4 samples.
    void RestartPhase(uint32_t newPhase, uint32_t pmOffset);
    // Picks the table for `increment` and starts a crossfade to it when it differs from the keep
    // range (before the first sample is rendered it is taken at once); nothing while a table
    // crossfade runs.
    void SelectTable(uint32_t increment);
    void FinishTableFade();
    // The table set of "Waveform" and "Smooth Peaks"; the next selection is forced.
    void SelectSet();
    void ChooseRoutine();
    // The phase-mod offset of "Phase Mod" x "PM Depth" samples.
    static uint32_t PmOffset(float phaseMod, float depth);
    bool Streams(int32_t plugIndex) const;

    // Pins.
    float* pitch_ = nullptr;
    float* pulseWidth_ = nullptr;
    int16_t waveform_ = kSaw;
    float* output_ = nullptr;
    float* sync_ = nullptr;
    float* phaseMod_ = nullptr;
    int16_t freqScale_ = 0;
    float* pmDepth_ = nullptr;
    bool smoothPeaks_ = true;
    bool syncCrossfade_ = true;

    Cursor cursor_;
    const float* current_ = nullptr;
    const float* next_ = nullptr;
    uint32_t keepLower_ = 1; // an empty keep range forces the next selection
    uint32_t keepUpper_ = 0;
    osc_tables::WaveTableSet sineSet_;
    osc_tables::WaveTableSet sawSet_; // windowed
    osc_tables::WaveTableSet sawUnwindowed_;
    osc_tables::WaveTableSet triangleSet_;
    const osc_tables::WaveTableSet* set_ = nullptr;
    const float* silence_ = nullptr;
    const float* voltsToHz_ = nullptr;
    uint32_t* noise_ = nullptr; // the instance's white-noise state
    int32_t tableFade_ = 0;     // samples of the table crossfade still to go
    bool rendered_ = false;     // a sample was rendered: table changes crossfade from then on
    int32_t syncFade_ = 0;      // samples of the sync crossfade still to go
    uint32_t syncPhaseDifference_ = 0;
    float lastSync_ = 0.0f;
    float pink_[6] = {};
    double cyclesPerHz_ = 0.0; // 2^32 / sample rate
    float sampleRate_ = 0.0f;  // the rate of Start, read once rather than per pitch sample
    WaveRenderer renderer_ = nullptr;

    static constexpr int32_t kTableFadeSamples = 20;
    static constexpr int32_t kSyncFadeSamples = 4;
    float tableScratch_[kTableFadeSamples] = {};
    float syncScratch_[kTableFadeSamples] = {};
};
