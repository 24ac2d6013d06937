/*
 * Implements the poly-to-mono module. At build time it creates its companion, joins the
 * companion's "LastVoice" to plug 1 and joins the companion's input to the source of voice 0's
 * input. At run time each companion clone reports on plug 1, and VoiceActivityChanged uses
 * per-voice activation times to pick the current voice. ChooseRoutine then sets the output's
 * stream state and the process routine, which copies the current voice's input block to the
 * output, or zeros when there is none. When the input is not streaming, the routine counts down
 * blockCount and then sleeps.
 */
#include "engine/voices/ug_poly_to_mono.h"

#include "engine/core/module_creation.h"
#include "engine/core/module_flags.h"
#include "engine/core/plug_path.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <algorithm>

namespace
{
// Plug 0 is "Output" and plug 1 is "LastVoice", so voice i reads plug 2 + i.
constexpr int32_t kFirstVoiceInput = 2;
} // namespace

ug_poly_to_monoB::ug_poly_to_monoB()
{
    flags |= module_flags::kPolyphonicAggregator | module_flags::kVoiceMonitorIgnore;
}

void ug_poly_to_monoB::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", nullptr);
    AddPinDescription(pins, nullptr, u"LastVoice", DIR_IN, DT_MIDI, u"", u"", PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, nullptr, u"Input", DIR_IN, DT_VOLTS, u"", u"", PF_ADDER_INPUT, u"", nullptr);
}

void ug_poly_to_monoB::CreateHelperModules()
{
    ug_container* container = ParentContainer();
    // Without a container, or when the companion cannot be created, the module runs with no
    // companion, and FindDownstreamPolyphonicSource then skips its rewiring.
    companion_ = container ? CreateModuleById(u"TS Poly to MonoA") : nullptr;
    if (!companion_)
        return;
    container->AddModule(companion_);
    companion_->AttachHelperModule(container);
    companion_->patchManagerContainer = patchManagerContainer;
    UPlug* lastVoice = companion_->FindPlugByName(u"LastVoice");
    // Plug 1 is "LastVoice"; the number of connections it ends up with is the voice count that
    // Start uses.
    if (lastVoice && plugs.size() > 1)
        ug_base::ConnectPlugs(this, lastVoice, plugs[1]);
    if (UPlug* input = companion_->FindPlugByName(u"Input"))
        input->ApplyDefaultText("0");
}

std::unique_ptr<PlugPath> ug_poly_to_monoB::FindDownstreamPolyphonicSource()
{
    UPlug* companionInput = companion_ ? companion_->FindPlugByName(u"Input") : nullptr;
    UPlug* firstVoice = PlugAt(kFirstVoiceInput);
    if (companionInput && firstVoice && !firstVoice->connections.empty())
    {
        // Only the first existing connection is removed, so the input carries voice 0's source
        // rather than what it had before.
        if (!companionInput->connections.empty())
            companionInput->connections.front()->Disconnect(companionInput);
        // The front connection of voice 0's input is the upstream output. Joining the companion to
        // it places the companion downstream of that voice's source.
        ug_base::ConnectPlugs(this, firstVoice->connections.front(), companionInput);
    }
    return ug_adder2::FindDownstreamPolyphonicSource();
}

int32_t ug_poly_to_monoB::Start()
{
    // One entry per companion clone: each reports on its own connection to "LastVoice".
    const size_t voiceCount = plugs.size() > 1 ? plugs[1]->connections.size() : 0;
    // Every entry starts at 0, which counts as inactive.
    activeSince_.assign(voiceCount, 0);
    // This is deferred to an event at the module's clock, so the choice is made after the adder
    // start below has run and out_ is set.
    QueueCallbackEvent(clock, [](ug_base* module, const TimedEvent*)
                       { static_cast<ug_poly_to_monoB*>(module)->ChooseRoutine(0); });
    ug_adder2::Start();
    USampBlock* block = plugs.empty() ? nullptr : plugs[0]->SampleBlock();
    // The output buffer is cached here. When it is null, CopyCurrentVoice writes nothing.
    out_ = block ? block->samples : nullptr;
    return 0;
}

