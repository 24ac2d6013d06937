#pragma once
// A small audio master for unit tests: settable clocks and rates, the engine's run list and wake
// rule, a handle map, and a driver that runs one slice over the awake objects. Calls that the real
// master passes on elsewhere (reload, fade, latency, transport listeners) are recorded.

#include "engine/core/audio_master_base.h"
#include "engine/events/handle_table.h"
#include "engine/events/transport_record.h"

#include <utility>
#include <vector>

class FakeAudioMaster : public AudioMasterBase
{
public:
    explicit FakeAudioMaster(ITsShellDsp* shell = nullptr) : shell_(shell) {}
    // Without a shell the master owns its per-instance shared tables: they go with it, so a later
    // master at the same address starts without them.
    ~FakeAudioMaster() override;

    float SampleRate() override { return sampleRate; }
    int32_t BlockSize() override { return blockSize; }
    int32_t LatencyLimit() override { return latencyLimit; }
    int32_t SilenceOptimisation() override { return silenceOptimisation; }
    void SetSilenceOptimisation(bool enabled) override { silenceOptimisation = enabled ? 1 : 0; }
    bool IsPatchMaster() override { return false; }
    // Counts the call, then wakes the way the engine does.
    void WakeModule(EventProcessor* object) override;
    void RegisterHandle(dsp_msg_target* object, int32_t handle) override
    {
        handles_.Register(object, handle);
    }
    void UnregisterHandle(int32_t handle) override { handles_.Unregister(handle); }
    void RegisterDynamicModule(dsp_msg_target* object) override { handles_.RegisterDynamic(object); }
    dsp_msg_target* FindByHandle(int32_t handle) override { return handles_.Find(handle); }
    ITsShellDsp* Shell() override { return shell_; }
    // A shell given after construction; before any shared table is attached.
    void SetShell(ITsShellDsp* shell) { shell_ = shell; }
    void AttachSharedTable(const std::u16string& name, LookupTable*& out, int32_t key, int32_t entryCount,
                           bool integerTable, bool create, bool processWide) override;
    void ServiceGuiQueue() override { ++guiQueueServices; }
    const TransportRecord* TransportInfo(int32_t wantedFields) override { return &transport; }
    void AddTransportListener(ug_base* module) override { transportListeners.push_back(module); }
    int64_t TranslateTimestamp(ug_container* source, int64_t timestamp) override { return timestamp; }
    int32_t ReservedQuery() override { return -1; }
    void RequestReload() override { ++reloadRequests; }
    void SendFadeDone() override { ++fadesDone; }
    void ReportLatency(int32_t moduleHandle, int32_t samples) override
    {
        latencyReports.emplace_back(moduleHandle, samples);
    }
    // Makes no adjusters: latency compensation is the real master's.
    ug_base* InsertLatencyAdjuster(IModuleContainer& container, int32_t datatype, int32_t delay) override
    {
        return nullptr;
    }

    // Runs one slice of `sampleCount` samples (not crossing an internal block boundary) with the
    // engine's pass over the run list; then advances the clocks.
    void RunSlice(int32_t sampleCount);

    float sampleRate = 48000.0f;
    int32_t blockSize = 96;
    // The clocks the modules read, settable by tests.
    int64_t& sampleClock = sampleClock_;
    int64_t& blockStartClock = blockStartClock_;
    int64_t& subBlockEnd = subBlockEnd_;
    int32_t latencyLimit = 0;
    int32_t silenceOptimisation = 1;
    TransportRecord transport;

    int wakeCalls = 0;
    int guiQueueServices = 0;
    int reloadRequests = 0;
    int fadesDone = 0;
    std::vector<std::pair<int32_t, int32_t>> latencyReports;
    std::vector<ug_base*> transportListeners;

private:
    ITsShellDsp* shell_;
    HandleTable handles_{-20};
};
