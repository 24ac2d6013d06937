/*
 * Runs a DSP part for the engine and acts as its host. The engine calls ProcessSubBlock, Start,
 * HandleGuiMessage and the connection hooks, which reach the DSP part only through the pure Call*
 * hooks that ug_plugin3<I> supplies. The DSP part calls back through the IMpHost and IVexaHost
 * methods, which reach the engine through audioMaster and the module's plugs. bufferOffset_ and
 * showsView_ are shared by ProcessSubBlock, InputBlockMoved and SetBufferOffset to keep pin
 * buffers bound at the right slice. obtainSharedMemory queues the tables this module must fill,
 * and PublishFilledTables releases them once startProcessing has returned or the module is
 * destroyed.
 */
#include "modules/sdk_adapter/ug_plugin3.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/lookup_table.h"
#include "engine/core/module_creation.h"
#include "engine/core/module_flags.h"
#include "engine/events/event_memory.h"
#include "engine/events/samp_block.h"
#include "engine/queue/i_inter_thread_que.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/float_to_int.h"
#include "engine/util/utf8.h"
#include "modules/sdk_adapter/sdk_host_iterators.h"
#include "platform/paths.h"
#include "platform/protected_file.h"
#include "registry/module_info.h"

namespace
{
// The events the module base acts on before the DSP part sees them.
bool isBaseEvent(int32_t kind)
{
    // ProcessSubBlock hands events of these kinds to ug_base::DispatchEvent, but it still appends
    // them to the DSP part's list, so the part sees them too.
    return kind == event_kind::kResetVoice || kind == event_kind::kNotification ||
           kind == event_kind::kReleaseVoice;
}

// Bytes an "sdk" message adds around its data: the queue message header, then int32 id and size.
constexpr int64_t kSdkMessageOverhead = sizeof(QueMessageHeader) + 2 * sizeof(int32_t);
} // namespace

void ug_plugin3Base::StampType(Module_Info3_base& type)
{
    // Kept so that Clone can build another module of the same type.
    moduleInfo = &type;
    latency = type.Latency();
    // The DSP part reads its inputs through the buffers this module binds, which follow every move.
    flags = type.InstanceFlags() | module_flags::kFollowsLentBlocks;
}

