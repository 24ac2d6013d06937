#pragma once
// One audio master's side of the runtime shell. Every master the shell builds gets a port of its own
// that keeps what belongs to that engine: the writers waiting for the controller queue, the
// persistent values and reported latencies it was built with and changes, and, until the master
// takes over, the messages it writes for the controller. So a new master is built on another thread
// while the one before keeps running on the audio thread, and neither touches the other's state.
// When the new master takes over, its port goes live: what the old master left in the controller
// queue is dropped, the held messages follow, and from then on the port writes the queue directly.
//
// [the thread that holds the master: the building thread until it takes over, then the audio thread
// (or a host thread while processing is stopped)]

#include "engine/core/i_ts_shell_dsp.h"
#include "engine/queue/i_inter_thread_que.h"
#include "engine/shell/pending_writer_list.h"
#include "engine/shell/persistent_value_store.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class SynthRuntime;
class TsAudioMaster;

class ShellPort final : public ITsShellDsp
{
public:
    explicit ShellPort(SynthRuntime& runtime);
    ShellPort(const ShellPort&) = delete;
    ShellPort& operator=(const ShellPort&) = delete;

    void SetMaster(TsAudioMaster* master) { master_ = master; }
    // The master takes over: the old engine's unread messages are dropped and the held ones sent.
    // [audio thread, no allocation; or a host thread while processing is stopped]
    void GoLive();
    bool IsLive() const { return live_; }

    PersistentValueStore& PersistentValues() { return persistentValues_; }
    const PendingWriterList& PendingWriters() const { return pendingWriters_; }

    // ITsShellDsp.
    IWriteableQue* GuiQueue() override;
    void ServiceGuiToDspQueue() override;
    void ServiceDspToGui(int32_t sampleFrames, int32_t interval) override;
    void QueueClientForSend(QueClient* client) override { pendingWriters_.Add(client); }
    void EnableTransportUpdates() override;
    void ResolveFileName(std::u16string& out, const std::u16string& name,
                         const std::u16string& defaultExtension) override;
    void PluginFolder(std::u16string& out) override;
    void ShellText(std::u16string& out) override {}
    void RequestReload() override;
    // The view stays valid while the port (its master) lives.
    void GetPersistentValue(ByteView& out, int32_t containerHandle, int32_t hostControl,
                            ByteView defaultValue) override;
    bool SetPersistentValue(int32_t containerHandle, int32_t hostControl, ByteView value) override;
    void Reserved11() override {}
    int32_t Reserved12() override { return 0; }
    std::unordered_map<int32_t, int32_t>& LatencyTable() override { return latencies_; }
    void Reserved14() override {}
    // The runtime shell: per-instance shared tables outlive the masters.
    const void* InstanceKey() const override;

private:
    // The messages a master writes before it takes over, kept whole in order.
    class HeldMessages final : public IWriteableQue
    {
    public:
        explicit HeldMessages(int32_t limit) : limit_(limit) {}
        int32_t FreeSpace() override { return limit_ - static_cast<int32_t>(bytes_.size()); }
        void Write(int32_t size, const void* bytes) override;
        void Send() override { sent_ = bytes_.size(); }
        // Everything sent, then forgets it.
        void MoveInto(IWriteableQue& queue);

    private:
        int32_t limit_;
        std::vector<uint8_t> bytes_;
        size_t sent_ = 0;
    };

    SynthRuntime& runtime_;
    TsAudioMaster* master_ = nullptr;
    bool live_ = false;
    PendingWriterList pendingWriters_;
    PersistentValueStore persistentValues_;
    std::unordered_map<int32_t, int32_t> latencies_;
    HeldMessages held_;
};
