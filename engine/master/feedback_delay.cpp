/*
 * Implements both kinds of feedback-delay pair. linkReceivingHalf, called from each sending half's
 * CreateHelperModules, puts the receiving half in the same container, joins the two from the
 * sending half's last plug to the receiving half's first, redirects output plugs and registers the
 * sending half with the audio master. At Start each sending half takes its delay from the sort
 * order through delayOf. pairClones re-pairs the halves when a voice is cloned. bypassPair tears
 * down a pair whose link survived the sort, rewiring its source to its targets and deleting both
 * halves.
 */
#include "engine/master/feedback_delay.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/core/plug_path.h"
#include "engine/events/samp_block.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <algorithm>

namespace
{
// Bytes of the zero a control pair starts from: empty text and blob, 8 for double and int64, 1 for
// bool, 4 otherwise.
int32_t zeroValueSize(int32_t datatype)
{
    switch (datatype)
    {
    case DT_TEXT:
    case DT_BLOB:
        return 0;
    case DT_DOUBLE:
    case DT_INT64:
        return 8;
    case DT_BOOL:
        return 1;
    default:
        return 4;
    }
}

// The fewest bytes a value of the datatype can be applied from; shorter values are refused.
int32_t minimumValueSize(int32_t datatype)
{
    switch (datatype)
    {
    case DT_DOUBLE:
    case DT_INT64:
        return 8;
    case DT_FLOAT:
    case DT_INT:
        return 4;
    case DT_BOOL:
        return 1;
    default:
        return 0;
    }
}

// Makes the receiving half of `sending` and ties the two together (CreateHelperModules).
void linkReceivingHalf(ug_base& sending, FeedbackDelayHalf& sendingHalf, ug_base* receiving,
                       FeedbackDelayHalf& receivingHalf, std::initializer_list<int32_t> redirectedPlugs)
{
    // Without a container the new half is deleted and partner stays null on both sides, so the
    // sending half later drops its events or copies nothing.
    ug_container* container = sending.ParentContainer();
    if (!container)
    {
        delete receiving;
        return;
    }
    receiving->moduleInfo = sending.moduleInfo;
    receiving->patchManagerContainer = sending.patchManagerContainer;
    container->AddModule(receiving);
    receiving->AttachHelperModule(container);

    sendingHalf.partner = receiving;
    receivingHalf.partner = &sending;
    // The link runs from the sending half's private MIDI out to the receiving half's MIDI in; it
    // is the only edge the sort sees between them, and bypassPair finds the receiving half through
    // it.
    ug_base::ConnectPlugs(&sending, sending.plugs.back(), receiving->plugs.front());
    // Later connections to the sending half's outputs are made on the receiving half.
    for (int32_t index : redirectedPlugs)
    {
        if (UPlug* plug = sending.PlugAt(index))
            plug->redirect = receiving->PlugAt(index);
    }
    if (TsAudioMaster* master = FindTsAudioMaster(sending))
        master->AddFeedbackModule(&sending);
}

// The delay of a sending half: one internal block when its receiving half runs first.
int32_t delayOf(const ug_base& sending, const ug_base* receiving)
{
    // Example: with an internal block of 32 samples, receiving sortOrder 9 and sending sortOrder 5
    // give 32; equal or lower receiving order, or no receiving half, gives 0.
    return receiving && receiving->sortOrder > sending.sortOrder ? sending.audioMaster->BlockSize() : 0;
}

// Pairs a clone of one half with the clone of the other made for the same voice.
template <class Half>
void pairClones(Half* clone, const FeedbackDelayHalf& prototype, std::map<ug_base*, ug_base*>& clones)
{
    // Whichever half is cloned second finds its partner's clone in the map and links both; the
    // first one finds nothing yet and returns unpaired.
    auto it = clones.find(prototype.partner);
    if (it == clones.end())
        return;
    auto* partnerClone = dynamic_cast<FeedbackDelayHalf*>(it->second);
    if (!partnerClone)
        return;
    clone->partner = it->second;
    partnerClone->partner = clone;
}

// Removes a pair that closes no loop: its source feeds its targets directly.
void bypassPair(ug_base* sending, int32_t voiceIndex)
{
    UPlug* link = sending->plugs.empty() ? nullptr : sending->plugs.back();
    if (!link || link->connections.empty())
        return; // the sort cut the link: the pair closes a loop
    ug_base* receiving = link->connections.front()->owner;

    // The sending half's first plug is its input; its first connection, if any, is the source,
    // which is unhooked from the input before being handed the targets.
    UPlug* input = sending->plugs.front();
    UPlug* source = input->connections.empty() ? nullptr : input->connections.front();
    if (source)
        source->RemoveConnection(input);

    if (UPlug* out = receiving->PlugAt(1))
    {
        const std::vector<UPlug*> targets = out->connections.ToVector();
        out->connections.clear();
        for (UPlug* target : targets)
        {
            target->RemoveConnection(out);
            if (source)
                ug_base::ConnectPlugs(sending, source, target);
        }
        // Without a source the targets fall back on their own defaults, as if never connected.
        if (!source)
        {
            for (UPlug* target : targets)
                target->owner->ApplyDescriptionDefaults();
        }
    }
    // The receiving half's third plug is "Delay Time Out" in the audio pair and the MIDI out in a
    // control pair; its targets are only unhooked, and one left with no connection at all gets the
    // text default "0".
    if (UPlug* extra = receiving->PlugAt(2))
    {
        const std::vector<UPlug*> targets = extra->connections.ToVector();
        extra->connections.clear();
        for (UPlug* target : targets)
        {
            target->RemoveConnection(extra);
            if (target->connections.empty())
                target->ApplyDefaultText("0");
        }
    }
    // Nothing else may keep pointing at the two.
    for (ug_base* half : {sending, receiving})
    {
        for (UPlug* plug : half->plugs)
            plug->DisconnectAll();
    }

    for (ug_base* half : {sending, receiving})
    {
        // Each half leaves its container for this voice. Its handle is unregistered only when the
        // master still maps that handle to this very module, so another module's registration is
        // not removed.
        if (ug_container* container = half->ParentContainer())
            container->RemoveModule(half, voiceIndex);
        if (half->audioMaster && half->audioMaster->FindByHandle(half->handle) == half)
            half->audioMaster->UnregisterHandle(half->handle);
    }
    delete receiving;
    delete sending;
}
} // namespace

