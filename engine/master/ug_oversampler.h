#pragma once
// Runs one container of the patch at a multiple of its parent's sample rate. The oversampler is a
// module of the parent container like any other and, at the same time, the audio master of every
// module inside its inner container: it keeps their run list, their clock (factor x its own) and
// their internal-block grid, and each slice of the parent runs them for factor x as many samples, in
// slices that never cross an inner internal block. Its plugs stand outside for the container's plugs;
// inside, "in" and "out" (oversampler_io.h) carry signals and events across the rate boundary.
//
// Built and wired on the building thread (Setup, InstallPatchManagerProxy, the inner build,
// ConnectInnerSide, AddIoPlug); everything else on the audio thread. Nothing is locked; nothing is
// allocated once started, except the run list's growth when a module without a place wakes.

#include "engine/core/audio_master_base.h"
#include "engine/core/i_oversampler_boundary.h"
#include "engine/core/plug_path.h"
#include "engine/core/ug_base.h"
#include "engine/parameters/dsp_patch_manager_proxy.h"

#include <cstdint>
#include <memory>
#include <vector>

class ug_container;
class ug_oversampler_in;
class ug_oversampler_out;

class ug_oversampler final : public ug_base,
                             public AudioMasterBase,
                             public IOversamplerBoundary,
                             public IOversamplerLink
{
public:
    ug_oversampler();
    // Deletes the inner container (with "in" and "out"), then the patch-manager proxy.
    ~ug_oversampler() override;

    ug_base* CreateInstance() override { return new ug_oversampler(); }

    // Set-up, in this order. [building thread]
    // The container the oversampler runs; it becomes its own patch-manager container and takes
    // this oversampler as its audio master. Owned from now on.
    void SetInnerContainer(ug_container* inner);
    // Stores the factor and the filter setting, makes "out" then "in" and one oversampler plug per
    // container plug from index 3 (from 0 when `mirrorAllPlugs`), each container plug redirecting
    // to its oversampler plug; inputs get an output of "in", outputs an input of "out".
    void Setup(int32_t factor, int32_t filter, bool mirrorAllPlugs);
    // Unless the inner container has a patch manager of its own, it is given a proxy of the
    // oversampler's own patch manager that translates the inner clock outward.
    void InstallPatchManagerProxy();
    // After the inner patch is built: what inside is connected to a container plug's inner side
    // (the plug of its "IO Mod") moves to the matching plug of "in" or "out"; then the inner
    // container's post-build with `top`.
    void ConnectInnerSide(bool top);

    // IOversamplerBoundary. [building thread]
    ITsAudioMaster* ParentAudioMaster() override { return audioMaster; }
    UPlug* AddIoPlug(UPlug* inner) override;
    ug_container* InnerContainer() const override { return inner_; }
    UPlug* ContainerPlugFor(UPlug* own) const override;

    // IOversamplerLink (for the patch-manager proxy). [audio thread]
    IDspPatchManager* OuterPatchManager() override { return ug_base::PatchManager(); }
    int64_t ClockOffset() const override { return clockOffset_; }
    int32_t Factor() const override { return factor_; }
    // An inner time in the clock of the oversampler's own container: (t - offset) / factor.
    int64_t OuterTime(int64_t innerTime) const;

    // Module operations.
    // The inner run: the oversampler's own events (pin events move to "in", re-timed), then factor x
    // `sampleCount` inner samples in slices on the inner grid. [audio thread]
    void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) override;
    // Start event: every audio output announces streaming; callbacks and notifications as the base.
    void DispatchEvent(const TimedEvent* event) override;
    bool ActsOnStartEvent() const override { return true; }
    // The base behaviour, then the clock offset is taken afresh.
    void Wake() override;
    // The base behaviour, then the clock offset; "in" and "out" learn the parent position and "in"
    // restarts its countdowns.
    void Resume() override;
    // Starts the inner container, sorts the inner run list, then the base start. [building thread]
    int32_t Start() override;
    void Stop() override;
    // The polyphony walk looks through the oversampler: what enters it reaches the modules inside
    // through "in", and what it feeds outside follows. Modules inside that lead to an end there
    // ("out" ends every path inside) do not make the oversampler lead to one. [building thread]
    std::unique_ptr<PlugPath> FindDownstreamPolyphonicSource() override;
    // A clone for a voice: the inner container is cloned with the clone as its audio master, its
    // modules take buffers and the prototype's inner connections, the clone's plugs stand for the
    // cloned "in" and "out" in the prototype's order, and the cloned inner container is post-built
    // (without defaults: the clones carry the prototype's). [building thread]
    ug_base* Clone() override;
    // The latency of what "out" receives, in parent samples, after the base computation.
    int32_t ComputeLatency() override;
    void AssignVoice(int32_t voiceNumber) override;
    void ForEachContainer(const std::function<void(ug_container*)>& action) override;

    // ITsAudioMaster for the modules inside.
    float SampleRate() override;
    int32_t BlockSize() override;
    int32_t LatencyLimit() override;
    int32_t SilenceOptimisation() override;
    void SetSilenceOptimisation(bool enabled) override;
    bool IsPatchMaster() override { return false; }
    void RegisterHandle(dsp_msg_target* object, int32_t handle) override;
    void UnregisterHandle(int32_t handle) override;
    void RegisterDynamicModule(dsp_msg_target* object) override;
    dsp_msg_target* FindByHandle(int32_t handle) override;
    ITsShellDsp* Shell() override;
    void AttachSharedTable(const std::u16string& name, LookupTable*& out, int32_t key, int32_t entryCount,
                           bool integerTable, bool create, bool processWide) override;
    void ServiceGuiQueue() override {}
    const TransportRecord* TransportInfo(int32_t wantedFields) override;
    void AddTransportListener(ug_base* module) override;
    // A time of `source`'s clock in the inner clock: first into the clock of the oversampler's own
    // container (through any oversampler further out), then x factor + offset.
    int64_t TranslateTimestamp(ug_container* source, int64_t timestamp) override;
    int32_t ReservedQuery() override { return -1; }
    void RequestReload() override;
    void SendFadeDone() override;
    void ReportLatency(int32_t moduleHandle, int32_t samples) override;
    ug_base* InsertLatencyAdjuster(IModuleContainer& container, int32_t datatype, int32_t delay) override;

    ug_oversampler_in* In() const { return in_; }
    ug_oversampler_out* Out() const { return out_; }
    int32_t Filter() const { return filter_; }
    // The plug of "in" or "out" that stands inside for oversampler plug `index`; null when none.
    UPlug* InnerPlugFor(int32_t index) const;