void ug_plugin3Base::ProcessSubBlock(int32_t bufferOffset, int32_t sampleFrames)
{
    // A zero or negative span leaves the clock alone and calls nothing.
    if (sampleFrames <= 0)
        return;
    const int64_t start = clock;
    // end is exclusive. With clock 100 and 32 frames, events stamped up to 131 are due.
    const int64_t end = start + sampleFrames;
    // Most spans carry no event: the DSP part is called at once, with nothing to gather or free.
    if (!EventDueBefore(end))
    {
        // Rebinding is skipped when the offset is unchanged and no input shows a view.
        if (bufferOffset != bufferOffset_ || showsView_)
            SetBufferOffset(bufferOffset);
        // A null list tells the part there are no events in this span.
        CallProcessBlock(sampleFrames, nullptr);
        clock = end;
        return;
    }

    // The passed events stay in their records until the DSP part has seen them; the list it gets
    // is a copy of their fields in records from the thread's payload cache.
    EventLink passed;
    // Appending at the tail keeps the events in the order TakeDueEvent returned them.
    EventLink* passedTail = &passed;
    vexa::ModuleEvent* first = nullptr;
    vexa::ModuleEvent** tail = &first;
    for (;;)
    {
        // TakeDueEvent takes what is stamped at or before the own clock: here, before the span's end.
        clock = end - 1;
        TimedEvent* event = TakeDueEvent();
        // The clock goes back to start because, while the part runs, emitPinStreaming stamps its
        // sends from clock.
        clock = start;
        if (!event)
            break;
        if (isBaseEvent(event->kind))
            ug_base::DispatchEvent(event);
        // Clearing the link makes the latest event end the list.
        event->later = nullptr;
        passedTail->later = event;
        passedTail = event;

        // The record comes from the payload cache and goes back at the same size after the part
        // returns.
        auto* record =
            static_cast<vexa::ModuleEvent*>(event_memory::allocatePayload(sizeof(vexa::ModuleEvent)));
        *record = vexa::ModuleEvent{};
        // An event stamped before the span (a late sender) is due at its start.
        record->blockPosition = static_cast<int32_t>(std::max<int64_t>(event->timestamp - start, 0));
        record->eventType = event->kind;
        record->pinId = event->pinIndex;
        // For other kinds, pinId keeps the raw pinIndex.
        if (event_kind::isPinEvent(event->kind) || event->kind == event_kind::kMidi)
        {
            // Events address plugs by index; the DSP part knows its pins by id.
            if (const UPlug* plug = PlugAt(event->pinIndex))
                record->pinId = plug->pinId;
        }
        record->size = event->size;
        // The record points at the event's heap payload. The event stays alive until the part has
        // returned.
        if (event->heapPayload)
            record->extraData = event->heapPayload;
        else
            std::memcpy(record->inlineValue, &event->inlinePayload, sizeof event->inlinePayload);
        *tail = record;
        // The value-initialised record has a null next, so the last one ends the list.
        tail = &record->next;
    }

    // A view moves its samples from slice to slice without telling its readers.
    if (bufferOffset != bufferOffset_ || showsView_)
        SetBufferOffset(bufferOffset);
    // The list and its payload pointers are valid only during this call.
    CallProcessBlock(sampleFrames, first);
    clock = end;

    // The records are freed before the events, since they may point into the events' payloads.
    while (first)
    {
        vexa::ModuleEvent* next = first->next;
        event_memory::freePayload(first, sizeof(vexa::ModuleEvent));
        first = next;
    }
    // The cast holds because only events returned by TakeDueEvent were linked.
    for (EventLink* link = passed.later; link;)
    {
        auto* event = static_cast<TimedEvent*>(link);
        link = link->later;
        delete event;
    }
}

ug_base* ug_plugin3Base::Clone()
{
    // Without a description, or when CreateModule gives nothing, CreateInstance makes an empty
    // adapter of the same kind. AttachClone puts the clone in the chain that HandleGuiMessage
    // walks.
    ug_base* clone = moduleInfo ? CreateModule(*moduleInfo) : nullptr;
    if (!clone)
        clone = CreateInstance();
    AttachClone(clone);
    return clone;
}

void ug_plugin3Base::CreateHelperModules()
{
    constexpr int32_t kCloned = 0x04100000;
    // Masking and comparing with the mask needs both bits; either bit alone adds nothing.
    if ((flags & kCloned) == kCloned)
        InsertMidiCvRedirect();
}

bool ug_plugin3Base::ConnectInputBuffer(UPlug* source, UPlug* input)
{
    // Only audio inputs get a buffer, at the current offset. A source with no block binds null.
    ug_base::ConnectInputBuffer(source, input);
    if (input->datatype == DT_VOLTS)
    {
        USampBlock* block = source->SampleBlock();
        CallBindPinBuffer(input->pinId, block ? block->samples + bufferOffset_ : nullptr);
    }
    return true;
}

int32_t ug_plugin3Base::Start()
{
    // Order matters. startProcessing may fill the shared memory it obtained, so the tables are
    // published only after it returns. Binding at 0 also resets bufferOffset_.
    ug_base::Start();
    const int32_t result = CallStartProcessing();
    PublishFilledTables();
    SetBufferOffset(0);
    return result;
}

void ug_plugin3Base::OfferStartValues()
{
    vexa::IMpUnknown* part = SdkObject();
    void* found = nullptr;
    // A part that lacks IMpStartValues is offered nothing. The reference that queryInterface
    // returns is released at the end.
    if (!part || part->queryInterface(vexa::IID_IMpStartValues, &found) != vexa::MP_OK || !found)
        return;
    auto* startValues = static_cast<vexa::IMpStartValues*>(found);
    // Only pin values stamped at or before the clock are offered, each under its pin's id rather
    // than its plug index.
    for (const TimedEvent* event = EarliestEvent(); event && event->timestamp <= clock;
         event = LaterEvent(event))
    {
        if (event->kind != event_kind::kPinValue)
            continue;
        if (const UPlug* plug = PlugAt(event->pinIndex))
            startValues->prepareStartValue(plug->pinId, event->size, event->Data());
    }
    startValues->release();
}