// ---- Control pairs ----

template <int32_t Datatype, int32_t Half> ug_feedback_delay_base<Datatype, Half>::ug_feedback_delay_base()
{
    processRoutine = &ug_base::SleepWhenIdle;
}

template <int32_t Datatype, int32_t Half>
void ug_feedback_delay_base<Datatype, Half>::DescribePins(PinDescriptionList& pins)
{
    const auto datatype = static_cast<int8_t>(Datatype);
    // Plug order matters. The sending half has its input first and the link last. The receiving
    // half has the link first and "Out" at index 1, matching what bypassPair and the redirect of
    // plug 1 use.
    if constexpr (kSending)
    {
        AddPinDescription(pins, nullptr, u"In", DIR_IN, datatype, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"Out", DIR_OUT, datatype, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"", DIR_OUT, DT_MIDI, u"", u"", PF_PRIVATE, u"", nullptr);
    }
    else
    {
        AddPinDescription(pins, nullptr, u"", DIR_IN, DT_MIDI, u"0", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"Out", DIR_OUT, datatype, u"", u"", 0, u"", nullptr);
        AddPinDescription(pins, nullptr, u"", DIR_OUT, DT_MIDI, u"", u"", PF_PRIVATE, u"", nullptr);
    }
}

template <int32_t Datatype, int32_t Half> void ug_feedback_delay_base<Datatype, Half>::CreateHelperModules()
{
    if constexpr (kSending)
    {
        // The receiving half is the Half 1 instance of the same datatype; the sending half is both
        // module and half, hence *this twice, and only "Out" is redirected.
        auto* receiving = new ug_feedback_delay_base<Datatype, 1>();
        linkReceivingHalf(*this, *this, receiving, *receiving, {1});
    }
}

