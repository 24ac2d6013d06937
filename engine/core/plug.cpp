/*
 * Builds, stores and links plugs. CreateStorage and FreeStorage make and free each datatype's
 * storage under the kOwnsStorage flag. Values come from other plugs or from document text, and
 * defaults, proxies and connections are rewired on the building thread. On the audio thread,
 * outputs lend blocks to their readers and send values, ramps and stream-state changes as queued
 * events on their connected plugs. Memory for plugs comes from one shared slab pool.
 */
#include "engine/core/plug.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/core/ug_base.h"
#include "engine/events/samp_block.h"
#include "engine/events/slab_pool.h"
#include "engine/util/conversions.h"
#include "engine/util/datatypes.h"
#include "engine/util/number_text.h"
#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

namespace
{
// A pin is non-linear unless it carries PF_LINEAR_INPUT, so a description with no flags gives
// kNonLinear (0x2) alone.
uint16_t plugFlagsFromPinFlags(int32_t pinFlags)
{
    uint16_t flags = 0;
    if ((pinFlags & PF_LINEAR_INPUT) == 0)
        flags |= plug_flags::kNonLinear;
    if (pinFlags & PF_ADDER_INPUT)
        flags |= plug_flags::kAdderInput;
    if (pinFlags & (PF_PARAMETER | PF_PATCH_PARAMETER))
        flags |= plug_flags::kParameter;
    if (pinFlags & PF_HOST_CONNECT)
        flags |= plug_flags::kHostConnect;
    if (pinFlags & PF_PASS_TO_PLUG)
        flags |= plug_flags::kDescriptionFlag4000000;
    return flags;
}

// The pool is a function-local static built on first use; UPlug's operator new and delete both go
// through it.
SlabPool& plugPool()
{
    static LastingSlabPool pool(alignof(UPlug));
    return *pool;
}

// Document text of a volts value is in volts; samples hold volts / 10.
float voltsSampleFromText(std::string_view text)
{
    // Example: text "5" parses to 5.0 and is stored as 0.5.
    return static_cast<float>(parseDouble(text) * 0.1);
}
} // namespace

void* UPlug::operator new(std::size_t bytes)
{
    // A failed take throws, as the global operator new does, so callers of new get no null plug.
    if (void* plug = plugPool().Take(bytes))
        return plug;
    throw std::bad_alloc();
}

void UPlug::operator delete(void* plug)
{
    plugPool().GiveBack(plug);
}

UPlug::UPlug(ug_base* owner, const InterfaceObject& description)
    : owner(owner), valuePointer(description.ValuePointer()),
      memberAddress(static_cast<float**>(description.MemberPointer())),
      lastSingleValueTime(std::numeric_limits<int64_t>::max()), pinId(description.PinId()),
      direction(description.Direction()), datatype(description.Datatype()),
      flags(plugFlagsFromPinFlags(description.Flags()))
{
    // A parameter pin is described from the parameter's side.
    if (description.Flags() & PF_PARAMETER)
        direction = direction == DIR_IN ? DIR_OUT : DIR_IN;
}

// kOwnsStorage is cleared because the copy has no storage yet; if it were kept, CreateStorage
// would skip a volts output's block.
UPlug::UPlug(ug_base* owner, const UPlug& other)
    : owner(owner), lastSingleValueTime(std::numeric_limits<int64_t>::max()), pinId(other.pinId),
      direction(other.direction), datatype(other.datatype),
      flags(static_cast<uint16_t>(other.flags & ~plug_flags::kOwnsStorage))
{
}

// Until CreateStorage runs, valuePointer is null and the value setters do nothing.
UPlug::UPlug(ug_base* owner, int8_t direction, int8_t datatype)
    : owner(owner), lastSingleValueTime(std::numeric_limits<int64_t>::max()), direction(direction),
      datatype(datatype)
{
}

UPlug::~UPlug()
{
    FreeStorage();
}