void ug_plugin3Base::PublishFilledTables()
{
    for (LookupTable* table : tablesToPublish_)
        table->PublishFilled();
    // Clearing ensures each table is published only once, whether from Start or from the
    // destructor.
    tablesToPublish_.clear();
}

void ug_plugin3Base::HandleGuiMessage(int32_t messageId, my_input_stream& payload)
{
    // The module base sees every message first; only "sdk" goes on to the parts.
    ug_base::HandleGuiMessage(messageId, payload);
    if (messageId != que_msg_id::sdk)
        return;

    int32_t id = 0;
    int32_t size = 0;
    payload >> id >> size;
    // A size of 10 with 6 bytes left is dropped, so the read never passes the payload.
    if (size < 0 || size > payload.BytesLeft())
        return;
    // With size 0, the parts get a null pointer.
    void* bytes = size > 0 ? event_memory::allocatePayload(static_cast<std::size_t>(size)) : nullptr;
    if (bytes)
        payload.Read(bytes, size);

    // Clones are made by Clone above, so the whole chain is of this class.
    for (it_ug_clones it(this); !it.done(); it.next())
    {
        // The cast holds because Clone builds every module in the chain.
        auto* clone = static_cast<ug_plugin3Base*>(*it);
        // Suspended clones are not woken, but they still receive the message.
        if (clone->sleeping && (clone->flags & module_flags::kSuspended) == 0)
            clone->Wake();
        clone->CallHandleGuiMessage(id, size, bytes);
    }
    // One copy serves every clone and is freed here, so a part must not keep the pointer.
    if (bytes)
        event_memory::freePayload(bytes, static_cast<std::size_t>(size));
}

bool ug_plugin3Base::HasPolyphonicNonlinearInput()
{
    if ((flags & module_flags::kVisited) && moduleInfo && moduleInfo->Id() == u"TS Patch Point out")
    {
        const UPlug* input = PlugAt(0);
        if (input && input->connections.empty())
            flags |= module_flags::kVoiceMonitorIgnore;
    }
    return ug_base::HasPolyphonicNonlinearInput();
}

void ug_plugin3Base::InputBlockMoved(UPlug* input)
{
    if (input->datatype != DT_VOLTS)
        return;
    // showsView_ is computed again over every input, so it clears once no input shows a view.
    BindAudioPin(input, bufferOffset_);
    showsView_ = std::any_of(plugs.begin(), plugs.end(),
                             [](const UPlug* plug)
                             {
                                 const USampBlock* block = plug->SampleBlock();
                                 return plug->direction == DIR_IN && block && block->IsView();
                             });
}

void ug_plugin3Base::SetBufferOffset(int32_t offset)
{
    for (UPlug* plug : plugs)
    {
        if (plug->datatype == DT_VOLTS)
            BindAudioPin(plug, offset);
    }
    bufferOffset_ = offset;
}

void ug_plugin3Base::BindAudioPin(UPlug* plug, int32_t offset)
{
    USampBlock* block = plug->SampleBlock();
    // An audio pin with no block is bound to null.
    CallBindPinBuffer(plug->pinId, block ? block->samples + offset : nullptr);
}

