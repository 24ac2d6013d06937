/*
 * Connects one engine to its SynthRuntime. Before GoLive, the engine's DSP-to-controller messages
 * collect in held_. GoLive discards the old engine's bytes, moves the held messages into the
 * runtime's ring and wakes the sender. After that, GuiQueue returns the ring itself, and both
 * queues are serviced only while the port is live. File, reload and transport requests are
 * forwarded to the runtime, and persistent values go to the port's own store.
 */
#include "engine/shell/shell_port.h"

#include "engine/master/ts_audio_master.h"
#include "engine/queue/inter_thread_que_user.h"
#include "engine/shell/i_shell_services.h"
#include "engine/shell/synth_runtime.h"

// held_ is bounded to kQueueBytes - 1 bytes.
ShellPort::ShellPort(SynthRuntime& runtime) : runtime_(runtime), held_(SynthRuntime::kQueueBytes - 1) {}

void ShellPort::HeldMessages::Write(int32_t size, const void* bytes)
{
    // An oversized write is dropped whole, as in the ring.
    if (size <= 0 || size > FreeSpace())
        return;
    const auto* first = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), first, first + size);
}

void ShellPort::HeldMessages::MoveInto(IWriteableQue& queue)
{
    // A queue with too little room gets none of them: a part would corrupt the stream.
    if (sent_ > 0 && static_cast<int32_t>(sent_) <= queue.FreeSpace())
    {
        // Only the first sent_ bytes move, in one write.
        queue.Write(static_cast<int32_t>(sent_), bytes_.data());
        queue.Send();
    }
    // Keeps the buffer: this runs on the audio thread, and the port frees it with its master.
    bytes_.resize(0);
    // Both the held bytes and the count are reset, even when nothing moved.
    sent_ = 0;
}

void ShellPort::GoLive()
{
    if (live_)
        return;
    // The old engine's waiting messages name its modules; the reader drops them itself.
    runtime_.dspToGui_.DiscardWritten();
    // This runs after the discard, whose target was taken before these bytes were counted, so the
    // reader keeps them.
    held_.MoveInto(runtime_.dspToGui_);
    live_ = true;
    // The sender is woken only when bytes are waiting.
    if (runtime_.services_ && runtime_.dspToGui_.HoldsUnreadBytes())
        runtime_.services_->WakeMessageSender();
}

IWriteableQue* ShellPort::GuiQueue()
{
    if (live_)
        return &runtime_.dspToGui_;
    // Before GoLive, messages collect in held_.
    return &held_;
}

void ShellPort::ServiceGuiToDspQueue()
{
    // The controller-to-DSP queue is serviced only once the port is live and has a master.
    if (live_ && master_)
        interThreadQueUser::ServiceQueue(runtime_.guiToDsp_, *master_);
}

void ShellPort::ServiceDspToGui(int32_t sampleFrames, int32_t interval)
{
    if (!live_)
        return;
    // While live, writers go straight into the ring.
    pendingWriters_.Service(runtime_.dspToGui_, sampleFrames, interval);
    if (runtime_.services_ && runtime_.dspToGui_.HoldsUnreadBytes())
        runtime_.services_->WakeMessageSender();
}

void ShellPort::EnableTransportUpdates()
{
    // Only sets the runtime's flag.
    runtime_.transportWanted_.store(true, std::memory_order_release);
}

void ShellPort::ResolveFileName(std::u16string& out, const std::u16string& name,
                                const std::u16string& defaultExtension)
{
    runtime_.ResolveFileName(out, name, defaultExtension);
}

void ShellPort::PluginFolder(std::u16string& out)
{
    runtime_.PluginFolder(out);
}

void ShellPort::RequestReload()
{
    // Only sets the runtime's flag.
    runtime_.reloadRequested_.store(true, std::memory_order_release);
}

void ShellPort::GetPersistentValue(ByteView& out, int32_t containerHandle, int32_t hostControl,
                                   ByteView defaultValue)
{
    // The value lives in this port's store.
    out = persistentValues_.Get(containerHandle, hostControl, defaultValue);
}

bool ShellPort::SetPersistentValue(int32_t containerHandle, int32_t hostControl, ByteView value)
{
    return persistentValues_.Set(containerHandle, hostControl, value);
}

const void* ShellPort::InstanceKey() const
{
    // Every port of one runtime gives the same key.
    return &runtime_;
}
