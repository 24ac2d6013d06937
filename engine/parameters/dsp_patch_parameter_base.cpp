/*
 * Holds the type-independent part of a patch parameter: per-voice patch storages, the path from a
 * stored change to the graph, host controls and the MIDI automator, and the ppc message that
 * carries dirty values to the controller. A change stored through SetValueAt, SetNormalized or
 * Apply is followed by ReportToMidiAutomator and ApplyToGraphAndHost, which reach the output plugs
 * through SendToGraph and SendToPlugs. Values meant for the controller are marked dirty per voice
 * and patch and queued with the shell. MessageSize and WriteMessage then pack dirty entries up to
 * the room given and queue again for the rest. Every storage lookup goes through storages_, which
 * ResizeStorage builds.
 */
#include "dsp_patch_parameter_base.h"

#include "i_dsp_patch_manager.h"
#include "i_parameter_container.h"
#include "midi_controller_ids.h"
#include "payload_reading.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/plug.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "platform/diagnostics.h"

#include <algorithm>
#include <cstring>

namespace
{
// A payload holding only these bytes is an empty list.
constexpr int32_t kPpcFixedBytes = 5; // flag byte and end marker

// The host controls whose value ApplyToGraphAndHost also hands to the shell as a persistent value;
// the voice-allocation mode is not among them.
bool storesPersistentHostControl(int32_t hostControl)
{
    switch (hostControl)
    {
    case HC_POLYPHONY:
    case HC_RESERVE_VOICES:
    case HC_OVERSAMPLING_RATE:
    case HC_OVERSAMPLING_FILTER:
    case HC_PATCH_CABLES:
    case HC_PROCESSOR_SILENCE_OPTIMISATION:
        return true;
    default:
        return false;
    }
}

// Reads a host control's stored value as int32; a missing value or one shorter than four bytes
// reads as 0.
int32_t int32Of(const PatchValue& value)
{
    int32_t v = 0;
    if (value.data != nullptr && value.size >= static_cast<int32_t>(sizeof v))
        std::memcpy(&v, value.data, sizeof v);
    return v;
}
} // namespace

dsp_patch_parameter_base::dsp_patch_parameter_base()
{
    // Fills every slot with the largest int32, the same fill ResizeStorage repeats.
    lastSentToMidiAutomator_.fill(std::numeric_limits<int32_t>::max());
}

dsp_patch_parameter_base::~dsp_patch_parameter_base() = default;

// Storage

void dsp_patch_parameter_base::ResizeStorage(int32_t patches, int32_t voices)
{
    // Counts are held to 1..kMaxPatchCount and 1..kMaxVoices, so voice 0 has a storage after any
    // resize; a request for 0 voices gives one.
    patches = std::clamp(patches, 1, kMaxPatchCount);
    voices = std::clamp(voices, 1, kMaxVoices);
    // All stored values of every voice are discarded here.
    storages_.clear();
    storages_.reserve(voices);
    for (int32_t v = 0; v < voices; ++v)
    {
        // The kind of storage follows the value type: a variable-size one for text and blob,
        // otherwise a fixed one of ValueSize bytes per patch.
        if (IsVariableSize())
            storages_.push_back(std::make_unique<PatchStorageVariableSize>(patches));
        else
            storages_.push_back(std::make_unique<PatchStorageFixedSize>(patches, ValueSize()));
    }
    lastSentToMidiAutomator_.fill(std::numeric_limits<int32_t>::max());
}

bool dsp_patch_parameter_base::StoreTaking(int32_t patch, std::unique_ptr<uint8_t[]>& buffer, int32_t size)
{
    PatchStorageBase* storage = Storage(0);
    // A variable-size storage is handed buffer itself through TakeIfChanged. A fixed one copies it
    // and needs a non-null buffer of exactly ValueSize bytes.
    if (auto* variable = dynamic_cast<PatchStorageVariableSize*>(storage))
        return variable->TakeIfChanged(buffer, size, patch);
    if (storage == nullptr || size != ValueSize() || !buffer)
        return false;
    return storage->SetIfChanged(buffer.get(), size, patch);
}

PatchStorageBase* dsp_patch_parameter_base::Storage(int32_t voice) const
{
    // Out-of-range voices, negative ones included, give null; callers in this file test for it
    // before use.
    if (voice < 0 || voice >= VoiceCount())
        return nullptr;
    return storages_[voice].get();
}

