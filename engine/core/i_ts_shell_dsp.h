#pragma once
// What the engine asks of the runtime shell that hosts it. What the shell keeps for an engine
// (persistent values, latencies) is handed on to the engine that replaces it, so it survives a
// rebuild. Called on the audio thread while the graph runs and on the rebuilding thread while it is
// built (the engine before it may be running meanwhile: each engine has a side of the shell of its
// own).

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>

class IWriteableQue;
class QueClient;

// A view of raw value bytes; the bytes belong to whoever handed out the view.
using ByteView = std::span<const uint8_t>;

class ITsShellDsp
{
public:
    // The DSP-to-controller queue, written only on the thread that holds the engine (an engine being
    // built gets a queue whose messages follow once it takes over).
    virtual IWriteableQue* GuiQueue() = 0;
    // Every message waiting in the controller-to-DSP queue is delivered now, by handle.
    virtual void ServiceGuiToDspQueue() = 0;
    // After a host block of `sampleFrames`: waiting QueClient writers get their turn; `interval` is
    // the service interval in samples.
    virtual void ServiceDspToGui(int32_t sampleFrames, int32_t interval) = 0;
    // The client is written in a coming turn, once however often it is queued before its turn.
    virtual void QueueClientForSend(QueClient* client) = 0;
    // Host transport is passed to the audio master on every block from now on.
    virtual void EnableTransportUpdates() = 0;
    // The full path of a file of the plug-in: `defaultExtension` added when the name has none, the
    // plug-in folder in front when the name is not absolute.
    virtual void ResolveFileName(std::u16string& out, const std::u16string& name,
                                 const std::u16string& defaultExtension) = 0;
    // The plug-in's folder, ending in a separator.
    virtual void PluginFolder(std::u16string& out) = 0;
    // Leaves `out` empty.
    virtual void ShellText(std::u16string& out) = 0;
    // A forced rebuild at the start of the next process call.
    virtual void RequestReload() = 0;
    // The value kept under (container handle, host control) across rebuilds; when none is kept, the
    // default, which is then kept. The view stays valid while the engine lives.
    virtual void GetPersistentValue(ByteView& out, int32_t containerHandle, int32_t hostControl,
                                    ByteView defaultValue) = 0;
    // Keeps the value under the key; true when it differs from what was kept.
    virtual bool SetPersistentValue(int32_t containerHandle, int32_t hostControl, ByteView value) = 0;
    virtual void Reserved11() = 0;
    // 0.
    virtual int32_t Reserved12() = 0;
    // The latencies that modules have reported (module handle -> samples), kept across rebuilds.
    virtual std::unordered_map<int32_t, int32_t>& LatencyTable() = 0;
    virtual void Reserved14() = 0;
    // What the plug-in instance's own shared tables are kept under: the same for every engine the
    // instance builds.
    virtual const void* InstanceKey() const { return this; }

    virtual ~ITsShellDsp() = default;
};

// The int32 `shell` keeps for (container, host control): the first 4 bytes of its persistent value,
// or `fallback` when it keeps none (or there is no shell). [building thread]
inline int32_t PersistentInt(ITsShellDsp* shell, int32_t containerHandle, int32_t hostControl,
                             int32_t fallback)
{
    if (!shell)
        return fallback;
    ByteView kept;
    shell->GetPersistentValue(kept, containerHandle, hostControl,
                              ByteView(reinterpret_cast<const uint8_t*>(&fallback), sizeof fallback));
    int32_t value = fallback;
    if (kept.size() >= sizeof value)
        std::memcpy(&value, kept.data(), sizeof value);
    return value;
}
