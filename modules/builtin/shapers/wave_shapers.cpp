/*
 * Turns a curve text into a 514-entry transfer table and shapes "Signal In" through it on the
 * audio thread. Start and PrepareFirstBlock build the table directly into curve_. A later "shape"
 * text goes to StartCurveBuild, which hands a copy to curveBuilder_ and switches processRoutine to
 * AwaitCurve. AwaitCurve keeps shaping with the old curve_ until curveBuilt_ is set, then takes
 * builtCurve_ and, if shapeChanged_ says another text arrived, starts the next build.
 * ChooseRoutine then picks per-sample Process for a streaming input or RunOnce for a static one.
 */
#include "modules/builtin/shapers/wave_shapers.h"

#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/shapers/evaluator.h"

#include "engine/core/plug.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/atomic_wait.h"
#include "engine/util/datatypes.h"
#include "engine/util/number_text.h"
#include "engine/util/utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The values are plug indices in the order DescribePins adds the pins, and InputStateChanged
// indexes plugs with them.
enum Plug : int32_t
{
    kSignalIn = 0,
    kSignalOut = 1,
    kIgnoreProgramChange = 2,
    kShape = 3,
};

constexpr int32_t kCurvePoints = 11;
constexpr int32_t kLastEntry = 512; // entry 512 stands for +5 V
// Characters of curve text kept room for (a formula, or eleven points of long numbers).
constexpr size_t kTextRoom = 2048;

struct CurvePoint
{
    double x; // volts
    double y; // volts
};

// The points "(x,y)" of `shape`, at most kCurvePoints; `count` says how many were read. Text that is
// not a number reads as 0.
int32_t parsePoints(std::u16string_view shape, CurvePoint (&points)[kCurvePoints])
{
    int32_t count = 0;
    while (count < kCurvePoints)
    {
        // Each pass looks only at the first '(', ',' and ')' of what is left. For "(1,2)(3,4)" the
        // first pass finds them at 0, 2 and 4 and reads x = "1", y = "2".
        const size_t open = shape.find(u'(');
        const size_t close = shape.find(u')');
        if (close == std::u16string_view::npos)
            break;
        const size_t comma = shape.find(u',');
        const size_t xStart = open == std::u16string_view::npos ? 0 : open + 1;
        const size_t xEnd = std::min(comma, close);
        // With no comma, or a comma past ')' as in "(1)(2,3)", the y range is empty and y reads 0.
        const size_t yStart = comma == std::u16string_view::npos ? close : std::min(comma + 1, close);
        points[count].x = xEnd > xStart ? wideToDouble(shape.substr(xStart, xEnd - xStart)) : 0.0;
        points[count].y = close > yStart ? wideToDouble(shape.substr(yStart, close - yStart)) : 0.0;
        ++count;
        // Dropping everything through ')' guarantees progress. The loop stops when no ')' remains,
        // so "(1,2" yields no point.
        shape.remove_prefix(close + 1);
    }
    return count;
}

// A curve value as a table entry: values that are not finite as floats are 0.
float toEntry(double value)
{
    // The range check comes before the cast because converting a double outside float's range is
    // undefined.
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max()
               ? static_cast<float>(value)
               : 0.0f;
}

// Entry 512 continues the slope of the last two; entry 513 is never interpolated towards but is set
// so that no entry is left unwritten.
void finishTable(ug_wave_shaper::CurveTable& table)
{
    // With the default points, entries 510 and 511 are about 0.49609 and 0.49805, which gives
    // entry 512 = 0.5.
    table[kLastEntry] = toEntry(2.0 * table[kLastEntry - 1] - table[kLastEntry - 2]);
    table[kLastEntry + 1] = table[kLastEntry];
}
} // namespace

ug_wave_shaper::ug_wave_shaper()
    : curveBuilder_(
          [this]
          {
              // This runs on the worker and writes only builtCurve_. The release store publishes
              // that table to the acquire load in AwaitCurve.
              BuildCurveTable(buildText_, builtCurve_);
              curveBuilt_.store(true, std::memory_order_release);
              atomic_wait::wakeOne(curveBuilt_);
              return std::chrono::milliseconds{0};
          })
{
}

ug_base* ug_wave_shaper::CreateInstance()
{
    return new ug_wave_shaper();
}

