/*
 * Implements the arithmetic modules: the shared two-input machinery, each class's factory and
 * pins, and the one-input rounding and rectifying maps. On each input change, InputStateChanged
 * reads both inputs' stream states. It then chooses a per-sample routine through ChooseRoutine,
 * or, in "Subtract" and the multiplier, a pass-through through PassOnOrChoose. Either path ends by
 * sending the output's state. A static output is computed once by RunOnce, held, and written by
 * FillHeld until the block countdown puts the module to sleep. While PassThrough is the routine,
 * ProcessSubBlock first offers each slice to the lender.
 */
#include "modules/builtin/arithmetic/arithmetic.h"

#include "engine/core/module_flags.h"
#include "engine/util/float_to_int.h"
#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/common/classic_module_flags.h"
#include "modules/builtin/common/sample_groups.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace sample_groups;

namespace
{
constexpr std::u16string_view kMultipliedHelp = u"The 2 inputs are Multiplied";
constexpr std::u16string_view kDividedHelp = u"Input 1 is Divided by Input 2";
constexpr std::u16string_view kSubtractedHelp = u"Input 2 is Subtracted from Input 1";
constexpr std::u16string_view kLevelHelp =
    u"The 2 inputs are Multiplied. Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 ";
} // namespace

// --- ug_math_base -----------------------------------------------------------------------------

ug_math_base::ug_math_base()
{
    flags |= classic_flags::kSimdOverwritesBufferEnd | module_flags::kFollowsLentBlocks |
             module_flags::kWritesInPlace;
}

void ug_math_base::DescribeMathPins(PinDescriptionList& pins, int32_t input1Flags, int32_t input2Flags,
                                    std::u16string_view input1Help)
{
    AddPinDescription(pins, nullptr, u"Input 1", DIR_IN, DT_VOLTS, u"8", u"", input1Flags, input1Help,
                      &input1_);
    AddPinDescription(pins, nullptr, u"Input 2", DIR_IN, DT_VOLTS, u"8", u"", input2Flags, u"", &input2_);
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
}

int32_t ug_math_base::Start()
{
    ug_base::Start();
    // Only a class that may pass an input on lends: the lending flag makes the host's output views
    // look through the module to its readers.
    if (passesInputsOn_)
        lender_.Bind(*this, plugs[2]);
    return 0;
}

void ug_math_base::ProcessSubBlock(int32_t blockPosition, int32_t sampleCount)
{
    if (passesInputsOn_)
    {
        // When LendForSlice answers true the slice is taken care of and no routine runs for it.
        const bool passing = processRoutine == static_cast<ProcessRoutine>(&ug_math_base::PassThrough);
        if (lender_.LendForSlice(passing ? plugs[static_cast<size_t>(passThroughIndex_)] : nullptr,
                                 sampleCount))
            return;
    }
    ug_base::ProcessSubBlock(blockPosition, sampleCount);
}

bool ug_math_base::HasPolyphonicNonlinearInput()
{
    return (plugs[0]->flags & plug_flags::kReachedByPolyphony) &&
           (plugs[1]->flags & plug_flags::kReachedByPolyphony);
}

void ug_math_base::InputStateChanged(int64_t time, UPlug* /*input*/, int32_t /*state*/)
{
    const int32_t s1 = plugs[0]->streamState;
    const int32_t s2 = plugs[1]->streamState;
    // The output streams when either input does, since stream states are ordered up to kStreaming.
    int32_t out = std::max(s1, s2);
    if (staticZeroMakesStatic_)
    {
        // Only "Multiply" sets this: a static input reading 0 makes every product 0 whatever the
        // other input does. -0.0f also compares equal here.
        if (s1 < stream_state::kStreaming && plugs[0]->CurrentSample() == 0.0f)
            out = stream_state::kSingleValue;
        if (s2 < stream_state::kStreaming && plugs[1]->CurrentSample() == 0.0f)
            out = stream_state::kSingleValue;
    }
    ChooseRoutine(time, out);
}