int32_t dsp_patch_parameter_base::PatchCount() const
{
    // ResizeStorage builds every voice storage with the same patch count, so the first one answers
    // for all; with none built the answer is 0.
    return storages_.empty() ? 0 : storages_.front()->PatchCount();
}

int32_t dsp_patch_parameter_base::CurrentPatch() const
{
    // With one patch or no patch manager the current patch is 0. Otherwise it is the manager's
    // program number, which may lie beyond this parameter's patches.
    if (PatchCount() <= 1 || patchManager == nullptr)
        return 0;
    return patchManager->GetProgramNumber();
}

bool dsp_patch_parameter_base::HasCurrentValue(int32_t voice) const
{
    const PatchStorageBase* storage = Storage(voice);
    // True only when the current program lies within this storage's patches.
    return storage != nullptr && storage->InRange(CurrentPatch());
}

PatchValue dsp_patch_parameter_base::CurrentValue(int32_t voice) const
{
    const PatchStorageBase* storage = Storage(voice);
    return storage ? storage->Get(CurrentPatch()) : PatchValue{};
}

void dsp_patch_parameter_base::StoreInEveryPatch(const void* data, int32_t size)
{
    // SetIfChanged per patch leaves patches that already hold these bytes as they are.
    for (const auto& storage : storages_)
    {
        for (int32_t p = 0; p < storage->PatchCount(); ++p)
            storage->SetIfChanged(data, size, p);
    }
}

IParameterContainer* dsp_patch_parameter_base::ManagerContainer() const
{
    return patchManager ? patchManager->GetContainer() : nullptr;
}

bool dsp_patch_parameter_base::ReadValue(my_input_stream& stream, int32_t voice, int32_t patch)
{
    PatchStorageBase* storage = Storage(voice);
    return storage != nullptr && storage->ReadFromStream(stream, patch);
}

void dsp_patch_parameter_base::WriteValue(my_output_stream& stream, int32_t voice, int32_t patch) const
{
    const PatchStorageBase* storage = Storage(voice);
    const PatchValue value = storage ? storage->Get(patch) : PatchValue{};
    // Variable-size values are preceded by their int32 byte count, which EntrySize counts as four
    // extra bytes; fixed values are written bare.
    if (IsVariableSize())
        stream << value.size;
    if (value.size > 0)
        stream.Write(value.data, value.size);
}

// Values in and out

void dsp_patch_parameter_base::SetValueAt(int64_t timestamp, int32_t voice, const void* data, int32_t size,
                                          bool notify)
{
    // A monophonic parameter keeps every value in storage 0, whatever voice is given.
    PatchStorageBase* storage = Storage(polyphonic ? voice : 0);
    const int32_t patch = CurrentPatch();
    // An unchanged value ends here: nothing is reported, sent or queued.
    if (storage == nullptr || !storage->SetIfChanged(data, size, patch))
        return;
    // Only notify marks the patch dirty and queues the ppc message; noControllerEcho keeps engine
    // changes from going back to the controller.
    if (notify && !noControllerEcho)
    {
        changedInEngine = true;
        storage->SetDirty(patch, true);
        QueueForSend();
    }
    ReportToMidiAutomator(false, voice);
    ApplyToGraphAndHost(voice, timestamp, false, false);
}

void dsp_patch_parameter_base::SetNormalizedRampAt(int64_t timestamp, float normalized, int32_t samples)
{
    // rampSamples_ lives only for this call, so SendToPlugs, reached through SetNormalizedAt,
    // ramps float plugs over at least one sample. Polyphonic parameters never ramp, and the reset
    // afterwards keeps later sends immediate.
    rampSamples_ = polyphonic ? 0 : std::max(samples, 1);
    SetNormalizedAt(timestamp, 0, normalized, false);
    rampSamples_ = 0;
}

void dsp_patch_parameter_base::Apply(bool fromProgramChange, int32_t voice, bool suppressRebuild)
{
    ReportToMidiAutomator(fromProgramChange, voice);
    ApplyToGraphAndHost(voice, -1, fromProgramChange, suppressRebuild);
}

void dsp_patch_parameter_base::MarkForGui(bool keepEngineFlag, int32_t voice)
{
    if (noControllerEcho)
        return;
    // changedInEngine decides the flag byte of the next ppc message: 0 while it is set, 1
    // otherwise.
    if (!keepEngineFlag)
        changedInEngine = true;
    if (PatchStorageBase* storage = Storage(voice))
        storage->SetDirty(CurrentPatch(), true);
    QueueForSend();
}