const char16_t* ug_wave_shaper::DefaultShape() const
{
    return u"(-5.0,-5.0)(-4.0,-4.0)(-3.0,-3.0)(-2.0,-2.0)(-1.0,-1.0)(0.0,0.0)(1.0,1.0)(2.0,2.0)(3.0,3.0)(4.0,"
           u"4.0)(5.0,5.0)";
}

void ug_wave_shaper::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal In", DIR_IN, DT_VOLTS, u"0", u"", PF_NONLINEAR_AUDIO_INPUT, u"",
                      &input_);
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
    AddPinDescription(pins, &ignoreProgramChange, u"Ignore Program Change", DIR_IN, DT_BOOL, u"0", u"",
                      PF_MINIMISED | PF_PRIVATE,
                      u"Prevents this control responding to patch changes from 'Patch Select' module",
                      nullptr);
    AddPinDescription(pins, &shape_, u"shape", DIR_OUT, DT_TEXT, DefaultShape(), u"",
                      PF_PARAMETER | PF_GUI | PF_PRIVATE, u"", nullptr);
}

int32_t ug_wave_shaper::Start()
{
    // Room for the texts the audio thread copies, so that a copy does not allocate.
    builtShape_.reserve(kTextRoom);
    buildText_.reserve(kTextRoom);
    // CurveText falls back to the default for an empty value, so builtShape_ is never empty.
    builtShape_ = CurveText();
    BuildCurveTable(builtShape_, curve_);
    patchMaster_ = FindTsAudioMaster(*this);
    curveBuilder_.Attach();
    processRoutine = static_cast<ProcessRoutine>(&ug_wave_shaper::Process);
    return ug_base::Start();
}

std::u16string_view ug_wave_shaper::CurveText() const
{
    return shape_.empty() ? std::u16string_view(DefaultShape()) : std::u16string_view(shape_);
}

void ug_wave_shaper::PrepareFirstBlock()
{
    ApplyStartValues();
    // An unbound pin's empty text at time 0 maps back to the default that Start already built, so
    // nothing is rebuilt.
    if (CurveText() == builtShape_)
        return;
    builtShape_ = CurveText();
    BuildCurveTable(builtShape_, curve_);
}

void ug_wave_shaper::BuildCurveTable(std::u16string_view shape, CurveTable& table) const
{
    CurvePoint points[kCurvePoints];
    const int32_t count = parsePoints(shape, points);

    // Segment j runs from where segment j - 1 ended up to index 5.12 X_j, with X = 10 x + 50.
    int32_t written = 0;
    double previousEnd = 0.0;
    for (int32_t j = 1; j < count; ++j)
    {
        // Point x maps to an entry: x = -5 gives 0, x = 0 gives 256 and x = 5 gives 512.
        const double end = 5.12 * (10.0 * points[j].x + 50.0);
        // A point whose end does not pass written, such as a falling x, adds no entries. It still
        // moves previousEnd.
        if (end > written) // also false for NaN
        {
            const int32_t last = end >= kLastEntry ? kLastEntry : static_cast<int32_t>(end);
            // The slope is per entry in table units (volts times 0.1). For (-5,5)(5,-5) it is
            // -1/512, so entry i = 0.5 - i/512.
            const double slope = 0.1 * (points[j].y - points[j - 1].y) / (end - written);
            for (int32_t i = written; i < last; ++i)
                table[i] = toEntry(points[j - 1].y * 0.1 + slope * (i - previousEnd));
            // The max keeps written from ever moving backwards.
            written = std::max(written, last);
        }
        previousEnd = end;
    }
    // Entries past the last point hold its value.
    const float rest = count > 0 ? toEntry(points[count - 1].y * 0.1) : 0.0f;
    for (int32_t i = written; i < kLastEntry; ++i)
        table[i] = rest;
    finishTable(table);
}

float ug_wave_shaper::Lookup(const CurveTable& table, float sample)
{
    // A sample in [-0.5, 0.5) maps to positions 0 to 512. For example 0.33 gives 0.83 x 512 =
    // 424.96, which blends entries 424 and 425 by 0.96.
    const float a = sample + 0.5f;
    if (!(a >= 0.0f)) // NaN too
        return table[0];
    const float position = a * 512.0f;
    // Past this check k is at most 511, so table[k + 1] never goes beyond entry 512.
    if (position >= static_cast<float>(kLastEntry))
        return table[kLastEntry];
    const int32_t k = static_cast<int32_t>(position);
    return table[k] + (position - static_cast<float>(k)) * (table[k + 1] - table[k]);
}

