/*
 * Sums a module's input plugs into one output. CollectInputs sorts the inputs into streaming
 * buffers and one constant. InputStateChanged picks one of three routines from that sorting and
 * announces the output's stream state, and the chosen routine fills spans of the internal block.
 * Start sizes the buffer array before any inputs are collected; AddInput and ConnectInputBuffer
 * run while the graph is built.
 */
#include "engine/voices/ug_adder2.h"

#include "engine/core/module_flags.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <xmmintrin.h>

#include <cstdint>

namespace
{
// out := constant (when kWithConstant) + first streaming input, then every further streaming input
// added from the last to the second. Samples one at a time until the output is 16-byte aligned,
// then four at a time, then the rest.
template <bool kWithConstant>
void sumSpan(float* out, int32_t count, float constant, const float* const* inputs, int32_t lastInput,
             int32_t offset)
{
    const float* first = inputs[0] + offset;
    auto sumOne = [&](int32_t i)
    {
        float sum = kWithConstant ? constant + first[i] : first[i];
        for (int32_t k = lastInput; k >= 1; --k)
            sum += inputs[k][offset + i];
        out[i] = sum;
    };
    int32_t i = 0;
    // _mm_store_ps needs a 16-byte-aligned address. If out + i starts 8 bytes past a boundary, two
    // samples are summed singly first. Inputs are read with unaligned loads, since their alignment
    // need not match the output's.
    for (; i < count && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i)
        sumOne(i);
    const __m128 constants = _mm_set1_ps(constant);
    for (; i + 4 <= count; i += 4)
    {
        __m128 sum = _mm_loadu_ps(first + i);
        if constexpr (kWithConstant)
            sum = _mm_add_ps(constants, sum);
        for (int32_t k = lastInput; k >= 1; --k)
            sum = _mm_add_ps(sum, _mm_loadu_ps(inputs[k] + offset + i));
        _mm_store_ps(out + i, sum);
    }
    for (; i < count; ++i)
        sumOne(i);
}
} // namespace

ug_adder2::ug_adder2()
{
    flags |= module_flags::kSimdOverwritesBufferEnd;
}

void ug_adder2::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Out", DIR_OUT, DT_VOLTS, u"0", u"", 0, u"", &output_);
    AddPinDescription(pins, nullptr, u"In", DIR_IN, DT_VOLTS, u"0", u"", PF_ADDER_INPUT | PF_LINEAR_INPUT,
                      u"", nullptr);
}

int32_t ug_adder2::Start()
{
    ug_base::Start();
    // Plug 0 is "Out" and every other plug is an input, so 4 plugs give room for 3 input buffers.
    inputCount_ = static_cast<int32_t>(plugs.size()) - 1;
    inputs_.assign(static_cast<size_t>(inputCount_ > 0 ? inputCount_ : 0), nullptr);
    return 0;
}

void ug_adder2::AddInput(UPlug* source)
{
    UPlug* last = plugs.back();
    // An unconnected last plug is reused, so a fresh adder's own "In" plug takes the first source
    // without a copy.
    if (!last->connections.empty())
    {
        auto* copy = new UPlug(this, *last);
        AddPlug(copy);
        copy->CreateStorage();
        last = copy;
    }
    ConnectPlugs(this, source, last);
}

bool ug_adder2::ConnectInputBuffer(UPlug* source, UPlug* input)
{
    ug_base::ConnectInputBuffer(source, input);
    CollectInputs();
    return true;
}

void ug_adder2::CollectInputs()
{
    lastStreaming_ = -1;
    constantSum_ = 0.0f;
    for (UPlug* plug : plugs)
    {
        if (plug->direction != DIR_IN)
            continue;
        const USampBlock* block = plug->SampleBlock();
        // A streaming input with no room left in inputs_ falls to the constant branch; a plug
        // without a sample block adds nothing.
        if (plug->streamState == stream_state::kStreaming && block &&
            static_cast<size_t>(lastStreaming_ + 1) < inputs_.size())
            inputs_[static_cast<size_t>(++lastStreaming_)] = block->samples;
        else if (block)
            constantSum_ += plug->CurrentSample();
    }
}

void ug_adder2::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    const int32_t previousLast = lastStreaming_;
    const float previousSum = constantSum_;
    CollectInputs();

    if (lastStreaming_ < 0)
    {
        // The output is already constant with the same sum, so no new block is written or
        // announced.
        if (previousLast < 0 && constantSum_ == previousSum)
            return;
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_adder2::WriteConstant);
        plugs[0]->SendStreamState(time, stream_state::kSingleValue);
        return;
    }
    // A zero constant skips one add per sample. Streaming A plus a constant input at 0.5 takes
    // SumStreamingWithConstant; A alone takes SumStreaming.
    processRoutine = constantSum_ != 0.0f ? static_cast<ProcessRoutine>(&ug_adder2::SumStreamingWithConstant)
                                          : static_cast<ProcessRoutine>(&ug_adder2::SumStreaming);
    plugs[0]->SendStreamState(time, stream_state::kStreaming);
}

void ug_adder2::WriteConstant(int32_t blockPosition, int32_t sampleCount)
{
    float* out = output_ + blockPosition;
    for (int32_t i = 0; i < sampleCount; ++i)
        out[i] = constantSum_;
    // blockCount counts the samples still to write; once it reaches zero the module sleeps.
    blockCount -= sampleCount;
    if (blockCount <= 0)
        processRoutine = &ug_base::SleepWhenIdle;
}

void ug_adder2::SumStreaming(int32_t blockPosition, int32_t sampleCount)
{
    // blockPosition offsets both the output and every input buffer, so all of them are read at the
    // same sample.
    sumSpan<false>(output_ + blockPosition, sampleCount, 0.0f, inputs_.data(), lastStreaming_, blockPosition);
}

void ug_adder2::SumStreamingWithConstant(int32_t blockPosition, int32_t sampleCount)
{
    sumSpan<true>(output_ + blockPosition, sampleCount, constantSum_, inputs_.data(), lastStreaming_,
                  blockPosition);
}