void dsp_patch_parameter_base::TakeFromPlug(int32_t voice, UPlug& plug)
{
    // The stored value, the GUI mark and the MIDI report all use voice 0 when monophonic; no graph
    // send follows here.
    if (!polyphonic)
        voice = 0;
    SetValueFromPlug(voice, plug);
    MarkForGui(false, voice);
    ReportToMidiAutomator(false, voice);
}

void dsp_patch_parameter_base::AddPlug(UPlug* plug)
{
    // Only output plugs are kept, and SendToPlugs sends to each of them.
    if (plug != nullptr && plug->direction == DIR_OUT)
        plugs_.push_back(plug);
}

ITsAudioMaster* dsp_patch_parameter_base::AudioMaster() const
{
    IParameterContainer* owner = ManagerContainer();
    return owner ? owner->ContainerAudioMaster() : nullptr;
}

ITsShellDsp* dsp_patch_parameter_base::Shell() const
{
    ITsAudioMaster* master = AudioMaster();
    return master ? master->Shell() : nullptr;
}

void dsp_patch_parameter_base::QueueForSend()
{
    // Without a container, audio master or shell the parameter is not queued.
    if (ITsShellDsp* shell = Shell())
        shell->QueueClientForSend(this);
}

void dsp_patch_parameter_base::SetControllerId(int32_t id, bool reply)
{
    controllerId = id;
    if (patchManager != nullptr)
        patchManager->SetParameterControllerId(this, id);
    // The reply goes to the GUI queue only when asked for and when the queue has room for a header
    // and the four-byte id. It carries the byte count 4 and then the id.
    ITsShellDsp* shell = reply ? Shell() : nullptr;
    if (shell == nullptr)
        return;
    IWriteableQue* queue = shell->GuiQueue();
    constexpr int32_t kSize = sizeof(int32_t);
    if (queue == nullptr || queue->FreeSpace() < static_cast<int32_t>(sizeof(QueMessageHeader)) + kSize)
        return;
    my_msg_que_output_stream stream(*queue, handle, que_msg_id::lern);
    stream << kSize << id;
    queue->Send();
}

void dsp_patch_parameter_base::OnProgramChanged(int32_t oldPatch, int32_t newPatch)
{
    // A program beyond this parameter's patches leaves it as it is.
    if (polyphonic || PatchCount() <= 1 || !storages_[0]->InRange(newPatch))
        return;
    // Only a difference in bytes between the old and new patch causes a report and a send; two
    // patches holding the same bytes switch without either.
    const PatchValue before = storages_[0]->Get(oldPatch);
    const PatchValue after = storages_[0]->Get(newPatch);
    const bool same =
        before.size == after.size &&
        (before.size == 0 || (before.data && std::memcmp(before.data, after.data, before.size) == 0));
    if (same)
        return;
    ReportToMidiAutomator(true, 0);
    ApplyToGraphAndHost(0, -1, true, false);
}

// Graph and engine