int32_t ug_plugin3Base::CopyText(std::u16string_view text, int32_t maxChars, char16_t* dest)
{
    if (!dest || maxChars <= 0)
        return vexa::MP_FAIL;
    // With 10 characters and maxChars 4, three are copied and dest[3] ends the string. maxChars 1
    // writes only the terminator.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(maxChars - 1));
    std::copy_n(text.data(), count, dest);
    dest[count] = u'\0';
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (!out)
        return vexa::MP_FAIL;
    // The same face answers both IDs, and no reference is counted.
    if (iid == vexa::IID_IMpHost || iid == vexa::IID_IMpUnknown)
    {
        *out = AsMpHost();
        return vexa::MP_OK;
    }
    if (iid == vexa::IID_IVexaHost)
    {
        *out = AsVexaHost();
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

int32_t ug_plugin3Base::emitPinValue(int32_t blockPosition, int32_t pinId, int32_t size, const void* data)
{
    UPlug* plug = FindPlugById(pinId);
    // Null data is allowed only with size 0.
    if (!plug || plug->direction != DIR_OUT || size < 0 || (size > 0 && !data))
        return vexa::MP_FAIL;
    // With block start 1000, offset 16 and position 5, the value is stamped 1021.
    plug->SendValue(audioMaster->BlockStartClock() + bufferOffset_ + blockPosition, size, data);
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::emitPinStreaming(int32_t blockPosition, int32_t pinId, int32_t isStreaming)
{
    UPlug* plug = FindPlugById(pinId);
    if (!plug || plug->direction != DIR_OUT)
        return vexa::MP_FAIL;
    // While the DSP part runs, the own clock is the start of the sub-block.
    plug->SendStreamState(clock + blockPosition,
                          isStreaming != 0 ? stream_state::kStreaming : stream_state::kSingleValue);
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::emitPinStreaming(int32_t blockPosition, int32_t pinId, bool isStreaming)
{
    // The flag is passed on as 0 or 1.
    return emitPinStreaming(blockPosition, pinId, int32_t{isStreaming});
}

int32_t ug_plugin3Base::requestSleep()
{
    SleepWhenIdle(0, 0);
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::postMessageToGui(int32_t id, int32_t size, const void* data)
{
    ITsShellDsp* shell = audioMaster ? audioMaster->Shell() : nullptr;
    IWriteableQue* queue = shell ? shell->GuiQueue() : nullptr;
    // Any missing link between the engine and the GUI queue fails the call.
    if (!queue || size < 0 || (size > 0 && !data))
        return vexa::MP_FAIL;
    // The message goes whole or not at all: a partial one would corrupt the stream.
    if (queue->FreeSpace() < kSdkMessageOverhead + size)
        return vexa::MP_FAIL;

    my_msg_que_output_stream stream(*queue, dsp_msg_target::handle, que_msg_id::sdk);
    // The first field counts the id and size ints too: a size of 100 writes 108.
    stream << static_cast<int32_t>(size + 2 * sizeof(int32_t)) << id << size;
    if (size > 0)
        stream.Write(data, size);
    // The message is sent only after it has been written completely.
    queue->Send();
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::queryBlockSize(int32_t* out)
{
    if (!audioMaster)
        return vexa::MP_FAIL;
    *out = audioMaster->BlockSize();
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::querySampleRate(float* out)
{
    if (!audioMaster)
        return vexa::MP_FAIL;
    *out = audioMaster->SampleRate();
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::queryHandle(int32_t* out)
{
    *out = dsp_msg_target::handle;
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::queryHostName(int32_t maxChars, char16_t* dest)
{
    return CopyText(kHostName, maxChars, dest);
}

int32_t ug_plugin3Base::queryHostVersion(int32_t* out)
{
    *out = kHostVersion;
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::queryShellText(int32_t maxChars, char16_t* dest)
{
    // Without a shell, the caller gets an empty, terminated string.
    std::u16string text;
    if (ITsShellDsp* shell = audioMaster ? audioMaster->Shell() : nullptr)
        shell->ShellText(text);
    return CopyText(text, maxChars, dest);
}

int32_t ug_plugin3Base::openPinIterator(void** out)
{
    // nothrow turns an allocation failure into MP_FAIL instead of an exception.
    auto* iterator = new (std::nothrow) MpPinIterator(this);
    if (!iterator)
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    return iterator->queryInterface(vexa::IID_IMpPinIterator, out);
}

int32_t ug_plugin3Base::queryPolyphonic(int32_t* out)
{
    *out = (flags & module_flags::kPolyphonic) != 0 ? 1 : 0;
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::openCloneIterator(void** out)
{
    // Starting from the original instance means any clone's iterator covers the whole chain.
    auto* iterator = new (std::nothrow) Sdk3CloneIterator(OriginalInstance());
    if (!iterator)
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    return iterator->queryInterface(vexa::IID_IMpCloneIterator, out);
}

int32_t ug_plugin3Base::obtainSharedMemory(const char16_t* name, void** address, float sampleRate,
                                           int32_t sizeBytes, int32_t* mustInitialise)
{
    // The out pointers are checked first, so that every later failure can leave them cleared.
    if (!address || !mustInitialise)
        return vexa::MP_FAIL;
    *mustInitialise = 0;
    *address = nullptr;
    if (!name || !audioMaster)
        return vexa::MP_FAIL;

    // sizeBytes 10 gives (10 + 3) / 4 = 3 entries; a negative size gives 0. The int64 keeps the +
    // 3 from overflowing near INT32_MAX.
    const auto entries = static_cast<int32_t>((static_cast<int64_t>(std::max(sizeBytes, 0)) + 3) / 4);
    LookupTable* table = nullptr;
    // Only a positive size may create the table; otherwise an existing one is only looked up.
    AttachSharedFloatTable(name, table, truncToInt32(sampleRate), entries, sizeBytes > 0, false);
    // A table made earlier with fewer entries would let the module write past its end.
    if (!table || table->EntryCount() < entries)
        return vexa::MP_FAIL;
    // The first caller fills the memory once it has it: the table is published as filled when the
    // DSP part has started (or is gone), so no other instance reads it half filled.
    if (table->ClaimFill())
    {
        // Published in Start after startProcessing, or in the destructor when the part never
        // starts.
        tablesToPublish_.push_back(table);
        *mustInitialise = 1;
    }
    *address = table->FloatData();
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::expandFilePath(const char16_t* name, int32_t maxChars, char16_t* out)
{
    ITsShellDsp* shell = audioMaster ? audioMaster->Shell() : nullptr;
    if (!name || !out || maxChars <= 0 || !shell)
        return vexa::MP_FAIL;
    const std::u16string given(name);
    // The name's own extension as the default: only the folder rule applies.
    const std::u16string extension = widenUtf8String(platform::lowerExtension(narrowUtf8Path(given)));
    std::u16string path;
    shell->ResolveFileName(path, given, extension);
    return CopyText(path, maxChars, out);
}

int32_t ug_plugin3Base::openDataFile(const char16_t* name, vexa::IProtectedFile** out)
{
    if (!out)
        return vexa::MP_FAIL;
    *out = nullptr;
    ITsShellDsp* shell = audioMaster ? audioMaster->Shell() : nullptr;
    if (!name || !shell)
        return vexa::MP_FAIL;
    std::u16string path;
    shell->ResolveFileName(path, name, u"");
    // On success, the file goes to the caller through out.
    ProtectedFile2* file = ProtectedFile2::openPath(narrowUtf8Path(path).c_str(), "rb");
    if (!file)
        return vexa::MP_FAIL;
    *out = file;
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::declareLatency(int32_t samples)
{
    if (!audioMaster)
        return vexa::MP_FAIL;
    // The latency is reported under this module's handle.
    audioMaster->ReportLatency(dsp_msg_target::handle, samples);
    return vexa::MP_OK;
}

int32_t ug_plugin3Base::blockSize()
{
    // Unlike the query* calls, these answer 0 rather than MP_FAIL when there is no engine.
    return audioMaster ? audioMaster->BlockSize() : 0;
}

float ug_plugin3Base::sampleRate()
{
    return audioMaster ? audioMaster->SampleRate() : 0.0f;
}

int32_t ug_plugin3Base::handle()
{
    return dsp_msg_target::handle;
}