void ug_math_base::ChooseRoutine(int64_t time, int32_t outState)
{
    const int32_t s1 = plugs[0]->streamState;
    const int32_t s2 = plugs[1]->streamState;
    // The per-sample routines write every slice whole; RunOnce and FillHeld fill one block into the
    // own block, then sleep.
    if (outState > stream_state::kSingleValue)
    {
        flags |= module_flags::kWritesWholeSlices;
        const Routines& routines = PerSampleRoutines();
        // Input 1 at or below a single value picks input1Static; otherwise Input 2 below streaming
        // picks input2Static; only both streaming picks bothStreaming.
        if (s1 <= stream_state::kSingleValue)
            processRoutine = routines.input1Static;
        else if (s2 < stream_state::kStreaming)
            processRoutine = routines.input2Static;
        else
            processRoutine = routines.bothStreaming;
    }
    else
    {
        flags &= ~module_flags::kWritesWholeSlices;
        // Every switch to a static output restarts at RunOnce, so a new static value is computed
        // on the next slice rather than the old held one being kept.
        processRoutine = static_cast<ProcessRoutine>(&ug_math_base::RunOnce);
        RefreshBlockSize();
    }
    // Sent after the routine is set, so readers are told of the state the new routine produces.
    plugs[2]->SendStreamState(time, outState);
}

void ug_math_base::PassOnOrChoose(int64_t time, int32_t passed, int32_t outState)
{
    passThroughIndex_ = passed;
    // Only a pass-through slice may lend (which a slice with an event due takes back first).
    routineRunsSlice = passed < 0;
    if (passed < 0)
    {
        ChooseRoutine(time, outState);
        return;
    }
    flags &= ~module_flags::kWritesWholeSlices;
    processRoutine = static_cast<ProcessRoutine>(&ug_math_base::PassThrough);
    plugs[2]->SendStreamState(time, outState);
}

void ug_math_base::PassThrough(int32_t start, int32_t count)
{
    const float* source = passThroughIndex_ == 0 ? input1_ : input2_;
    // The source is Input 1 for index 0 and Input 2 otherwise, matching the plug ProcessSubBlock
    // hands to the lender.
    copyWholeGroups(output_ + start, source + start, count);
}

void ug_math_base::RunOnce(int32_t start, int32_t count)
{
    (this->*PerSampleRoutines().input2Static)(start, 1);
    held_ = output_[start];
    // Later slices of this block skip the arithmetic and only fill.
    processRoutine = static_cast<ProcessRoutine>(&ug_math_base::FillHeld);
    FillHeld(start, count);
}

void ug_math_base::FillHeld(int32_t start, int32_t count)
{
    fillWholeGroups(output_ + start, count, held_);
    countDownBlockThenSleep(*this, count);
}

// --- "Multiply" -------------------------------------------------------------------------------

ug_math_mult::ug_math_mult()
{
    // Lets InputStateChanged turn a static 0 V on either input into a static output.
    staticZeroMakesStatic_ = true;
}

ug_base* ug_math_mult::CreateInstance()
{
    return new ug_math_mult();
}

void ug_math_mult::DescribePins(PinDescriptionList& pins)
{
    DescribeMathPins(pins, PF_LINEAR_INPUT, PF_NONLINEAR_AUDIO_INPUT, kMultipliedHelp);
}

// --- "Divide" ---------------------------------------------------------------------------------

ug_base* ug_math_div::CreateInstance()
{
    return new ug_math_div();
}

void ug_math_div::DescribePins(PinDescriptionList& pins)
{
    DescribeMathPins(pins, PF_LINEAR_INPUT, PF_NONLINEAR_AUDIO_INPUT, kDividedHelp);
}

void ug_math_div::ProcessInput2Static(int32_t start, int32_t count)
{
    // One division per range. With a 2 V divisor (0.2), factor = 0.1 / 0.2 = 0.5, so 10 V (1.0)
    // gives 5 V (0.5). The result may differ in its last bit from Combine's a * 0.1 / b.
    const Float4 factor = splat(0.1f / input2_[start]);
    const float* a = input1_ + start;
    float* out = output_ + start;
    forEachWholeGroup(count, [&](int32_t i) { store(out + i, load(a + i) * factor); });
}

// --- "Subtract" -------------------------------------------------------------------------------

ug_math_sub::ug_math_sub()
{
    // Set before Start, which binds the lender only when this is true.
    passesInputsOn_ = true;
}

ug_base* ug_math_sub::CreateInstance()
{
    return new ug_math_sub();
}

void ug_math_sub::DescribePins(PinDescriptionList& pins)
{
    DescribeMathPins(pins, PF_NONLINEAR_AUDIO_INPUT, PF_NONLINEAR_AUDIO_INPUT, kSubtractedHelp);
}

void ug_math_sub::InputStateChanged(int64_t time, UPlug* /*input*/, int32_t /*state*/)
{
    const int32_t s1 = plugs[0]->streamState;
    const int32_t s2 = plugs[1]->streamState;
    // Compares bits, not values: -0.0f has bits 0x80000000 and fails, while 0.0f == -0.0f would
    // have passed it.
    const bool passes = s1 == stream_state::kStreaming && s2 < stream_state::kStreaming &&
                        std::bit_cast<uint32_t>(plugs[1]->CurrentSample()) == 0u;
    // Index 0 passes Input 1 on; -1 makes PassOnOrChoose choose a computed routine.
    PassOnOrChoose(time, passes ? 0 : -1, std::max(s1, s2));
}

