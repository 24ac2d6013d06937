#include "packs/shapers/dsp/waveshaper.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/shapes/shape_table.h"

#include <algorithm>

namespace
{
[[maybe_unused]] const bool registered =
    RegisterPlugin(vexa::MP_SUBTYPE_DSP, u"KV_Waveshaper", &createDspModule<KV_Waveshaper>);

// The table of a shaper without a valid shape.
constexpr std::array<float, kShapeTableSize> kSilence{};
} // namespace

KV_Waveshaper::KV_Waveshaper() : table_(kSilence.data())
{
    registerPin(shape_);
    registerPin(signalIn1_);
    registerPin(signalIn2_);
    registerPin(interpolation_);
    registerPin(signalOut1_);
    registerPin(signalOut2_);
    selectBlockRoutine(&KV_Waveshaper::render<true, true>);
}

void KV_Waveshaper::onPinsChanged()
{
    // The mode first: a shape and a mode arriving together take one table.
    const int32_t modeBefore = mode_;
    if (interpolation_.isUpdated())
    {
        // "UNSUPPORTED" (3) and anything above works as Lagrange.
        mode_ = interpolation_.getValue() > kInterpolationLagrange ? kInterpolationLagrange
                                                                   : interpolation_.getValue();
    }
    if (shape_.isUpdated())
    {
        nodeCount_ = tables_[read_].holdText(shape_.getValue(), mode_, heldTables_[read_]);
        table_ = heldTables_[read_] ? heldTables_[read_] : kSilence.data();
        // The other table is of the shape before: its place is free for other shapes.
        tables_[1 - read_].letGo();
        heldTables_[1 - read_] = nullptr;
        otherMode_ = -1;
    }
    else if (nodeCount_ != 0 && tableRule(nodeCount_, mode_) != tableRule(nodeCount_, modeBefore))
    {
        const int32_t other = 1 - read_;
        if (otherMode_ < 0 || tableRule(nodeCount_, otherMode_) != tableRule(nodeCount_, mode_))
            heldTables_[other] = tables_[other].holdShapeOf(tables_[read_], mode_);
        otherMode_ = modeBefore;
        read_ = other;
        table_ = heldTables_[read_] ? heldTables_[read_] : kSilence.data();
    }

    signalOut1_.announceStreaming(signalIn1_.isStreaming());
    signalOut2_.announceStreaming(signalIn2_.isStreaming());
    chooseRoutine();
}

int32_t KV_Waveshaper::prepareStartValue(int32_t pinId, int32_t size, const void* data)
{
    if (pinId == shape_.getId() && size >= 0 && data)
        tables_[read_].prepareText(
            {static_cast<const char16_t*>(data), static_cast<size_t>(size) / sizeof(char16_t)}, mode_);
    return vexa::MP_OK;
}

void KV_Waveshaper::chooseRoutine()
{
    // A channel whose input holds still needs one lookup per slice, not one per sample: patches often
    // leave the second channel unconnected.
    const bool first = signalIn1_.isStreaming();
    const bool second = signalIn2_.isStreaming();
    if (first && second)
        selectBlockRoutine(&KV_Waveshaper::render<true, true>);
    else if (first)
        selectBlockRoutine(&KV_Waveshaper::render<true, false>);
    else if (second)
        selectBlockRoutine(&KV_Waveshaper::render<false, true>);
    else
        selectBlockRoutine(&KV_Waveshaper::render<false, false>);
}

template <bool kStreaming>
void KV_Waveshaper::shapeChannel(const AudioInPin& in, AudioOutPin& out, int32_t sampleFrames) const
{
    const float* from = in.getBuffer() + blockPosition;
    float* to = out.getBuffer() + blockPosition;
    if (kStreaming)
        lookupShapeTableBlock(table_, from, 0.5f, 0.5f, to, sampleFrames);
    else
        std::fill_n(to, sampleFrames, lookupShapeTable(table_, from[0] + 0.5f) * 0.5f);
}

template <bool kFirstStreams, bool kSecondStreams> void KV_Waveshaper::render(int32_t sampleFrames)
{
    shapeChannel<kFirstStreams>(signalIn1_, signalOut1_, sampleFrames);
    shapeChannel<kSecondStreams>(signalIn2_, signalOut2_, sampleFrames);
}
