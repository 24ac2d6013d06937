#pragma once
// The two modules an oversampler inserts into its inner container: "in" carries what reaches the
// oversampler's inputs (parent rate) into the inner patch (factor x the rate), "out" carries what
// the inner patch makes back out to the oversampler's outputs. Each of their plugs stands for one
// plug of the oversampler (its outer plug) and faces the other way.
//
// "in" interpolates audio with a 4-point Catmull-Rom cubic, 4 parent samples late, and sends values
// and MIDI 4 x factor inner samples late, so that they keep step with the audio. "out" low-pass
// filters audio before it keeps every factor-th sample (an elliptic IIR for filter settings up to
// 10, a Hann-windowed sinc FIR above), and sends values and MIDI as late as the filter delays audio.
// Both keep a stopped input streaming until its filter has settled, then let it go quiet.
//
// Made and wired on the building thread; everything else runs on the audio thread, allocation-free
// once started.

#include "engine/core/ug_base.h"
#include "engine/master/elliptic_lowpass.h"

#include <array>
#include <cstdint>
#include <vector>

class ug_oversampler;

class ug_oversampler_io : public ug_base
{
public:
    // Module flag: polyphonic aggregator (voices inside reach the one boundary module).
    ug_oversampler_io();

    // The oversampler this module works for and its factor. [building thread]
    void AttachTo(ug_oversampler* oversampler, int32_t factor);
    // Adds a plug with the identity of `outer` (a plug of the oversampler) facing the other way, with
    // storage, and remembers `outer` as the plug it stands for. [building thread]
    UPlug* AddMirrorPlug(UPlug* outer);
    // Own plug `index` stands for `outer` (a clone's plugs, made by AttachClone). [building thread]
    void BindOuterPlug(size_t index, UPlug* outer);
    // Index, in the oversampler's own (parent-rate) buffers, of the next parent sample.
    void SetParentPosition(int32_t position) { parentPosition_ = position; }
    int32_t ParentPosition() const { return parentPosition_; }
    UPlug* OuterPlug(size_t index) const { return index < outerPlugs_.size() ? outerPlugs_[index] : nullptr; }
    int32_t Factor() const { return factor_; }

    // A value of `plug`'s datatype that means "nothing yet", sent to every plug it feeds at `time`:
    // 4 zero bytes for enum, float and int; 8 for double and int64; 1 for bool; an empty value for
    // text and blob; nothing for MIDI and audio. [audio thread]
    static void SendInitialValue(UPlug& plug, int64_t time);

protected:
    // A plug was added (AddMirrorPlug); once started, its per-plug state is made here.
    virtual void PlugAdded() {}
    // Moves the parent position and the phase on by `sampleCount` inner samples.
    void Advance(int32_t sampleCount);

    ug_oversampler* oversampler_ = nullptr;
    int32_t parentPosition_ = 0;
    int32_t factor_ = 1;
    int32_t phase_ = 0; // inner samples since the last parent sample, 0 .. factor - 1
    std::vector<UPlug*> outerPlugs_;
    std::vector<int32_t> counters_; // per plug
};

// The Catmull-Rom interpolation of one plug: 8 parent samples of history and the routine that makes
// `count` inner samples at `phase` from the parent samples `x` (of which it consumes
// (phase + count) / factor). Output at phase q after parent sample k lies between x[k - 4] and
// x[k - 3]. `line` holds at least 8 + count floats of scratch. [audio thread]
struct CubicHistory
{
    std::array<float, 8> samples{};

    void Interpolate(const float* x, int32_t count, int32_t phase, int32_t factor, float* line, float* out);
};