template <int32_t Datatype, int32_t Half> int32_t ug_feedback_delay_base<Datatype, Half>::Start()
{
    ug_base::Start();
    if constexpr (kSending)
        delaySamples = delayOf(*this, partner);
    if constexpr (Datatype != DT_MIDI)
    {
        // Eight zero bytes cover the largest zeroValueSize; text and blob send a zero-length
        // value, and MIDI sends nothing.
        const uint8_t zero[8] = {};
        plugs[1]->SendValue(clock, zeroValueSize(Datatype), zero);
    }
    return 0;
}

template <int32_t Datatype, int32_t Half>
void ug_feedback_delay_base<Datatype, Half>::DispatchEvent(const TimedEvent* event)
{
    if (event->kind != event_kind::kPinValue && event->kind != event_kind::kMidi)
    {
        ug_base::DispatchEvent(event);
        return;
    }
    if constexpr (kSending)
    {
        if (!partner)
            return;
        // Example: a value at timestamp 1000 with delaySamples 64 is queued on the receiving half
        // at 1064, keeping its kind, pin index, size and inline bytes.
        auto* delayed = new TimedEvent(event->timestamp + delaySamples, event->kind, event->pinIndex,
                                       event->size, event->inlinePayload);
        // The payload travels on: the event it came with no longer owns it. (The caller frees that
        // event after dispatch and owns it until then.)
        delayed->heapPayload = event->heapPayload;
        const_cast<TimedEvent*>(event)->heapPayload = nullptr;
        partner->QueueEvent(delayed);
    }
    else
    {
        // Example: a 4-byte value on a double pair is ignored; text, blob and MIDI have no
        // minimum, so even empty values pass.
        if (event->size < minimumValueSize(Datatype))
            return;
        plugs[1]->SendValue(event->timestamp, event->size, event->Data());
    }
}

template <int32_t Datatype, int32_t Half>
ug_base* ug_feedback_delay_base<Datatype, Half>::CloneIntoMap(ITsAudioMaster* master,
                                                              std::map<ug_base*, ug_base*>& clones)
{
    auto* clone = static_cast<ug_feedback_delay_base*>(ug_base::CloneIntoMap(master, clones));
    pairClones(clone, *this, clones);
    return clone;
}

template <int32_t Datatype, int32_t Half>
void ug_feedback_delay_base<Datatype, Half>::MarkPolyphonicUpstream()
{
    // Both halves pass the operation on to each other: only a change goes on, so it ends.
    const int32_t before = flags;
    ug_base::MarkPolyphonicUpstream();
    if (partner && flags != before)
        partner->MarkPolyphonicUpstream();
}

template <int32_t Datatype, int32_t Half>
void ug_feedback_delay_base<Datatype, Half>::PropagateVoiceUpstream(int32_t voiceNumber)
{
    const int32_t before = voice;
    const int32_t flagsBefore = flags;
    ug_base::PropagateVoiceUpstream(voiceNumber);
    // Passes on when either the voice or the flags changed, the same stopping rule as
    // MarkPolyphonicUpstream.
    if (partner && (voice != before || flags != flagsBefore))
        partner->PropagateVoiceUpstream(voiceNumber);
}

template <int32_t Datatype, int32_t Half>
void ug_feedback_delay_base<Datatype, Half>::BypassIfNoFeedback(int32_t voiceIndex)
{
    // bypassPair deletes this module when its link is still in place, so nothing after this call
    // may use it; the receiving half does nothing here.
    if constexpr (kSending)
        bypassPair(this, voiceIndex);
}