void dsp_patch_parameter_base::ApplyToGraphAndHost(int32_t voice, int64_t timestamp, bool fromProgramChange,
                                                   bool suppressRebuild)
{
    IParameterContainer* owner = ManagerContainer();
    ITsAudioMaster* master = owner ? owner->ContainerAudioMaster() : nullptr;
    // A negative timestamp means now: the end of the current sub-block, when a master exists.
    if (timestamp < 0 && master != nullptr)
        timestamp = master->SubBlockEnd();

    // The graph gets the value before any host-control handling, whatever hostControl is.
    SendToGraph(timestamp, voice);

    // Host-control handling needs a host control id, an owner, and a value in the current patch.
    if (hostControl < 0 || owner == nullptr || !HasCurrentValue(polyphonic ? voice : 0))
        return;
    const PatchValue value = CurrentValue(polyphonic ? voice : 0);
    const int32_t v = int32Of(value);
    const int64_t sliceEnd = master ? master->SubBlockEnd() : timestamp;
    constexpr int16_t kEveryVoice = static_cast<int16_t>(0xFFFF);
    bool wantRebuild = false;
    switch (hostControl)
    {
    // Switching to a monophonic mode releases every key at the slice end; nothing is passed to the
    // shell.
    case HC_VOICE_ALLOCATION_MODE:
        if (owner->IsMonophonicMode(v))
            owner->ReleaseKey(sliceEnd, kEveryVoice);
        return;
    // Keys are released when polyphony drops or stays the same. A rebuild is wanted only when it
    // grows, so 8 to 16 wants one and 16 to 8 only releases keys.
    case HC_POLYPHONY:
    {
        const int32_t old = owner->Polyphony();
        if (v <= old)
            owner->ReleaseKey(sliceEnd, kEveryVoice);
        owner->SetPolyphony(v);
        wantRebuild = v > old;
        break;
    }
    case HC_RESERVE_VOICES:
    {
        // A reserve that grows wants a rebuild; one that shrinks or stays does not.
        const int32_t old = owner->VoiceReserve();
        owner->SetVoiceReserve(v);
        wantRebuild = v > old;
        break;
    }
    case HC_OVERSAMPLING_RATE:
    case HC_OVERSAMPLING_FILTER:
    case HC_PATCH_CABLES:
    case HC_PROCESSOR_SILENCE_OPTIMISATION:
        // These always want a rebuild, which is requested only if the shell then reports the
        // persistent value changed.
        wantRebuild = true;
        break;
    default:
        return;
    }

    ITsShellDsp* shell = Shell();
    if (!storesPersistentHostControl(hostControl) || shell == nullptr)
        return;
    // A reload is requested only when the shell reports the stored value changed, a rebuild is
    // wanted and the caller did not suppress it; a negative value.size is passed as zero bytes.
    const bool changed = shell->SetPersistentValue(
        containerHandle, hostControl, ByteView(value.data, static_cast<size_t>(std::max(value.size, 0))));
    if (changed && wantRebuild && !suppressRebuild)
        master->RequestReload();
}

void dsp_patch_parameter_base::SendToGraph(int64_t timestamp, int32_t voice)
{
    // A monophonic value goes to every plug with no voice.
    if (!polyphonic)
    {
        SendToPlugs(timestamp, nullptr);
        return;
    }
    if (container == nullptr)
        return;
    // A polyphonic gate reads its value as a float at the translated time: above 0 queues a
    // note-on for the key and returns; anything else, a missing value included, turns the key off.
    if (polyphonicGate)
    {
        const int64_t t = container->TranslateTimestamp(ManagerContainer(), timestamp);
        float gate = 0.0f;
        const PatchValue value = CurrentValue(voice);
        if (value.data != nullptr && value.size >= static_cast<int32_t>(sizeof gate))
            std::memcpy(&gate, value.data, sizeof gate);
        if (gate > 0.0f)
        {
            container->QueueNoteOn(t, voice, -1);
            container->NoteOnPending(t);
            return; // the voice start sends every per-key value
        }
        container->NoteOff(t, voice);
    }
    // Sends only to a voice currently playing this key; without one nothing is sent.
    if (Voice* playing = container->FindVoiceForKey(voice))
        SendToPlugs(timestamp, playing);
}

void dsp_patch_parameter_base::SendToPlugs(int64_t timestamp, Voice* voice)
{
    // The storage is chosen by the voice's key, or 0 without a voice.
    const int32_t key = (voice != nullptr && container != nullptr) ? container->VoiceKey(*voice) : 0;
    // The storage and patch found once: a host's automation sends values many times a block.
    const PatchStorageBase* storage = Storage(key);
    const int32_t patch = CurrentPatch();
    if (storage == nullptr || !storage->InRange(patch))
        return; // a program beyond this parameter's patches
    const PatchValue value = storage->Get(patch);
    // Voice-list host controls also hand their raw bytes to the container.
    if (container != nullptr && isVoiceListHostControl(hostControl))
        container->SetHostControlValue(hostControl, value.size, value.data);

    IParameterContainer* owner = ManagerContainer();
    const int32_t voiceIndex = (voice != nullptr && container != nullptr) ? container->VoiceIndex(*voice) : 0;
    for (UPlug* plug : plugs_)
    {
        int64_t t = timestamp;
        // Timestamps are moved into the plug's own container when it has one; otherwise the
        // parameter's timestamp is used as it is.
        if (IParameterContainer* plugContainer = owner ? owner->PlugContainer(*plug) : nullptr)
        {
            t = plugContainer->TranslateTimestamp(owner, timestamp);
            // A setter output moved to its container's setter delivers one internal block later.
            ITsAudioMaster* plugMaster = plugContainer->ContainerAudioMaster();
            if ((plug->flags & plug_flags::kOneBlockDelay) != 0 && plugMaster != nullptr)
                t += plugMaster->BlockSize();
        }
        // Polyphonic sends go to the voice index. A ramp needs a non-voice send, a float plug and
        // a four-byte value: rampSamples_ 64 glides to the new float over 64 samples. Anything
        // else is sent as plain bytes.
        if (polyphonic && voice != nullptr)
            plug->SendValueToVoice(t, voiceIndex, value.size, value.data);
        else if (rampSamples_ > 0 && plug->datatype == DT_FLOAT && value.size == sizeof(float))
        {
            float end = 0.0f;
            std::memcpy(&end, value.data, sizeof end);
            plug->SendRamp(t, end, rampSamples_);
        }
        else
            plug->SendValue(t, value.size, value.data);
    }
}