void UPlug::CreateStorage()
{
    // Volts are handled before the valuePointer check. An input always points at the slot,
    // whatever the description gave, and an output gets a new block unless it already owns one.
    if (datatype == DT_VOLTS)
    {
        if (direction == DIR_OUT)
        {
            if ((flags & plug_flags::kOwnsStorage) == 0)
            {
                valuePointer = new USampBlock(owner->audioMaster->BlockSize());
                flags |= plug_flags::kOwnsStorage;
            }
        }
        else
        {
            // SampleBlock reads an input's block through the slot's pointer, so an input whose
            // slot pointer is still null reports no block.
            valuePointer = &slot_;
        }
        return;
    }
    if (valuePointer)
        return;

    switch (datatype)
    {
    case DT_ENUM:
    case DT_BOOL:
    case DT_FLOAT:
    case DT_INT:
        // Small values live in the slot, which is not owned storage, so this returns before
        // kOwnsStorage is set and FreeStorage leaves them alone.
        valuePointer = &slot_;
        return;
    case DT_TEXT:
        valuePointer = new std::u16string();
        break;
    case DT_MIDI:
        // A MIDI input gets no storage at all.
        if (direction != DIR_OUT)
            return;
        valuePointer = new UPlug*(nullptr);
        break;
    case DT_DOUBLE:
        valuePointer = new double(0.0);
        break;
    case DT_BLOB:
        valuePointer = new Blob();
        break;
    // Any other datatype keeps a null pointer and no ownership.
    default:
        return;
    }
    flags |= plug_flags::kOwnsStorage;
}

void UPlug::FreeStorage()
{
    // Only storage this plug made is deleted; a slot, a described pointer or a block given by
    // ShowSharedBlock is left alone.
    if ((flags & plug_flags::kOwnsStorage) == 0)
        return;
    switch (datatype)
    {
    case DT_VOLTS:
        delete static_cast<USampBlock*>(valuePointer);
        break;
    case DT_TEXT:
        delete static_cast<std::u16string*>(valuePointer);
        break;
    case DT_MIDI:
        delete static_cast<UPlug**>(valuePointer);
        break;
    case DT_DOUBLE:
        delete static_cast<double*>(valuePointer);
        break;
    case DT_BLOB:
        delete static_cast<Blob*>(valuePointer);
        break;
    default:
        break;
    }
    // Clearing both the pointer and the flag lets FreeStorage run twice without a second delete,
    // as it does after ShowSharedBlock and then in the destructor.
    valuePointer = nullptr;
    flags &= static_cast<uint16_t>(~plug_flags::kOwnsStorage);
}

void UPlug::CopyValueFrom(const UPlug& source)
{
    // If either side has no storage, nothing is copied.
    if (!valuePointer || !source.valuePointer)
        return;
    switch (datatype)
    {
    // Widths follow the slot members: enum 16 bits, bool one byte, and float and int copied as the
    // same 32 bits.
    case DT_ENUM:
        *static_cast<int16_t*>(valuePointer) = *static_cast<const int16_t*>(source.valuePointer);
        break;
    case DT_TEXT:
    {
        auto* text = static_cast<std::u16string*>(valuePointer);
        const auto* from = static_cast<const std::u16string*>(source.valuePointer);
        // Self-assignment is skipped when both plugs point at one string.
        if (text != from)
            *text = *from;
        break;
    }
    case DT_DOUBLE:
        *static_cast<double*>(valuePointer) = *static_cast<const double*>(source.valuePointer);
        break;
    case DT_BOOL:
        *static_cast<uint8_t*>(valuePointer) = *static_cast<const uint8_t*>(source.valuePointer);
        break;
    case DT_FLOAT:
    case DT_INT:
        *static_cast<int32_t*>(valuePointer) = *static_cast<const int32_t*>(source.valuePointer);
        break;
    case DT_VOLTS:
    {
        // Only the source's first sample is copied, into every sample: a source holding 0.3 at
        // sample 0 gives 0.3 throughout this block.
        USampBlock* block = SampleBlock();
        const USampBlock* from = source.SampleBlock();
        if (block && from)
            block->Fill(from->samples[0]);
        break;
    }
    default:
        break;
    }
}

void UPlug::SetValueFromText(std::string_view text)
{
    // Volts go through SampleBlock rather than valuePointer, since an input's pointer leads to its
    // slot, not to a block.
    if (datatype == DT_VOLTS)
    {
        if (USampBlock* block = SampleBlock())
            block->Fill(voltsSampleFromText(text));
        return;
    }
    if (!valuePointer)
        return;
    switch (datatype)
    {
    case DT_ENUM:
        *static_cast<int16_t*>(valuePointer) = static_cast<int16_t>(parseInt(text));
        break;
    case DT_TEXT:
        *static_cast<std::u16string*>(valuePointer) = decodeUtf8(text);
        break;
    case DT_DOUBLE:
        *static_cast<double*>(valuePointer) = parseDouble(text);
        break;
    case DT_BOOL:
        *static_cast<uint8_t*>(valuePointer) = parseInt(text) != 0 ? 1 : 0;
        break;
    case DT_FLOAT:
        *static_cast<float*>(valuePointer) = parseFloat(text);
        break;
    case DT_INT:
        *static_cast<int32_t*>(valuePointer) = parseInt(text);
        break;
    default:
        break;
    }
}