// Sixteen classes: both halves of the eight datatypes that CreateFeedbackDelay is made for.
template class ug_feedback_delay_base<DT_TEXT, 0>;
template class ug_feedback_delay_base<DT_TEXT, 1>;
template class ug_feedback_delay_base<DT_MIDI, 0>;
template class ug_feedback_delay_base<DT_MIDI, 1>;
template class ug_feedback_delay_base<DT_DOUBLE, 0>;
template class ug_feedback_delay_base<DT_DOUBLE, 1>;
template class ug_feedback_delay_base<DT_BOOL, 0>;
template class ug_feedback_delay_base<DT_BOOL, 1>;
template class ug_feedback_delay_base<DT_FLOAT, 0>;
template class ug_feedback_delay_base<DT_FLOAT, 1>;
template class ug_feedback_delay_base<DT_INT, 0>;
template class ug_feedback_delay_base<DT_INT, 1>;
template class ug_feedback_delay_base<DT_INT64, 0>;
template class ug_feedback_delay_base<DT_INT64, 1>;
template class ug_feedback_delay_base<DT_BLOB, 0>;
template class ug_feedback_delay_base<DT_BLOB, 1>;

// ---- Audio pair: sending half ----

ug_feedback_delay::ug_feedback_delay()
{
    routineRunsSlice = false; // every slice notes its end
}

void ug_feedback_delay::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Audio In", DIR_IN, DT_VOLTS, u"0", u"", PF_LINEAR_INPUT, u"", &input_);
    AddPinDescription(pins, nullptr, u"Audio Out", DIR_OUT, DT_VOLTS, u"5", u"", 0, u"", nullptr);
    AddPinDescription(pins, &delayMilliseconds_, u"Delay Time Out", DIR_OUT, DT_FLOAT, u"", u"", 0,
                      u"The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).",
                      nullptr);
    AddPinDescription(pins, nullptr, u"", DIR_OUT, DT_MIDI, u"", u"", PF_PRIVATE, u"", nullptr);
}

void ug_feedback_delay::CreateHelperModules()
{
    auto* receiving = new ug_feedback_delay_out();
    // Both "Audio Out" and "Delay Time Out" are redirected, so listeners of either end up on the
    // receiving half.
    linkReceivingHalf(*this, *this, receiving, *receiving, {1, 2});
}

int32_t ug_feedback_delay::Start()
{
    ug_midi_device::Start();
    // Copy runs from the start; InputStateChanged later switches between Copy and CopyThenSleep.
    processRoutine = static_cast<ProcessRoutine>(&ug_feedback_delay::Copy);
    plugs[1]->SendStreamState(0, stream_state::kSingleValue);

    auto* receiving = static_cast<ug_feedback_delay_out*>(partner);
    // The receiving buffer is looked up once here; without a partner or a sample block
    // destination_ stays null and Copy does nothing.
    destination_ = receiving ? receiving->AudioOutSamples() : nullptr;
    delaySamples = delayOf(*this, partner);
    // Example: 64 samples of delay at 48000 Hz give 64 * 1000 / 48000, about 1.33 ms.
    delayMilliseconds_ = static_cast<float>(delaySamples) * 1000.0f / audioMaster->SampleRate();
    QueueCallbackEvent(clock, [](ug_base* module, const TimedEvent*)
                       { ug_base::SendPlugValue(module, module->clock, module->plugs[2]); });
    return 0;
}

void ug_feedback_delay::ProcessSubBlock(int32_t blockPosition, int32_t sampleCount)
{
    // spanEnd_ is the clock just past this span; InputStateChanged measures delayed changes from
    // it.
    spanEnd_ = clock + sampleCount;
    ug_midi_device::ProcessSubBlock(blockPosition, sampleCount);
}

