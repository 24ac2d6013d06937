/*
 * Runs an inner container at a whole multiple of the parent's sample rate. It does this by acting
 * as a module of the parent and, at the same time, as the audio master of every module inside.
 * Setup builds the "in" and "out" boundary modules inside and mirrors the container plugs onto the
 * oversampler, recording in plugMap_ which plug of "in" or "out" stands for each one.
 * ConnectInnerSide then moves the inside connections onto those boundary plugs. At run time
 * ProcessSubBlock re-times pin events into "in" using factor_ and clockOffset_, and RunInner runs
 * factor times the parent samples in slices aligned to the inner block grid. Most audio-master
 * queries are forwarded to the parent; only the sample rate and timestamps are scaled.
 */
#include "engine/master/ug_oversampler.h"

#include "engine/core/module_flags.h"
#include "engine/core/plug.h"
#include "engine/events/timed_event.h"
#include "engine/master/latency_adjust.h"
#include "engine/master/oversampler_io.h"
#include "engine/util/datatypes.h"
#include "engine/voices/ug_container.h"

#include <algorithm>
#include <map>

namespace
{
// The first container plug that stands for a connection: 0..2 are the container's own parameter
// pins ("Polyphony", "MIDI Automation", "Show Controls").
constexpr size_t kFirstIoPlug = 3;

// Values, stream states and MIDI on the oversampler's input plugs: what crosses to "in".
bool crossesToIn(int32_t kind)
{
    // True means RouteToIn takes the event, whether it is queued on "in" or freed. Every other
    // kind is left to the oversampler's own dispatch.
    return event_kind::isPinEvent(kind) || kind == event_kind::kMidi;
}
} // namespace

ug_oversampler::ug_oversampler()
{
    routineRunsSlice = false; // every slice runs the inner master
}

ug_oversampler::~ug_oversampler()
{
    // Deleting the inner container also disposes of "in" and "out", since they were added to it as
    // modules. proxy_ is released afterwards, when the members are destroyed.
    delete inner_;
    inner_ = nullptr;
}

// ---- Set-up ----

void ug_oversampler::SetInnerContainer(ug_container* inner)
{
    // SetInnerContainer must come before Setup, because Setup builds nothing while inner_ is null.
    inner_ = inner;
    inner_->patchManagerContainer = inner_;
    inner_->audioMaster = this;
}

void ug_oversampler::Setup(int32_t factor, int32_t filter, bool mirrorAllPlugs)
{
    // Clamping to 1 keeps every later division by factor_ (OuterTime, ComputeLatency, RunInner)
    // away from zero. A factor of 0 or -2 runs at the parent rate.
    factor_ = std::max(factor, 1);
    filter_ = filter;
    // Without an inner container, in_ and out_ stay null; the methods below check for that and
    // fall back to advancing the clock or doing nothing.
    if (!inner_)
        return;

    // "out" is made before "in", and both are registered with the parent master but use this
    // oversampler as their own audio master. AddModule hands both to the inner container.
    out_ = new ug_oversampler_out();
    in_ = new ug_oversampler_in();
    for (ug_oversampler_io* io :
         {static_cast<ug_oversampler_io*>(out_), static_cast<ug_oversampler_io*>(in_)})
    {
        audioMaster->RegisterDynamicModule(io);
        io->AttachTo(this, factor_);
        io->audioMaster = this;
        io->patchManagerContainer = inner_;
        inner_->AddModule(io);
    }
    // The latency of "in" scales with the factor: factor 4 gives 16 inner samples.
    in_->latency = 4 * factor_;
    out_->SetFilter(filter_);

    // By default the three parameter pins get no oversampler plug. With mirrorAllPlugs they are
    // mirrored too, the map is pre-filled with three null entries, and MirrorPlug is told not to
    // make inner plugs for indices below kFirstIoPlug.
    size_t first = kFirstIoPlug;
    if (mirrorAllPlugs)
    {
        plugMap_.assign(kFirstIoPlug, nullptr);
        first = 0;
    }
    // The container's plug list is copied: the loop adds none, but a plug of its own may redirect.
    const std::vector<UPlug*> containerPlugs = inner_->plugs;
    for (size_t i = first; i < containerPlugs.size(); ++i)
    {
        UPlug* containerPlug = containerPlugs[i];
        // Each container plug's redirect records its oversampler plug, which is what
        // ContainerPlugFor searches for later.
        UPlug* own = MirrorPlug(*containerPlug, i >= kFirstIoPlug);
        containerPlug->redirect = own;
    }
}