void UPlug::ApplyDefaultText(std::string_view text)
{
    // The walk follows where the value would really come from. An output ends it by taking the
    // text itself and is marked changed, so its value is sent with the module's changed outputs.
    UPlug* plug = this;
    for (;;)
    {
        if (plug->datatype == DT_MIDI || (plug->flags & plug_flags::kHostConnect))
            return;
        if (plug->direction == DIR_OUT)
        {
            plug->SetValueFromText(text);
            plug->flags |= plug_flags::kValueChanged;
            return;
        }
        // A proxy's redirect comes before the plug's own links; otherwise the walk follows the
        // plug's redirect or its first source, and a plug with neither ends the walk.
        if (plug->proxy && plug->proxy->redirect)
            plug = plug->proxy->redirect;
        else if (!plug->connections.empty())
            plug = plug->redirect ? plug->redirect : plug->connections.front();
        else
            break;
    }

    // An input with nothing connected: its container's default setter feeds it. Parameter plugs take
    // their values from the patch-parameter setter when they are bound, not from a default.
    IModuleContainer* container = plug->owner->Container();
    if (!container || (plug->flags & plug_flags::kParameter))
        return;
    ug_base* setter = container->DefaultSetter();

    UPlug* source = nullptr;
    // Audio defaults are shared. A setter audio output whose first sample equals the parsed value
    // is reused, so two inputs defaulting to "5" both read one output holding 0.5.
    if (plug->datatype == DT_VOLTS)
    {
        const float sample = voltsSampleFromText(text);
        for (UPlug* output : setter->plugs)
        {
            const USampBlock* block = output->direction == DIR_OUT && output->datatype == DT_VOLTS
                                          ? output->SampleBlock()
                                          : nullptr;
            if (block && block->samples[0] == sample)
            {
                source = output;
                break;
            }
        }
    }
    if (!source)
    {
        // Otherwise a new output of the plug's datatype joins the setter. Its storage is made
        // before the text is set, since SetValueFromText does nothing without storage.
        source = new UPlug(setter, DIR_OUT, plug->datatype);
        setter->AddPlug(source);
        source->CreateStorage();
        source->SetValueFromText(text);
        source->flags |= plug_flags::kValueChanged;
    }
    ug_base::ConnectPlugs(setter, source, plug);
    // Redirecting the proxy to the source lets later walks through the proxy reach the setter
    // output directly.
    if (plug->proxy)
        plug->proxy->redirect = source;
}

void UPlug::Disconnect(UPlug* other)
{
    // Only the first occurrence goes from each side, so a pair listed twice stays joined once.
    connections.RemoveFirst(other);
    other->connections.RemoveFirst(this);
}

void UPlug::DisconnectAll()
{
    // The other sides are cleared first, then this list, so no connected plug keeps a pointer back
    // to this one.
    for (UPlug* other : connections)
        other->connections.RemoveFirst(this);
    connections.clear();
}

void UPlug::RemoveConnection(UPlug* other)
{
    connections.RemoveFirst(other);
}

void UPlug::BypassProxy()
{
    if (!proxy)
        return;
    // Each pass removes the last connection from both sides and joins it to every plug beyond the
    // proxy, with the output first. The loop ends once this list is empty.
    while (!connections.empty())
    {
        UPlug* connected = connections.back();
        Disconnect(connected);
        for (UPlug* beyond : proxy->connections)
        {
            // A malformed document can join the boundary to itself: joining this plug again would
            // never end the bypass.
            if (beyond == this || beyond == connected)
                continue;
            if (connected->direction == DIR_OUT)
                ug_base::ConnectPlugs(owner, connected, beyond);
            else
                ug_base::ConnectPlugs(owner, beyond, connected);
        }
        // For an output, the proxy ends up redirected to the plug handled in the last pass.
        if (direction == DIR_OUT)
            proxy->redirect = connected;
    }
    // The proxy is then cut off from both sides, so the boundary carries nothing.
    for (UPlug* beyond : proxy->connections)
        beyond->RemoveConnection(proxy);
    proxy->connections.clear();
}

void UPlug::ShowSharedBlock(USampBlock* block)
{
    // Only volts outputs hold a block in valuePointer; for any other plug the call does nothing.
    if (datatype != DT_VOLTS || direction != DIR_OUT)
        return;
    // Freeing first drops an owned block and clears kOwnsStorage, so this plug never deletes the
    // shared block.
    FreeStorage();
    valuePointer = block;
}

