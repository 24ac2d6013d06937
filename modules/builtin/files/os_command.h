#pragma once
// "OS Command" (`ug_system_command`): starts a process each time "Trigger in" rises through the
// logic threshold: it goes high above 1/3 (3.33 V), starting the command at that very sample, and
// low again below 1/6 (1.67 V), with nothing started in between.
//
// Outside input must not choose the process, so:
//   - the command is the "Command" text written in the patch document itself (the pin's own value,
//     fed by its container's default setter); a "Command" fed by any other module (a parameter, a
//     preset, host state, the panel) is refused, and later values of the pin are ignored;
//   - the text is split into an argument vector (parseCommandLine) and started without a shell,
//     from an absolute program path only;
//   - the audio thread only posts the trigger's sample to the worker thread, which starts the
//     process (ICommandSpawner), at most one start per kMinimumInterval and kMaximumRunning children
//     at a time, closes inherited descriptors and reaps ended children; children still running
//     when the module goes are reaped by the spawner's process-wide reaper once they end.
// Refusals and failures are shown through the module's message box, each kind once per module; an
// empty command starts nothing and shows nothing.
// [audio thread, except DescribePins, SetSpawner and Start on the building thread]

#include "engine/core/ug_base.h"
#include "modules/builtin/common/worker_task.h"
#include "modules/builtin/files/i_command_spawner.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ug_system_command : public ug_base
{
public:
    static constexpr std::chrono::milliseconds kMinimumInterval{250};
    static constexpr int32_t kMaximumRunning = 4;

    ug_system_command();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // The spawner the worker uses; the system's unless given before Start.
    void SetSpawner(std::shared_ptr<ICommandSpawner> spawner) { spawner_ = std::move(spawner); }
    // The shortest time between two starts; kMinimumInterval unless set before Start.
    void SetMinimumInterval(std::chrono::milliseconds interval) { minimumInterval_ = interval; }

private:
    enum Failure : uint32_t
    {
        kTooFast = 1,
        kSpawnFailed = 2,
    };

    void ProcessRange(int32_t start, int32_t count);
    // The trigger test of one sample at `time`.
    void TestTrigger(float sample, int64_t time);
    void RequestStart(int64_t time);
    // Shows what the worker reported. [audio thread]
    void ReportFailures();
    void ShowOnce(uint32_t kind, std::u16string_view text);

public:
    // The texts of its own refusals.
    static constexpr std::u16string_view kNotFromDocument =
        u"The command was refused: only a command written in the patch itself is run";
    static constexpr std::u16string_view kTooFastText = u"Commands came too fast: some triggers were skipped";

private:
    // Reaps, then starts what was requested. [worker thread]
    std::chrono::milliseconds StartOnWorker();

    float* trigger_ = nullptr;
    std::u16string command_; // the pin's value: never run
    bool high_ = false;
    int8_t triggerState_ = 0;

    // Set at Start from the document's text. [building thread, then read-only]
    std::vector<std::string> arguments_;
    std::u16string refusal_; // why the command is refused, or empty
    std::shared_ptr<ICommandSpawner> spawner_;
    std::chrono::milliseconds minimumInterval_ = kMinimumInterval;

    // Trigger times from the audio thread to the worker: a single-producer single-consumer ring.
    static constexpr uint32_t kRingSize = 16;
    std::array<int64_t, kRingSize> ring_{};
    std::atomic<uint32_t> ringWrite_{0};
    std::atomic<uint32_t> ringRead_{0};
    uint32_t shown_ = 0; // kinds already shown, refusals as bit 31 [audio thread]

    // The worker's report: failure kinds, and the text of a failed start (written by the worker
    // only while spawnErrorReady_ is clear).
    std::atomic<uint32_t> failures_{0};
    std::u16string spawnError_;
    std::atomic<bool> spawnErrorReady_{false};
    std::chrono::steady_clock::time_point lastStart_{}; // [worker thread]
    bool everStarted_ = false;                          // [worker thread]
    WorkerTask starter_; // last: destroyed first, waiting for a start under way
};