UPlug* ug_oversampler::MirrorPlug(const UPlug& plug, bool withInnerPlug)
{
    // The new plug copies the description of the container plug and keeps its pinId, so that
    // pin-based lookups match the container's. AddPlug appends it to this module's plug list.
    auto* own = new UPlug(this, plug);
    own->pinId = plug.pinId;
    AddPlug(own);
    // Only audio plugs get storage at this point.
    if (own->datatype == DT_VOLTS)
        own->CreateStorage();
    UPlug* innerPlug = nullptr;
    // An entry is pushed on every call, null when there is no inner plug, so that AddIoPlug can
    // rely on plugMap_.back() being the entry for the plug just made.
    if (withInnerPlug && in_ && out_)
    {
        // An oversampler output is fed from inside through "out"; an oversampler input feeds the
        // inside through "in".
        ug_oversampler_io* io = own->direction == DIR_OUT ? static_cast<ug_oversampler_io*>(out_)
                                                          : static_cast<ug_oversampler_io*>(in_);
        innerPlug = io->AddMirrorPlug(own);
    }
    plugMap_.push_back(innerPlug);
    return own;
}

void ug_oversampler::InstallPatchManagerProxy()
{
    // A patch manager the inner container already has is kept, and nothing happens when there is
    // no inner container.
    if (!inner_ || inner_->HasPatchManager())
        return;
    // The container keeps only a raw pointer, while proxy_ owns the proxy for the oversampler's
    // lifetime.
    proxy_ = std::make_unique<DspPatchManagerProxy>(inner_, this);
    inner_->SetPatchManager(proxy_.get());
}

void ug_oversampler::ConnectInnerSide(bool top)
{
    // This needs Setup to have built "in" and "out".
    if (!inner_ || !in_ || !out_)
        return;
    // Separate counters pair the k-th container output with plug k of "out" and the k-th input
    // with plug k of "in". This is the order in which Setup's AddMirrorPlug calls created them.
    size_t inIndex = 0;
    size_t outIndex = 0;
    // Container plugs added while wiring (none are expected) are not visited.
    const size_t count = inner_->plugs.size();
    for (size_t i = kFirstIoPlug; i < count; ++i)
    {
        UPlug* containerPlug = inner_->plugs[i];
        // This is the container plug's inner-side plug, the one that modules inside are wired to.
        UPlug* proxy = containerPlug->ProxyPlug();
        if (containerPlug->direction == DIR_OUT)
        {
            UPlug* outInput = out_->PlugAt(static_cast<int32_t>(outIndex++));
            // The counter has already advanced, so skipping here keeps later outputs paired with
            // their own plugs.
            if (!outInput)
                continue;
            if (!proxy || proxy->connections.empty())
            {
                // Nothing inside drives this output, so the input of "out" takes the default
                // parsed from empty text.
                outInput->ApplyDefaultText("");
                continue;
            }
            // The connections are copied because Disconnect changes the proxy's connection list
            // during the loop.
            const std::vector<UPlug*> sources = proxy->connections.ToVector();
            for (UPlug* source : sources)
            {
                source->Disconnect(proxy);
                // Each inside source now drives the input of "out" directly, leaving the proxy
                // with no connections.
                ug_base::ConnectPlugs(out_, source, outInput);
            }
            // The inner side of this boundary is gone. The container plug forgets it, so that the
            // boundary bypass of the post-build finds nothing to bypass here.
            containerPlug->proxy = nullptr;
            ug_base* ioModule = proxy->owner;
            auto& ioPlugs = ioModule->plugs;
            // The proxy is removed from its module's plug list, and the remaining plugs are
            // renumbered so that each index matches its position again. Only then is it freed.
            ioPlugs.erase(std::find(ioPlugs.begin(), ioPlugs.end(), proxy));
            for (size_t k = 0; k < ioPlugs.size(); ++k)
                ioPlugs[k]->index = static_cast<int16_t>(k);
            delete proxy;
        }
        else
        {
            // What inside reads the container input reads "in" instead: the input side is wired as
            // the output side is, so that a signal entering the container passes the interpolator.
            UPlug* inOutput = in_->PlugAt(static_cast<int32_t>(inIndex++));
            // An input with no inner-side plug is skipped; inIndex still moves on, so pairing
            // stays aligned.
            if (!inOutput || !proxy)
                continue;
            // The targets are copied for the same reason as above: Disconnect edits the list being
            // walked.
            const std::vector<UPlug*> targets = proxy->connections.ToVector();
            for (UPlug* target : targets)
            {
                proxy->Disconnect(target);
                ug_base::ConnectPlugs(in_, inOutput, target);
            }
        }
    }
    // Post-build runs only after all rewiring, so it sees the final connections.
    inner_->PostBuild(top);
}