private:
    // The wake rule compares sort orders: a module that stands before the one running (a higher sort
    // order) resumes at the slice end.
    bool TurnIsOver(const EventProcessor* object) const override;
    void TellParentPosition(int32_t position);
    // Makes the oversampler plug that mirrors `plug`, with storage when it carries audio, and the
    // matching plug of "in" or "out"; the plug map takes that one. Returns the oversampler plug.
    UPlug* MirrorPlug(const UPlug& plug, bool withInnerPlug);
    // A pin event (value, stream state, MIDI) goes to "in", re-timed to the inner clock, or is freed
    // when no plug of "in" stands for its pin; true for those. False (the event untouched) for others.
    bool RouteToIn(TimedEvent* event);
    // Runs the inner patch for factor x `parentSamples` inner samples, in slices that never cross an
    // inner internal block; the clock is the caller's to move on.
    void RunInner(int32_t parentSamples);

    ug_container* inner_ = nullptr; // owned
    std::unique_ptr<DspPatchManagerProxy> proxy_;
    ug_oversampler_in* in_ = nullptr;   // owned by the inner container
    ug_oversampler_out* out_ = nullptr; // owned by the inner container
    std::vector<UPlug*> plugMap_;       // per oversampler plug: its plug on "in" or "out", or null
    int32_t factor_ = 2;
    int32_t filter_ = 7;
    int64_t clockOffset_ = 0; // inner clock - factor x own clock
    int32_t innerPosition_ = 0;
};