void dsp_patch_parameter_base::ReportToMidiAutomator(bool fromProgramChange, int32_t voice)
{
    // Most parameters have no controller the output sends: they report nothing, asked first.
    if (!midi_controller::reachesMidiOutput(midi_controller::classOf(controllerId)))
        return;
    // Text and blob parameters, and owners without a MIDI automator output, send nothing.
    IParameterContainer* owner = ManagerContainer();
    if (IsVariableSize() || owner == nullptr || !owner->HasMidiAutomatorOutput())
        return;
    // voice indexes lastSentToMidiAutomator_, so it must lie within 0..kMaxVoices-1 even for a
    // monophonic parameter.
    if (voice < 0 || voice >= kMaxVoices || !HasCurrentValue(polyphonic ? voice : 0))
        return;
    // The position a controller sends to reach the value (see SetNormalizedAt).
    const float position = GetNormalized(polyphonic ? voice : 0);
    // Turned as SetNormalizedAt turns it, so a controller sending this position back sets the same
    // value; range 10..0 holding 2 sends 0.2.
    const float normalized = CountsFromOtherEnd() ? 1.0f - position : position;
    // Monophonic parameters are addressed by the controller id's low seven bits, so 0x1A3 gives
    // 0x23; polyphonic ones are addressed by voice.
    const int32_t index = polyphonic ? voice : (controllerId & 0x7F);
    owner->SendParameterChange(normalized, index, controllerId, sysex, fromProgramChange,
                               &lastSentToMidiAutomator_[voice]);
}

// Messages from the controller

void dsp_patch_parameter_base::ReceiveMessage(int32_t messageId, my_input_stream& payload)
{
    // Unknown ids are ignored; CCID and GRAB change nothing when their payload fails to read.
    switch (messageId)
    {
    case que_msg_id::CCID:
    {
        int32_t id = 0;
        if (readPayloadInt32(payload, id))
            SetControllerId(id, false);
        break;
    }
    case que_msg_id::CCSX:
        readPayloadWideText(payload, sysex);
        break;
    case que_msg_id::GRAB:
    {
        uint8_t byte = 0;
        if (readPayload(payload, &byte, 1))
            grabbed = byte != 0;
        break;
    }
    case que_msg_id::meta:
        ReadMetadata(payload);
        break;
    case que_msg_id::ppc:
        ReceivePpc(payload);
        break;
    default:
        break;
    }
}

void dsp_patch_parameter_base::ReceivePpc(my_input_stream& stream)
{
    uint8_t flag = 0;
    int32_t patch = 0;
    int32_t voice = 0;
    // Layout: a flag byte, an int32 patch, an int32 voice only for polyphonic parameters, then the
    // value as WriteValue writes it.
    if (!readPayload(stream, &flag, 1) || !readPayloadInt32(stream, patch))
        return;
    if (polyphonic && !readPayloadInt32(stream, voice))
        return;
    // A value for another patch is only stored; a nonzero flag applies the current one as a
    // program change.
    if (!ReadValue(stream, voice, patch))
        return;
    // A value from the controller is not reported back.
    if (patch == CurrentPatch())
        Apply(flag != 0, voice, false);
}

// The "ppc\0" message to the controller

int32_t dsp_patch_parameter_base::EntrySize(int32_t voice, int32_t patch) const
{
    // int32 voice, int32 patch, then the value (with its byte count for variable-size types).
    if (!IsVariableSize())
        return 8 + ValueSize();
    // A fixed float entry takes 8 + 4 = 12 bytes; a 10-byte text takes 12 + 10 = 22.
    return 12 + storages_[voice]->Get(patch).size;
}