UPlug* ug_oversampler::AddIoPlug(UPlug* inner)
{
    if (!inner || !in_ || !out_)
        return nullptr;
    // MirrorPlug pushes the new inner plug last, so back() is the one for this plug. It is null
    // when AddMirrorPlug made none, and then nothing is connected.
    UPlug* own = MirrorPlug(*inner, true);
    UPlug* innerSide = plugMap_.back();
    if (!innerSide)
        return nullptr;
    // An inner output feeds the input of "out", while an inner input is fed by the output of "in".
    if (inner->direction == DIR_OUT)
        ug_base::ConnectPlugs(out_, inner, innerSide);
    else
        ug_base::ConnectPlugs(in_, innerSide, inner);
    return own;
}

UPlug* ug_oversampler::ContainerPlugFor(UPlug* own) const
{
    // This is a linear search over the container plugs for the one whose redirect is this plug.
    // Without a match, or without an inner container, the plug itself is returned.
    if (inner_)
    {
        for (UPlug* containerPlug : inner_->plugs)
        {
            if (containerPlug->redirect == own)
                return containerPlug;
        }
    }
    return own;
}

UPlug* ug_oversampler::InnerPlugFor(int32_t index) const
{
    // Negative or out-of-range indices give null, as do entries Setup left null.
    return index >= 0 && static_cast<size_t>(index) < plugMap_.size() ? plugMap_[static_cast<size_t>(index)]
                                                                      : nullptr;
}

// ---- Polyphony ----

std::unique_ptr<PlugPath> ug_oversampler::FindDownstreamPolyphonicSource()
{
    // kVisited stops the walk from looping through a cycle; a second visit returns null.
    if (flags & module_flags::kVisited)
        return nullptr;
    flags |= module_flags::kVisited;

    bool walked = false;
    if (in_)
    {
        // "in" is an aggregator to the walks of the inner container's own voices; from outside the
        // walk passes its outputs.
        const int32_t endBefore = flags & module_flags::kLeadsToEnd;
        std::unique_ptr<PlugPath> inside = WalkToPolyphonicSource(in_->plugs, walked);
        flags = (flags & ~module_flags::kLeadsToEnd) | endBefore;
        if (inside)
            return inside;
    }
    // The outside walk gets its own fresh report; if it walked nothing, the oversampler is marked
    // as leading to an end.
    walked = false;
    if (std::unique_ptr<PlugPath> path = WalkToPolyphonicSource(plugs, walked))
        return path;
    if (!walked)
        flags |= module_flags::kLeadsToEnd;
    return nullptr;
}

// ---- Running ----

int64_t ug_oversampler::OuterTime(int64_t innerTime) const
{
    // Integer division truncates: inner time 105 with offset 1 and factor 2 gives 52.
    return (innerTime - clockOffset_) / factor_;
}

void ug_oversampler::TellParentPosition(int32_t position)
{
    in_->SetParentPosition(position);
    out_->SetParentPosition(position);
}

