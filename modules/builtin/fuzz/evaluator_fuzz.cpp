// Fuzz target of the wave shapers' curve texts: the bytes as a formula for `Evaluator` (as
// "WaveShaper2" evaluates it, with x set) and, widened, as a "WaveShaper" point text. Every table
// entry must come out finite.

#include "modules/builtin/shapers/evaluator.h"
#include "modules/builtin/shapers/wave_shapers.h"

#include "engine/util/utf8.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Evaluator evaluator;
    evaluator.SetVariable("x", 1.25);
    double value = 0.0;
    const int32_t error = evaluator.Evaluate(text, value);
    if (error < Evaluator::kOk || error > Evaluator::kEmptyExpression ||
        (error != Evaluator::kOk && value != 0.0))
        std::abort();

    const std::u16string wide = widenAnsiString(text);
    ug_wave_shaper::CurveTable table{};
    ug_wave_shaper().BuildCurveTable(wide, table);
    for (float entry : table)
    {
        if (!std::isfinite(entry))
            std::abort();
    }
    ug_wave_shaper2().BuildCurveTable(wide, table);
    for (float entry : table)
    {
        if (!std::isfinite(entry))
            std::abort();
    }
    return 0;
}