// --- "Level Adj", "Ring Modulator" ------------------------------------------------------------

ug_multiplier::ug_multiplier()
{
    // Lets Start bind the lender, since at 10 V either input may be passed on.
    passesInputsOn_ = true;
}

ug_base* ug_multiplier::CreateInstance()
{
    return new ug_multiplier();
}

void ug_multiplier::DescribePins(PinDescriptionList& pins)
{
    DescribeMathPins(pins, PF_LINEAR_INPUT, PF_LINEAR_INPUT, kLevelHelp);
}

void ug_multiplier::InputStateChanged(int64_t time, UPlug* /*input*/, int32_t /*state*/)
{
    const int32_t s1 = plugs[0]->streamState;
    const int32_t s2 = plugs[1]->streamState;
    int32_t out = std::max(s1, s2);
    int32_t passed = -1;

    // One input streams, the other is static: 0 V silences the output, 10 V passes the stream on.
    auto checkStatic = [&](int32_t staticPlug, int32_t streamingPlug)
    {
        const float level = plugs[static_cast<size_t>(staticPlug)]->CurrentSample();
        // 1.0f is 10 V, and a * 1.0f gives a back exactly. With Input 1 streaming and Input 2
        // static at 1.0f, `passed` becomes 0. A level of 0 leaves `passed` at -1, so a routine is
        // chosen for a single-value output.
        if (level == 0.0f)
            out = stream_state::kSingleValue;
        else if (level == 1.0f)
            passed = streamingPlug;
    };
    if (s1 == stream_state::kStreaming && s2 < stream_state::kStreaming)
        checkStatic(1, 0);
    else if (s2 == stream_state::kStreaming && s1 < stream_state::kStreaming)
        checkStatic(0, 1);

    PassOnOrChoose(time, passed, out);
}

// --- "Ceil", "Floor", "Rectifier" -------------------------------------------------------------

namespace
{
// The offset keeps a whole volt that arrives a little below itself on its own step.
constexpr float kWholeVoltOffset = 6e-7f;

template <typename Op> void mapRange(float* out, const float* in, int32_t count, Op op)
{
    forEachSampleInGroups(
        count,
        [&](int32_t i)
        {
            // A whole group maps its four samples one by one, because the operations are scalar.
            // The second lambda handles the samples left over after the groups.
            for (int32_t k = 0; k < 4; ++k)
                out[i + k] = op(in[i + k]);
        },
        [&](int32_t i) { out[i] = op(in[i]); });
}
} // namespace

ug_base* ug_math_ceil::CreateInstance()
{
    return new ug_math_ceil();
}

void ug_math_ceil::ProcessRange(int32_t start, int32_t count)
{
    mapRange(output_ + start, input_ + start, count,
             [](float a)
             {
                 // For a = 0.25 (2.5 V), y = 2.5000006, trunc gives 2 and the result is 0.3. For a
                 // = 0.3, y is about 3 and the result is 0.4, the next volt up. For a = -0.25,
                 // trunc gives -2 and the result is -0.2.
                 const float y = 10.0f * a + kWholeVoltOffset;
                 const auto whole = static_cast<float>(truncToInt32(y));
                 return y >= 0.0f ? (whole + 1.0f) * 0.1f : whole * 0.1f;
             });
}

ug_base* ug_math_floor::CreateInstance()
{
    return new ug_math_floor();
}

void ug_math_floor::ProcessRange(int32_t start, int32_t count)
{
    mapRange(output_ + start, input_ + start, count,
             [](float a)
             {
                 // For a = 0.25 the result is 0.2. For a = -0.25, trunc gives -2, and -0.2 - 0.1
                 // gives -0.3.
                 const float y = 10.0f * a + kWholeVoltOffset;
                 const auto whole = static_cast<float>(truncToInt32(y));
                 return y >= 0.0f ? whole * 0.1f : whole * 0.1f - 0.1f;
             });
}

ug_base* ug_rectifier::CreateInstance()
{
    return new ug_rectifier();
}

void ug_rectifier::ProcessRange(int32_t start, int32_t count)
{
    // Clearing the sign bit gives the absolute value without a branch: -0.5 becomes 0.5 and -0.0
    // becomes +0.0.
    mapRange(output_ + start, input_ + start, count,
             [](float a) { return std::bit_cast<float>(std::bit_cast<uint32_t>(a) & 0x7fffffffu); });
}