bool ug_oversampler::RouteToIn(TimedEvent* event)
{
    // Returning false leaves the event with the caller, which dispatches and frees it.
    if (!crossesToIn(event->kind))
        return false;
    UPlug* target = InnerPlugFor(event->pinIndex);
    // Only plugs owned by "in" accept events. A pin event mapped to a plug of "out", or to no plug
    // at all, is freed but still counts as taken.
    if (target && target->owner == in_)
    {
        // Re-timing works like this: parent time 10 with factor 4 and offset 100 becomes inner
        // time 140. The pin index becomes the index on "in".
        event->timestamp = event->timestamp * factor_ + clockOffset_;
        event->pinIndex = target->index;
        in_->QueueEvent(event);
    }
    else
    {
        delete event;
    }
    return true;
}

void ug_oversampler::RunInner(int32_t parentSamples)
{
    // Example with block size 32, factor 2 and 20 parent samples, so rest is 40, starting 24
    // samples into a block. The first slice runs 8 samples up to the grid. The next sees position
    // 32, moves the block start on by 32 and runs the remaining 32 samples.
    const int32_t blockSize = BlockSize();
    int32_t rest = parentSamples * factor_;
    while (rest > 0)
    {
        auto position = static_cast<int32_t>(sampleClock_ - blockStartClock_);
        if (position >= blockSize)
        {
            blockStartClock_ += blockSize;
            position -= blockSize;
        }
        const int32_t count = std::min(rest, blockSize - position);
        subBlockEnd_ = sampleClock_ + count;
        RunModules(position, count);
        running_ = nullptr;
        sampleClock_ += count;
        rest -= count;
        innerPosition_ += count;
        // Truncating gives the parent position: inner position 13 with factor 2 reports 6.
        TellParentPosition(innerPosition_ / factor_);
    }
}

void ug_oversampler::ProcessSubBlock(int32_t blockPosition, int32_t sampleCount)
{
    // Without the inner machinery the oversampler only advances its clock.
    const int64_t end = clock + sampleCount;
    if (!inner_ || !in_ || !out_)
    {
        clock = end;
        return;
    }
    // Inner and parent positions start aligned at the sub-block's position, with the inner one
    // scaled by factor_.
    innerPosition_ = blockPosition * factor_;
    TellParentPosition(blockPosition);
    while (const TimedEvent* first = EarliestEvent())
    {
        if (first->timestamp >= end)
            break;
        // Pin events go to "in" at once, re-timed (it acts on them at their inner time); the others
        // act at their own time, the inner patch run up to it first, as any module's events do.
        const int64_t due = std::max(first->timestamp, clock);
        if (!crossesToIn(first->kind))
        {
            // Only non-pin events make the inner patch catch up first. Pin events are re-timed and
            // queued on "in" without running anything.
            RunInner(static_cast<int32_t>(due - clock));
            clock = due;
        }
        TimedEvent* event = TakeEarliestEvent();
        if (RouteToIn(event))
            continue;
        DispatchEvent(event);
        delete event;
    }
    // The rest of the sub-block runs after the last event before end.
    RunInner(static_cast<int32_t>(end - clock));
    clock = end;
}

void ug_oversampler::DispatchEvent(const TimedEvent* event)
{
    // Only the start event is handled here; on it, each audio output announces streaming at time
    // 0, and the base is not called for it.
    if (event->kind != event_kind::kStart)
    {
        ug_base::DispatchEvent(event);
        return;
    }
    for (UPlug* plug : plugs)
    {
        if (plug->direction == DIR_OUT && plug->datatype == DT_VOLTS)
            plug->SendStreamState(0, stream_state::kStreaming);
    }
}

void ug_oversampler::Wake()
{
    ug_base::Wake();
    // The offset makes inner clock = factor × own clock + offset. With inner clock 1000, own clock
    // 400 and factor 2, the offset is 200.
    clockOffset_ = sampleClock_ - factor_ * clock;
}

void ug_oversampler::Resume()
{
    ug_base::Resume();
    clockOffset_ = sampleClock_ - factor_ * clock;
    if (in_ && out_)
    {
        // The position is given relative to the parent's block start.
        TellParentPosition(static_cast<int32_t>(clock - audioMaster->BlockStartClock()));
        in_->RestartCountdowns();
    }
}