void ug_feedback_delay::Copy(int32_t blockPosition, int32_t sampleCount)
{
    // Exactly the span: a listener of the receiving half that has not run yet in this internal
    // block must still find last block's samples there.
    if (!destination_ || !input_)
        return;
    // Samples land at the same block position in the receiving buffer; the copy adds no offset of
    // its own.
    std::copy(input_ + blockPosition, input_ + blockPosition + sampleCount, destination_ + blockPosition);
}

void ug_feedback_delay::CopyThenSleep(int32_t blockPosition, int32_t sampleCount)
{
    Copy(blockPosition, sampleCount);
    // blockCount, refreshed by RefreshBlockSize when the input stopped streaming, counts down by
    // each span; once it reaches 0 the module sleeps.
    blockCount -= sampleCount;
    if (blockCount <= 0)
        processRoutine = &ug_base::SleepWhenIdle;
}

void ug_feedback_delay::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    bool counts = true;
    if (state != stream_state::kStreaming)
    {
        const float value = input->CurrentSample();
        // A single value counts only after streaming or when it differs from the last one: 0.5
        // followed by another single 0.5 is not passed on.
        counts = lastStreamState_ == stream_state::kStreaming || value != lastSingleValue_;
        lastSingleValue_ = value;
    }
    auto* receiving = static_cast<ug_feedback_delay_out*>(partner);
    if (counts && receiving)
    {
        // With a delay the change lands past the current span: time 1000, delaySamples 64,
        // spanEnd_ 1024 give 40 samples into the receiving half's next slice. Without one it is
        // measured from the internal block's start, then clamped to 0 through INT32_MAX.
        const int64_t offset =
            delaySamples > 0 ? time + delaySamples - spanEnd_ : time - audioMaster->BlockStartClock();
        receiving->AddPendingChange(static_cast<int32_t>(std::clamp<int64_t>(offset, 0, INT32_MAX)), state);
    }

    lastStreamState_ = state;
    if (state == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_feedback_delay::Copy);
    }
    else
    {
        // One more internal block of the final value reaches the receiving buffer.
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_feedback_delay::CopyThenSleep);
    }
}

ug_base* ug_feedback_delay::CloneIntoMap(ITsAudioMaster* master, std::map<ug_base*, ug_base*>& clones)
{
    auto* clone = static_cast<ug_feedback_delay*>(ug_base::CloneIntoMap(master, clones));
    pairClones(clone, *this, clones);
    return clone;
}

std::unique_ptr<PlugPath> ug_feedback_delay::FindDownstreamPolyphonicSource()
{
    // When this half's own walk finds no source the partner's walk is tried, and the partner's
    // kLeadsToEnd flag is copied here either way.
    std::unique_ptr<PlugPath> path = ug_base::FindDownstreamPolyphonicSource();
    if (!path && partner)
        path = partner->FindDownstreamPolyphonicSource();
    if (partner && (partner->flags & module_flags::kLeadsToEnd))
        flags |= module_flags::kLeadsToEnd;
    return path;
}

void ug_feedback_delay::PropagateVoiceDownstream(int32_t voiceNumber)
{
    ug_base::PropagateVoiceDownstream(voiceNumber);
    if (partner)
        partner->PropagateVoiceDownstream(voiceNumber);
}

void ug_feedback_delay::BypassIfNoFeedback(int32_t voiceIndex)
{
    // bypassPair may delete this module, so nothing may use it after this call.
    bypassPair(this, voiceIndex);
}

// ---- Audio pair: receiving half ----

void ug_feedback_delay_out::DescribePins(PinDescriptionList& pins)
{
    // The link input is first, "Audio Out" at index 1 and "Delay Time Out" at 2, the indices the
    // sending half redirects.
    AddPinDescription(pins, nullptr, u"", DIR_IN, DT_MIDI, u"0", u"", 0, u"", nullptr);
    AddPinDescription(pins, nullptr, u"Audio Out", DIR_OUT, DT_VOLTS, u"5", u"", 0, u"", nullptr);
    AddPinDescription(pins, &delayMilliseconds_, u"Delay Time Out", DIR_OUT, DT_FLOAT, u"", u"", 0, u"",
                      nullptr);
    AddPinDescription(pins, nullptr, u"", DIR_OUT, DT_MIDI, u"", u"", PF_PRIVATE, u"", nullptr);
}