void ug_wave_shaper::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    if (input == plugs[kShape])
    {
        // During a build a new text is only marked. AwaitCurve reads shape_ once the build ends,
        // so only the latest text gets built next.
        if (building_)
        {
            shapeChanged_ = true;
            return;
        }
        if (CurveText() != builtShape_)
        {
            StartCurveBuild();
            processRoutine = static_cast<ProcessRoutine>(&ug_wave_shaper::AwaitCurve);
            return;
        }
        // The curve is already this text's: the output value is announced again.
        ChooseRoutine();
        // For a static input the single-value state is sent again so the new output value reaches
        // downstream.
        if (plugs[kSignalIn]->streamState != stream_state::kStreaming)
            plugs[kSignalOut]->SendStreamState(time, stream_state::kSingleValue);
    }
    else if (input == plugs[kSignalIn])
    {
        // During a build processRoutine must stay AwaitCurve, which calls ChooseRoutine itself
        // once the curve is taken.
        if (!building_)
            ChooseRoutine();
        plugs[kSignalOut]->SendStreamState(time, state);
    }
}

void ug_wave_shaper::StartCurveBuild()
{
    buildText_ = CurveText();
    building_ = true;
    curveBuilder_.Request();
    // Offline, this blocks the audio thread until the worker finishes, so the next AwaitCurve
    // finds curveBuilt_ already set.
    if (patchMaster_ && patchMaster_->OfflineProcessing())
        atomic_wait::waitWhile(curveBuilt_, false); // taken at the start of the next range
}

void ug_wave_shaper::AwaitCurve(int32_t start, int32_t count)
{
    if (!curveBuilt_.load(std::memory_order_acquire))
    {
        // Until the build is done, Process shapes every sample with the old curve_, even for a
        // static input, so the module stays awake.
        Process(start, count);
        return;
    }
    curve_ = builtCurve_;
    // The flag is cleared before any new Request, so a later true can only come from the next
    // build.
    curveBuilt_.store(false, std::memory_order_relaxed);
    building_ = false;
    // The swap gives builtShape_ the text just built and returns the reserved room to buildText_
    // for the next copy, without allocating.
    builtShape_.swap(buildText_);
    if (shapeChanged_)
    {
        shapeChanged_ = false;
        if (CurveText() != builtShape_)
        {
            // A newer text arrived: build that too, keeping this curve meanwhile.
            StartCurveBuild();
            // Offline, the new build has already finished and is taken at once. Otherwise this
            // falls through to Process with the current curve.
            AwaitCurve(start, count);
            return;
        }
    }
    ChooseRoutine();
    if (plugs[kSignalIn]->streamState != stream_state::kStreaming)
        plugs[kSignalOut]->SendStreamState(clock, stream_state::kSingleValue);
    (this->*processRoutine)(start, count);
}

void ug_wave_shaper::ChooseRoutine()
{
    if (plugs[kSignalIn]->streamState == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_wave_shaper::Process);
    }
    else
    {
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_wave_shaper::RunOnce);
    }
}

void ug_wave_shaper::Process(int32_t start, int32_t count)
{
    const float* in = input_ + start;
    float* out = output_ + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = Lookup(curve_, in[i]);
}

void ug_wave_shaper::RunOnce(int32_t start, int32_t count)
{
    // For a static input only the range's first sample is shaped, and its value fills the whole
    // range.
    const float value = Lookup(curve_, input_[start]);
    float* out = output_ + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = value;
    countDownBlockThenSleep(*this, count);
}

ug_base* ug_wave_shaper2::CreateInstance()
{
    return new ug_wave_shaper2();
}

const char16_t* ug_wave_shaper2::DefaultShape() const
{
    return u"5 * sin(x/PI)";
}

void ug_wave_shaper2::BuildCurveTable(std::u16string_view shape, CurveTable& table) const
{
    const std::string formula = encodeUtf8(shape);
    Evaluator evaluator;
    for (int32_t i = 0; i <= kLastEntry; ++i)
    {
        double result = 0.0;
        // 0.01953125 is 10/512, so entries 0 to 512 cover x from -5 to +5, with entry 256 at x =
        // 0.
        evaluator.SetVariable("x", i * 0.01953125 - 5.0);
        evaluator.Evaluate(formula, result);
        // toEntry turns infinite or NaN results into 0.
        table[i] = toEntry(result * 0.1);
    }
    // Entry 512 is computed directly here, so 513 only copies it rather than extending a slope as
    // finishTable does.
    table[kLastEntry + 1] = table[kLastEntry];
}