int32_t ug_oversampler::Start()
{
    if (inner_)
    {
        // The run list is marked asleep before the inner start and sorted afterwards. The reserve
        // comes to twice its size plus 16: 10 entries give room for 36.
        inner_->audioMaster = this;
        MarkRunListAsleep();
        inner_->Start();
        SortRunList();
        // Room for modules that wake later (voices inside), so that their first wake allocates nothing.
        ReserveRunList(RunListSize() * 2 + 16);
    }
    ug_base::Start();
    // The offset is taken after the base start, as in Wake.
    clockOffset_ = sampleClock_ - factor_ * clock;
    return 0;
}

void ug_oversampler::Stop()
{
    // The inner container stops before the oversampler's own base stop.
    if (inner_)
        inner_->Stop();
    ug_base::Stop();
}

ug_base* ug_oversampler::Clone()
{
    auto* clone = static_cast<ug_oversampler*>(ug_base::Clone());
    // factor_ and filter_ are copied explicitly onto the base clone.
    clone->factor_ = factor_;
    clone->filter_ = filter_;
    if (!inner_ || !in_ || !out_)
        return clone;

    std::map<ug_base*, ug_base*> clones;
    // clones is filled with a prototype-to-clone entry for each inner module, which is how the
    // clones of "in" and "out" are found.
    auto* innerClone = static_cast<ug_container*>(inner_->CloneIntoMap(clone, clones));
    clone->SetInnerContainer(innerClone);
    clone->in_ = dynamic_cast<ug_oversampler_in*>(clones[in_]);
    clone->out_ = dynamic_cast<ug_oversampler_out*>(clones[out_]);
    // If either boundary clone is missing or of the wrong type, the clone keeps no boundary and
    // stays in the not-set-up state.
    if (!clone->in_ || !clone->out_)
    {
        clone->in_ = nullptr;
        clone->out_ = nullptr;
        return clone;
    }
    clone->in_->AttachTo(clone, factor_);
    clone->in_->latency = in_->latency;
    clone->out_->AttachTo(clone, factor_);
    clone->out_->SetFilter(filter_);

    // The clone's map is rebuilt entry by entry: each inner plug's index on the prototype's "in"
    // or "out" selects the same index on the cloned one, which is then bound to the clone's plug
    // i. Null entries stay null, so positions are kept.
    for (size_t i = 0; i < plugMap_.size(); ++i)
    {
        UPlug* innerPlug = plugMap_[i];
        ug_oversampler_io* io = nullptr;
        if (innerPlug)
            io = innerPlug->owner == in_ ? static_cast<ug_oversampler_io*>(clone->in_)
                                         : static_cast<ug_oversampler_io*>(clone->out_);
        UPlug* clonedPlug = io ? io->PlugAt(innerPlug->index) : nullptr;
        if (clonedPlug && i < clone->plugs.size())
            io->BindOuterPlug(static_cast<size_t>(clonedPlug->index), clone->plugs[i]);
        clone->plugMap_.push_back(clonedPlug);
    }
    // Buffers are allocated for every cloned module before any outputs are connected.
    for (const auto& [prototype, moduleClone] : clones)
        moduleClone->AllocateAudioBuffers();
    for (const auto& [prototype, moduleClone] : clones)
        moduleClone->ConnectClonedOutputs(prototype, clones);
    // The proxy is installed before the post-build; false means the clones keep the prototype's
    // defaults.
    clone->InstallPatchManagerProxy();
    innerClone->PostBuild(false);
    return clone;
}

int32_t ug_oversampler::ComputeLatency()
{
    // A value of -1 marks the latency as not yet computed; any other value is the cached result.
    if (computedLatency != -1)
        return computedLatency;
    const int32_t outer = ug_base::ComputeLatency();
    int32_t inner = 0;
    if (inner_ && out_)
    {
        inner_->ComputeLatency();
        inner = out_->ComputeLatency();
    }
    const int32_t limit = std::max(audioMaster->LatencyLimit(), 0);
    // Example: outer 10, inner 9, factor 4 gives 10 + 2 = 12, capped at the limit. A negative
    // inner latency counts as 0 and a negative limit as 0; the sum is done in 64 bits.
    computedLatency =
        static_cast<int32_t>(std::min<int64_t>(int64_t{outer} + std::max(inner, 0) / factor_, limit));
    return computedLatency;
}