class ug_oversampler_in final : public ug_oversampler_io
{
public:
    ug_base* CreateInstance() override { return new ug_oversampler_in(); }
    // The base start; counters -1 (interpolate without end); interpolation from then on.
    int32_t Start() override;
    // Values and MIDI leave 4 x factor inner samples late; streaming starts at once; a stop keeps
    // streaming for the settle count; the start event sends initial values.
    void DispatchEvent(const TimedEvent* event) override;
    bool ActsOnStartEvent() const override { return true; }
    // Its own latency, 4 x factor inner samples.
    int32_t ComputeLatency() override { return latency; }
    // What reads "in" runs per voice: the oversampler is marked in its place, and with it what feeds
    // it outside, as the polyphony analysis would mark them without the boundary. [building thread]
    void MarkPolyphonicUpstream() override;
    // After the oversampler resumed: phase 0, running countdowns start over.
    void RestartCountdowns();
    // Inner samples an input that stopped streaming is still interpolated: 4 x factor + B + 16.
    int32_t SettleCount() const { return settleCount_; }

private:
    void PlugAdded() override;
    void Interpolate(int32_t blockPosition, int32_t sampleCount);

    std::vector<CubicHistory> histories_;
    std::vector<float> line_;
    int32_t settleCount_ = 0;
};

class ug_oversampler_out final : public ug_oversampler_io
{
public:
    // Per plug: streaming, settling (the input stopped; the filter rings out), holding (the filter
    // has settled; its settled output is copied for one block), still (nothing is written).
    enum class PlugState : int32_t
    {
        kStreaming = 0,
        kSettling = 1,
        kHolding = 2,
        kStill = 3,
    };

    ug_base* CreateInstance() override { return new ug_oversampler_out(); }
    // The filter setting, which fixes the filter and the module's own latency (its event delay).
    // [building thread]
    void SetFilter(int32_t filter);
    int32_t Filter() const { return filter_; }
    bool IsFir() const;
    // Builds the filter of every plug (the shared kernel for the FIR), then the base start.
    int32_t Start() override;
    // The start event chooses the filter routine and sends the initial values outside.
    void DispatchEvent(const TimedEvent* event) override;
    bool ActsOnStartEvent() const override { return true; }
    PlugState StateOf(size_t plugIndex) const { return states_[plugIndex]; }
    // The FIR's tap count (0 for the IIR) and the elliptic order (0 for the FIR).
    int32_t TapCount() const { return tapCount_; }
    int32_t EllipticOrder() const;
    // The elliptic low-pass every plug starts from (the IIR only).
    const BiquadCascade& Design() const { return design_; }
    // The shared FIR kernel (null for the IIR).
    const float* Kernel() const { return kernel_; }

private:
    void PlugAdded() override;
    // The outputs of a call of `sampleCount` inner samples: one for each inner sample that starts a
    // parent sample's group (phase + k a multiple of the factor), the first at inner sample
    // `firstOutput`, written from parent sample `firstIndex` on.
    struct Outputs
    {
        int32_t firstOutput;
        int32_t count;
        int32_t firstIndex;
    };
    Outputs OutputsOf(int32_t sampleCount) const;
    void RunIir(int32_t blockPosition, int32_t sampleCount);
    void RunFir(int32_t blockPosition, int32_t sampleCount);
    // A holding plug copies its filter's last output into `count` outer samples from `first`, then
    // turns still once its block is over.
    void Hold(size_t plug, float* outer, int32_t first, int32_t count);
    // Sends `event` to the outer plug of its pin, at its time outside.
    void Forward(const TimedEvent& event, int32_t kind);

    int32_t filter_ = 7;
    std::vector<PlugState> states_;
    // Per plug: the filter's last output, which a holding plug goes on writing.
    std::vector<float> lastOutputs_;
    // IIR.
    BiquadCascade design_;
    std::vector<BiquadCascade> cascades_;
    // FIR: the shared kernel, and per plug a mirrored ring of the inner input (every sample stored
    // twice, ringLength_ apart, so that a window never wraps) with the count of samples written.
    const float* kernel_ = nullptr;
    int32_t tapCount_ = 0;
    int32_t lead_ = 0;
    int32_t ringLength_ = 0;
    std::vector<std::vector<float>> rings_;
    std::vector<int64_t> written_;
};