// Walks dirty entries voice by voice and, within a voice, from the last patch down, adding their
// sizes to the fixed bytes. It stops at the first entry that would pass limit: with limit 30 and
// three dirty float entries, 5 + 12 + 12 = 29 and complete is false.
int32_t dsp_patch_parameter_base::PpcPayloadSize(int32_t limit, bool& complete) const
{
    complete = true;
    int32_t total = kPpcFixedBytes;
    for (int32_t v = 0; v < VoiceCount(); ++v)
    {
        const PatchStorageBase& storage = *storages_[v];
        for (int32_t p = storage.PatchCount() - 1; p >= 0; --p)
        {
            if (!storage.IsDirty(p))
                continue;
            const int32_t entry = EntrySize(v, p);
            if (total + entry > limit)
            {
                complete = false;
                return total;
            }
            total += entry;
        }
    }
    return total;
}

void dsp_patch_parameter_base::DropUnsendableEntries()
{
    for (int32_t v = 0; v < VoiceCount(); ++v)
    {
        PatchStorageBase& storage = *storages_[v];
        for (int32_t p = storage.PatchCount() - 1; p >= 0; --p)
        {
            // An entry larger than the biggest queue payload, less the fixed bytes, could never be
            // sent; clearing its dirty flag keeps it from being offered again.
            if (!storage.IsDirty(p) || EntrySize(v, p) <= kLargestQueClientPayload - kPpcFixedBytes)
                continue;
            storage.SetDirty(p, false);
            platform::printDiagnostic("parameter %d: a value of %d bytes (voice %d, patch %d) is too large "
                                      "for the controller queue and is not sent\n",
                                      handle, storage.Get(p).size, v, p);
        }
    }
}

int32_t dsp_patch_parameter_base::FirstEntryPayloadSize() const
{
    for (int32_t v = 0; v < VoiceCount(); ++v)
    {
        const PatchStorageBase& storage = *storages_[v];
        for (int32_t p = storage.PatchCount() - 1; p >= 0; --p)
        {
            // The first dirty entry in the same walk order as PpcPayloadSize; 0 when nothing is
            // dirty.
            if (storage.IsDirty(p))
                return kPpcFixedBytes + EntrySize(v, p);
        }
    }
    return 0;
}

int32_t dsp_patch_parameter_base::MessageSize(int32_t freeBytes)
{
    // Unsendable entries are dropped first so the size never counts them; with nothing dirty the
    // answer is 5, an empty list.
    DropUnsendableEntries();
    bool complete = false;
    const int32_t size = PpcPayloadSize(freeBytes, complete);
    // Not even the first entry fits: wait for room instead of sending an empty list.
    if (!complete && size == kPpcFixedBytes)
        return FirstEntryPayloadSize();
    return size;
}

void dsp_patch_parameter_base::WriteMessage(my_msg_que_output_stream& stream, int32_t size)
{
    // Below five bytes, not even the flag byte and end marker fit.
    if (size < kPpcFixedBytes)
    {
        QueueForSend(); // no room even for an empty list: try again at the next turn
        return;
    }
    // The header carries the size of what is actually written, so the queue stays aligned even when
    // `size` is not what MessageSize answered.
    bool complete = false;
    const int32_t payloadSize = PpcPayloadSize(size, complete);
    stream << handle << que_msg_id::ppc << payloadSize;
    // Flag byte 0 when the engine changed the value, 1 otherwise.
    stream << static_cast<uint8_t>(changedInEngine ? 0 : 1);

    int32_t total = kPpcFixedBytes;
    // The inner break stops at the entry that did not fit, the same point where PpcPayloadSize
    // stopped, so total then equals payloadSize and the outer test ends the walk.
    for (int32_t v = 0; v < VoiceCount() && total < payloadSize; ++v)
    {
        PatchStorageBase& storage = *storages_[v];
        for (int32_t p = storage.PatchCount() - 1; p >= 0; --p)
        {
            if (!storage.IsDirty(p))
                continue;
            const int32_t entry = EntrySize(v, p);
            if (total + entry > payloadSize)
                break;
            stream << v << p;
            WriteValue(stream, v, p);
            // Cleared only once written, so entries left behind stay dirty for the next message.
            storage.SetDirty(p, false);
            total += entry;
        }
    }
    // The int32 -1 closes the list and makes up four of the fixed bytes.
    stream << int32_t{-1};
    // Cleared even when entries remain, so the rest goes with flag 1 unless another engine change
    // sets it again.
    changedInEngine = false;
    // Entries left behind queue this parameter for another message.
    if (!complete)
        QueueForSend();
}