USampBlock* UPlug::SampleBlock() const
{
    if (datatype != DT_VOLTS || !valuePointer)
        return nullptr;
    // An output's valuePointer is the block itself; an input's points at a slot that holds a block
    // pointer.
    if (direction == DIR_OUT)
        return static_cast<USampBlock*>(valuePointer);
    return *static_cast<USampBlock* const*>(valuePointer);
}

void UPlug::LendBlock(USampBlock* block)
{
    // A null block means the output's own block. A reader is moved only when its block or its last
    // lent samples differ from what is shown.
    USampBlock* shown = block ? block : static_cast<USampBlock*>(valuePointer);
    // Stopping at readers that already show the block also ends a walk that comes round again.
    for (UPlug* reader : connections)
    {
        // A view shows other samples from slice to slice: the same block, another address.
        if (reader->SampleBlock() != shown || reader->lentSamples != shown->samples)
            reader->owner->MoveInputBlock(reader, shown);
    }
}

bool UPlug::ReadersFollowLentBlocks() const
{
    // An output with no readers passes, since all_of over an empty list is true.
    if (direction != DIR_OUT || datatype != DT_VOLTS || (flags & plug_flags::kOwnsStorage) == 0 ||
        (owner->flags & module_flags::kPolyphonic))
        return false;
    return std::all_of(connections.begin(), connections.end(),
                       [this](const UPlug* reader)
                       {
                           return reader->direction == DIR_IN && reader->datatype == DT_VOLTS &&
                                  reader->valuePointer && reader->owner->audioMaster == owner->audioMaster &&
                                  (reader->owner->flags & module_flags::kFollowsLentBlocks);
                       });
}

void UPlug::SendValue(int64_t timestamp, int32_t size, const void* data)
{
    for (UPlug* to : connections)
        ug_base::QueuePinEvent(to->owner, timestamp, to->index, datatype, data, size);
}

void UPlug::SendRamp(int64_t timestamp, float value, int32_t samples)
{
    for (UPlug* to : connections)
    {
        // Example: a value at timestamp 100 over 10 samples reaches a reader without ramps as a
        // pin value at 109; with 0 samples, max makes it 100.
        if (to->flags & plug_flags::kFollowsRamps)
            ug_base::QueuePinRampEvent(to->owner, timestamp, to->index, value, samples);
        else // the value on the sample where the line reaches it
            ug_base::QueuePinEvent(to->owner, timestamp + std::max(samples, 1) - 1, to->index, datatype,
                                   &value, sizeof value);
    }
}

void UPlug::SendValueToVoice(int64_t timestamp, int32_t voice, int32_t size, const void* data)
{
    for (UPlug* to : connections)
    {
        // Every other connected plug is skipped, including monophonic ones.
        if ((to->owner->flags & module_flags::kPolyphonic) && to->owner->voice == voice)
            ug_base::QueuePinEvent(to->owner, timestamp, to->index, datatype, data, size);
    }
}

void UPlug::SendStreamState(int64_t timestamp, int32_t state)
{
    // An unchanged state other than a single value returns early. So does a second single value at
    // the same timestamp while the state is below streaming: a single value at 50 after one at 50
    // sends nothing, while one at 60 is sent.
    if ((state == streamState && state != stream_state::kSingleValue) ||
        (state == stream_state::kSingleValue && timestamp == lastSingleValueTime &&
         streamState < stream_state::kStreaming))
        return;

    streamState = static_cast<int8_t>(state);
    const int32_t kind =
        state == stream_state::kStreaming ? event_kind::kStreaming : event_kind::kNotStreaming;
    for (UPlug* to : connections)
    {
        ug_base* module = to->owner;
        // A suspended module's queued pin events for this input are dropped before the state event
        // is queued.
        if (module->flags & module_flags::kSuspended)
            module->DropPinEvents(to->index);
        module->QueueEvent(new TimedEvent(timestamp, kind, to->index));
    }

    // A single value is one-off: the state returns to static and its time is kept for the repeat
    // check above. Any other state resets the time to 0.
    if (state == stream_state::kSingleValue)
    {
        streamState = stream_state::kStatic;
        lastSingleValueTime = timestamp;
    }
    else
    {
        lastSingleValueTime = 0;
    }
}

float UPlug::CurrentSample() const
{
    const USampBlock* block = SampleBlock();
    // A missing or empty block reads as 0.
    if (!block || block->Count() <= 0)
        return 0.0f;
    // A module's clock lies in its master's current block, except in malformed documents: a
    // container plug whose direction contradicts the plug tied to it inside an oversampled container
    // leaves modules there running a block behind their master. The read stays inside the block.
    return block->samples[std::clamp(owner->BlockPositionOfClock(), 0, block->Count() - 1)];
}