float* ug_feedback_delay_out::AudioOutSamples()
{
    // Null when "Audio Out" is missing or has no sample block; the sending half then copies
    // nothing.
    USampBlock* block = plugs.size() > 1 ? plugs[1]->SampleBlock() : nullptr;
    return block ? block->samples : nullptr;
}

ug_base* ug_feedback_delay_out::CloneIntoMap(ITsAudioMaster* master, std::map<ug_base*, ug_base*>& clones)
{
    auto* clone = static_cast<ug_feedback_delay_out*>(ug_base::CloneIntoMap(master, clones));
    pairClones(clone, *this, clones);
    return clone;
}

int32_t ug_feedback_delay_out::Start()
{
    ug_base::Start();
    plugs[1]->SendStreamState(0, stream_state::kSingleValue);
    // A loop is served with space for a change at every sample of a block.
    pending_.reserve(static_cast<size_t>(audioMaster->BlockSize()) + 2);
    QueueCallbackEvent(clock,
                       [](ug_base* module, const TimedEvent*)
                       {
                           auto* self = static_cast<ug_feedback_delay_out*>(module);
                           // An unconnected link means the sort cut it, so the pair closes a loop
                           // and reports one internal block: 32 samples at 44100 Hz give about
                           // 0.73 ms. Otherwise the value stays 0.
                           if (self->plugs[0]->connections.empty())
                               self->delayMilliseconds_ = static_cast<float>(self->audioMaster->BlockSize()) *
                                                          1000.0f / self->audioMaster->SampleRate();
                           ug_base::SendPlugValue(module, module->clock, module->plugs[2]);
                       });
    processRoutine = static_cast<ProcessRoutine>(&ug_feedback_delay_out::AnnouncePendingChanges);
    return 0;
}

void ug_feedback_delay_out::AddPendingChange(int32_t offset, int32_t state)
{
    // Wake makes the module run again so the queued change gets announced.
    Wake();
    pending_.push_back({offset, static_cast<uint8_t>(state)});
    processRoutine = static_cast<ProcessRoutine>(&ug_feedback_delay_out::AnnouncePendingChanges);
}

void ug_feedback_delay_out::AnnouncePendingChanges(int32_t blockPosition, int32_t sampleCount)
{
    const int64_t blockStart = audioMaster->BlockStartClock();
    for (PendingChange& change : pending_)
    {
        // Example: in a slice at block position 16 of 16 samples, offset 5 is announced at
        // blockStart + 21, while offset 40 stays pending as 24.
        if (change.offset < sampleCount)
        {
            plugs[1]->SendStreamState(blockStart + blockPosition + change.offset, change.state);
            change.offset = -1; // consumed
        }
        else
        {
            change.offset -= sampleCount;
        }
    }
    // Consumed entries are only marked inside the loop and erased after it, so the iteration is
    // not disturbed.
    std::erase_if(pending_, [](const PendingChange& change) { return change.offset < 0; });
    if (pending_.empty())
        processRoutine = &ug_base::SleepWhenIdle;
}

void ug_feedback_delay_out::MarkPolyphonicUpstream()
{
    // Unlike the control halves, this passes on whether or not anything changed.
    ug_base::MarkPolyphonicUpstream();
    if (partner)
        partner->MarkPolyphonicUpstream();
}

void ug_feedback_delay_out::PropagateVoiceUpstream(int32_t voiceNumber)
{
    ug_base::PropagateVoiceUpstream(voiceNumber);
    if (partner)
        partner->PropagateVoiceUpstream(voiceNumber);
}