void ug_poly_to_monoB::DispatchEvent(const TimedEvent* event)
{
    if (event->kind != event_kind::kMidi)
    {
        ug_base::DispatchEvent(event);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(event->Data());
    // Other MIDI, on any plug, is dropped here and not passed to the base.
    if (event->pinIndex == 1 && event->size >= 3 && bytes[0] == 0xF0)
        VoiceActivityChanged(bytes[1], bytes[2] != 0, event->timestamp);
}

void ug_poly_to_monoB::VoiceActivityChanged(int32_t voiceIndex, bool active, int64_t time)
{
    // Indexes outside the table set up by Start are ignored.
    if (voiceIndex < 0 || static_cast<size_t>(voiceIndex) >= activeSince_.size())
        return;
    const int32_t previous = currentVoice_;
    // With a single voice, a report of inactivity also keeps that voice current, so its input
    // still reaches the output.
    if (active || activeSince_.size() == 1)
    {
        currentVoice_ = voiceIndex;
        activeSince_[static_cast<size_t>(voiceIndex)] = time;
    }
    else
    {
        activeSince_[static_cast<size_t>(voiceIndex)] = 0;
        if (currentVoice_ == voiceIndex)
        {
            // Back to the most recently activated voice still active (the first on ties).
            currentVoice_ = -1;
            int64_t latest = 0;
            for (size_t i = 0; i < activeSince_.size(); ++i)
            {
                // Example: voices 0 and 1 were activated at 250 and voice 2 at 300. Releasing
                // voice 2 picks voice 0, because 250 > 250 fails for voice 1. If no entry is
                // nonzero, currentVoice_ stays -1.
                if (activeSince_[i] != 0 && activeSince_[i] > latest)
                {
                    latest = activeSince_[i];
                    currentVoice_ = static_cast<int32_t>(i);
                }
            }
        }
    }
    // Only a change of voice re-chooses the routine; a repeated report for the current voice does
    // not.
    if (currentVoice_ != previous)
        ChooseRoutine(time);
}

void ug_poly_to_monoB::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    // Stream changes on other voices' inputs are picked up only when that voice becomes current,
    // because VoiceActivityChanged re-chooses the routine then.
    if (input == CurrentInput())
        ChooseRoutine(time);
}

UPlug* ug_poly_to_monoB::CurrentInput() const
{
    // A value of -1 (no current voice) yields null, which silences the output.
    return currentVoice_ >= 0 ? PlugAt(kFirstVoiceInput + currentVoice_) : nullptr;
}

void ug_poly_to_monoB::ChooseRoutine(int64_t time)
{
    UPlug* input = CurrentInput();
    UPlug* output = plugs[0];
    // A missing input counts as not streaming.
    const bool streams = input && input->streamState == stream_state::kStreaming;
    if (streams)
    {
        // The streaming state is sent only when it changes; the single-value state below is sent
        // on every call.
        if (output->streamState != stream_state::kStreaming)
            output->SendStreamState(time, stream_state::kStreaming);
        processRoutine = static_cast<ProcessRoutine>(&ug_poly_to_monoB::CopyCurrentVoice);
        return;
    }
    output->SendStreamState(time, stream_state::kSingleValue);
    // This sets blockCount, which CopyThenSleep counts down before the module sleeps.
    RefreshBlockSize();
    processRoutine = static_cast<ProcessRoutine>(&ug_poly_to_monoB::CopyThenSleep);
}

void ug_poly_to_monoB::CopyCurrentVoice(int32_t blockPosition, int32_t sampleCount)
{
    if (!out_)
        return;
    UPlug* input = CurrentInput();
    const USampBlock* block = input ? input->SampleBlock() : nullptr;
    // With no current voice, or an input without a block, the span is filled with zeros.
    if (block)
        std::copy(block->samples + blockPosition, block->samples + blockPosition + sampleCount,
                  out_ + blockPosition);
    else
        std::fill(out_ + blockPosition, out_ + blockPosition + sampleCount, 0.0f);
}

void ug_poly_to_monoB::CopyThenSleep(int32_t blockPosition, int32_t sampleCount)
{
    CopyCurrentVoice(blockPosition, sampleCount);
    // Example: with blockCount 64 and spans of 32, two copies run, and then the routine switches
    // to sleep.
    blockCount -= sampleCount;
    if (blockCount <= 0)
        processRoutine = &ug_base::SleepWhenIdle;
}
