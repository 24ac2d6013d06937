#include "modules/builtin/oscillators/oscillator_tables.h"

#include "engine/core/lookup_table.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace osc_tables
{
namespace
{
// Two semitones below half the sample rate, and one semitone.
constexpr double kTwoSemitonesDown = 0.8908987181403393;
constexpr double kOneSemitoneDown = 0.9438743126816934;
constexpr double kHalfOctave = 1.414213562373095;
constexpr double kRadiansPerSample = 0.012271846644580364; // 2 pi / 512

struct Harmonic
{
    int32_t number;
    float amplitude;
};

struct HarmonicSeries
{
    std::vector<Harmonic> harmonics;
    bool cosineBasis = false;
};

// The harmonics of a wave kind, each amplitude already scaled by l / 2 so that the wave peaks near
// 0.5 (5 V).
HarmonicSeries seriesOf(WaveKind kind)
{
    HarmonicSeries series;
    switch (kind)
    {
    case WaveKind::kSine:
    case WaveKind::kCosine:
        series.harmonics.push_back({1, 0.5f});
        series.cosineBasis = kind == WaveKind::kCosine;
        break;
    case WaveKind::kSaw:
        for (int32_t n = 1; n <= 256; ++n)
            series.harmonics.push_back({n, static_cast<float>(-1.0 / n * 0.32)});
        break;
    case WaveKind::kTriangle:
        for (int32_t n = 1, k = 0; n <= 255; n += 2, ++k)
        {
            const double sign = (k % 2 == 0) ? 1.0 : -1.0;
            series.harmonics.push_back({n, static_cast<float>(sign / (static_cast<double>(n) * n) * 0.405)});
        }
        break;
    }
    return series;
}

// The number of harmonics in each table, poorest table first: a group starts at a harmonic and takes
// the following ones while they lie below half an octave above it; a table holds every harmonic up to
// its group's first.
std::vector<int32_t> tableSizes(const HarmonicSeries& series)
{
    std::vector<int32_t> sizes;
    const auto& h = series.harmonics;
    size_t start = 0;
    while (start < h.size())
    {
        sizes.push_back(static_cast<int32_t>(start) + 1);
        const double end = h[start].number * kHalfOctave;
        size_t next = start + 1;
        while (next < h.size() && h[next].number < end)
            ++next;
        start = next;
    }
    return sizes;
}

// The highest increment at which a table's top harmonic stays two semitones below half the rate.
uint32_t limitFor(int32_t topHarmonic)
{
    return static_cast<uint32_t>(2147483648.0 / topHarmonic * kTwoSemitonesDown);
}

void setHeader(LookupTable& table, int32_t slot, uint32_t value)
{
    table.SetInt(slot, static_cast<int32_t>(value));
}

// The amplitude of harmonic k in a table of `harmonicCount` harmonics.
float amplitudeIn(const HarmonicSeries& series, int32_t k, int32_t harmonicCount, bool window)
{
    const Harmonic& h = series.harmonics[static_cast<size_t>(k)];
    float a = h.amplitude;
    if (window)
        a *= 0.54f + 0.46f * std::cos(std::numbers::pi_v<float> * static_cast<float>(h.number - 1) /
                                      static_cast<float>(harmonicCount));
    return a;
}

// The samples of one cycle of every table of a set, table i (0 richest) from entry i * 514. Every
// table sums a leading run of the same harmonics, so each harmonic is sampled once per set and added
// to every table that holds it, harmonic by harmonic: each table's sums are the same sums in the same
// order as summing it alone. One harmonic's samples are held at a time, so the set's build touches
// little more memory than the sums.
std::vector<double> sumTables(const HarmonicSeries& series, const std::vector<int32_t>& sizes, bool window)
{
    constexpr int32_t samples = kWaveTableEntries - kHeaderEntries;
    const auto tableCount = static_cast<int32_t>(sizes.size());
    std::vector<double> sums(sizes.size() * samples);
    std::vector<double> sampled(samples);
    for (int32_t k = 0; k < static_cast<int32_t>(series.harmonics.size()); ++k)
    {
        for (int32_t s = 0; s < samples; ++s)
        {
            const double x = s * kRadiansPerSample * series.harmonics[static_cast<size_t>(k)].number;
            sampled[static_cast<size_t>(s)] = series.cosineBasis ? std::cos(x) : std::sin(x);
        }
        for (int32_t index = 0; index < tableCount; ++index)
        {
            const int32_t harmonicCount = sizes[static_cast<size_t>(tableCount - 1 - index)];
            if (k >= harmonicCount)
                continue;
            const float a = amplitudeIn(series, k, harmonicCount, window);
            double* sum = sums.data() + static_cast<size_t>(index) * samples;
            for (int32_t s = 0; s < samples; ++s)
                sum[s] += a * sampled[static_cast<size_t>(s)];
        }
    }
    return sums;
}

// Fills table `index` (0 richest) of a set whose tables hold `sizes[T - 1 - index]` harmonics, from
// the set's sums.
void fillTable(LookupTable& table, const HarmonicSeries& series, const std::vector<double>& sums,
               const std::vector<int32_t>& sizes, int32_t index)
{
    const int32_t tableCount = static_cast<int32_t>(sizes.size());
    const int32_t harmonicCount = sizes[static_cast<size_t>(tableCount - 1 - index)];
    const uint32_t limit = limitFor(series.harmonics[static_cast<size_t>(harmonicCount - 1)].number);
    uint32_t richerLimit = 0;
    if (index > 0)
    {
        const int32_t richerCount = sizes[static_cast<size_t>(tableCount - index)];
        richerLimit = limitFor(series.harmonics[static_cast<size_t>(richerCount - 1)].number);
    }
    setHeader(table, 0, static_cast<uint32_t>(richerLimit * kOneSemitoneDown));
    setHeader(table, 1, limit);
    setHeader(table, 2, richerLimit);

    constexpr int32_t samples = kWaveTableEntries - kHeaderEntries;
    const double* sum = sums.data() + static_cast<size_t>(index) * samples;
    for (int32_t s = 0; s < samples; ++s)
        table.SetFloat(kHeaderEntries + s, static_cast<float>(sum[s]));
}

std::u16string tableName(WaveKind kind, int32_t index, bool window)
{
    const std::string name = "TsOsc2Wave" + std::to_string(static_cast<int32_t>(kind)) + "H" +
                             std::to_string(index) + "G" + (window ? "1" : "0");
    return std::u16string(name.begin(), name.end());
}
} // namespace

WaveTableSet attachWaveTableSet(ug_base& module, WaveKind kind, bool window, int32_t key)
{
    WaveTableSet set;
    const HarmonicSeries series = seriesOf(kind);
    const std::vector<int32_t> sizes = tableSizes(series);
    const auto count = static_cast<int32_t>(sizes.size());
    std::vector<double> sums; // summed when the first table is to be filled
    for (int32_t index = 0; index < count && index < kMaxTablesPerSet; ++index)
    {
        SharedTableRef ref;
        if (ref.AttachWaveTable(&module, tableName(kind, index, window), key))
        {
            if (sums.empty())
                sums = sumTables(series, sizes, window);
            fillTable(*ref.table, series, sums, sizes, index);
            ref.table->PublishFilled();
        }
        if (!ref.table)
            return WaveTableSet{};
        set.tables[static_cast<size_t>(index)] = ref.table->FloatData();
    }
    set.count = count;
    set.key = key;
    return set;
}

const float* attachSilenceTable(ug_base& module, const WaveTableSet& sine)
{
    if (sine.count == 0)
        return nullptr;
    SharedTableRef ref;
    if (ref.AttachWaveTable(&module, u"Osc-Silence", -1))
    {
        const uint32_t sineLimit = upperLimit(sine.tables[0]);
        setHeader(*ref.table, 0, sineLimit);
        setHeader(*ref.table, 1, 0xFFFFFFFFu);
        setHeader(*ref.table, 2, sineLimit);
        for (int32_t i = kHeaderEntries; i < kWaveTableEntries; ++i)
            ref.table->SetFloat(i, 0.0f);
        ref.table->PublishFilled();
    }
    return ref.table ? ref.table->FloatData() : nullptr;
}
} // namespace osc_tables