void ug_oversampler::AssignVoice(int32_t voiceNumber)
{
    ug_base::AssignVoice(voiceNumber);
    // The inner container takes the same voice number.
    if (inner_)
        inner_->AssignVoice(voiceNumber);
}

void ug_oversampler::ForEachContainer(const std::function<void(ug_container*)>& action)
{
    if (inner_)
        inner_->ForEachContainer(action);
}

// ---- ITsAudioMaster for the modules inside ----

float ug_oversampler::SampleRate()
{
    // Parent rate 48000 with factor 4 gives 192000.
    return audioMaster->SampleRate() * static_cast<float>(factor_);
}

int32_t ug_oversampler::BlockSize()
{
    // The block size stays the same in samples, so with factor 4 one 32-sample inner block spans 8
    // parent samples.
    return audioMaster->BlockSize();
}

int32_t ug_oversampler::LatencyLimit()
{
    return audioMaster->LatencyLimit();
}

int32_t ug_oversampler::SilenceOptimisation()
{
    return audioMaster->SilenceOptimisation();
}

void ug_oversampler::SetSilenceOptimisation(bool enabled)
{
    audioMaster->SetSilenceOptimisation(enabled);
}

bool ug_oversampler::TurnIsOver(const EventProcessor* object) const
{
    return running_->sortOrder < object->sortOrder;
}

void ug_oversampler::RegisterHandle(dsp_msg_target* object, int32_t handle)
{
    // Handle registration and lookup go to the parent master, so inner and outer modules use one
    // handle space.
    audioMaster->RegisterHandle(object, handle);
}

void ug_oversampler::UnregisterHandle(int32_t handle)
{
    audioMaster->UnregisterHandle(handle);
}

void ug_oversampler::RegisterDynamicModule(dsp_msg_target* object)
{
    audioMaster->RegisterDynamicModule(object);
}

dsp_msg_target* ug_oversampler::FindByHandle(int32_t handle)
{
    return audioMaster->FindByHandle(handle);
}

ITsShellDsp* ug_oversampler::Shell()
{
    return audioMaster->Shell();
}

void ug_oversampler::AttachSharedTable(const std::u16string& name, LookupTable*& out, int32_t key,
                                       int32_t entryCount, bool integerTable, bool create, bool processWide)
{
    audioMaster->AttachSharedTable(name, out, key, entryCount, integerTable, create, processWide);
}

const TransportRecord* ug_oversampler::TransportInfo(int32_t wantedFields)
{
    return audioMaster->TransportInfo(wantedFields);
}

void ug_oversampler::AddTransportListener(ug_base* module)
{
    audioMaster->AddTransportListener(module);
}

int64_t ug_oversampler::TranslateTimestamp(ug_container* source, int64_t timestamp)
{
    // Without a parent container, the timestamp is taken as already in the own container's clock.
    // Example: outer 50 with factor 2 and offset 200 gives 300.
    ug_container* own = ParentContainer();
    const int64_t outer = own ? own->TranslateTimestamp(source, timestamp) : timestamp;
    return outer * factor_ + clockOffset_;
}

void ug_oversampler::RequestReload()
{
    audioMaster->RequestReload();
}

void ug_oversampler::SendFadeDone()
{
    audioMaster->SendFadeDone();
}

void ug_oversampler::ReportLatency(int32_t moduleHandle, int32_t samples)
{
    audioMaster->ReportLatency(moduleHandle, samples);
}

ug_base* ug_oversampler::InsertLatencyAdjuster(IModuleContainer& container, int32_t datatype, int32_t delay)
{
    // The adjuster runs inside, under this master.
    return CreateLatencyAdjuster(this, container, datatype, delay);
}
