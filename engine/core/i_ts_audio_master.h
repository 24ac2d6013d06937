#pragma once
// What a module asks of the engine that runs it. Every module holds one; the audio master of the
// whole patch implements it, and an oversampler implements it again for the modules inside it.
//
// Clocks are int64 sample counts of the implementing master. Called on the audio thread while the
// graph runs and on the rebuilding thread while it is built; no operation locks unless it says so.

#include <cstdint>
#include <string>

class EventProcessor;
class IModuleContainer;
class dsp_msg_target;
class ITsShellDsp;
class LookupTable;
class ug_base;
class ug_container;
struct TransportRecord;

// The handle under which the audio master receives queue messages, and which the engine's own
// messages to the controller carry.
constexpr int32_t kAudioMasterHandle = -4;

class ITsAudioMaster
{
public:
    // The sample rate at which the caller runs, in Hz.
    virtual float SampleRate() = 0;
    // The internal block size in samples: no slice is longer or crosses its boundaries.
    virtual int32_t BlockSize() = 0;
    // The clock at the start of the slice now running.
    virtual int64_t SampleClock() = 0;
    // The sample clock minus the start of the current internal block.
    virtual int32_t BlockPosition() = 0;
    // The end of the slice now running.
    virtual int64_t SubBlockEnd() = 0;
    // The clock at the start of the current internal block.
    virtual int64_t BlockStartClock() = 0;
    // The largest latency in samples that latency compensation may add.
    virtual int32_t LatencyLimit() = 0;
    // 1 when idle modules may sleep (the default), 0 when they must keep running.
    virtual int32_t SilenceOptimisation() = 0;
    // A patch's host control "Processor Silence Optimisation" chooses it while the patch is built.
    virtual void SetSilenceOptimisation(bool enabled) = 0;
    // True for the master of the whole patch; false for an oversampler's and for stand-ins. Only the
    // top container of the patch's own master services the controller-to-DSP queue.
    virtual bool IsPatchMaster() = 0;
    // Puts the object into the run list; it runs again from the slice the wake rule gives and its
    // events stamped before that are moved to it (EventProcessor::ResumeAt).
    virtual void WakeModule(EventProcessor* object) = 0;
    // The object is skipped by every later pass until it is woken.
    virtual void SleepModule(EventProcessor* object) = 0;
    // WakeModule when the object's sleeping flag is set, else nothing.
    virtual void WakeIfSleeping(EventProcessor* object) = 0;
    // The object is found under `handle` and stores it; a handle already taken keeps its first object.
    virtual void RegisterHandle(dsp_msg_target* object, int32_t handle) = 0;
    virtual void UnregisterHandle(int32_t handle) = 0;
    // Registers the object under the next free engine handle (-20, -21, ...).
    virtual void RegisterDynamicModule(dsp_msg_target* object) = 0;
    // The object registered under `handle`, or null.
    virtual dsp_msg_target* FindByHandle(int32_t handle) = 0;
    virtual ITsShellDsp* Shell() = 0;
    // A lookup table shared by name and key (the sample rate as an integer, or -1 for every rate):
    // per plug-in instance, or for the whole process when `processWide`. With `create` a missing
    // table of `entryCount` entries is made, zero-filled and not yet filled by a user; `out` is null
    // when no table is found or made. Locks the process-wide table list for the search.
    virtual void AttachSharedTable(const std::u16string& name, LookupTable*& out, int32_t key,
                                   int32_t entryCount, bool integerTable, bool create, bool processWide) = 0;
    // Services the controller-to-DSP queue now.
    virtual void ServiceGuiQueue() = 0;
    // The latest host transport; `wantedFields` holds the time-information flags the caller needs.
    virtual const TransportRecord* TransportInfo(int32_t wantedFields) = 0;
    // The module is told of every host transport update.
    virtual void AddTransportListener(ug_base* module) = 0;
    // `timestamp` of `source`'s clock in the clock of this master.
    virtual int64_t TranslateTimestamp(ug_container* source, int64_t timestamp) = 0;
    // -1.
    virtual int32_t ReservedQuery() = 0;
    // The engine is rebuilt, forced, before the next host block once the master has started.
    virtual void RequestReload() = 0;
    // Writes "fade" (handle -4, no payload) to the DSP-to-controller queue.
    virtual void SendFadeDone() = 0;
    // A module's changed latency is noted; it may cause a rebuild.
    virtual void ReportLatency(int32_t moduleHandle, int32_t samples) = 0;
    // Latency compensation: a delay module of `delay` samples for an input of `datatype`, inserted
    // into `container`; null when none can be made. [building thread]
    virtual ug_base* InsertLatencyAdjuster(IModuleContainer& container, int32_t datatype, int32_t delay) = 0;

    // Counts the events queued on the master's modules that became the earliest of their module's
    // list (EventProcessor::QueueEvent): only such an event brings a module's next event nearer, so
    // while the count stands, a module's next event is no earlier than it was. [audio thread, or
    // the building thread before the first block]
    void NoteEarlierEvent() { ++earlierEvents_; }
    uint64_t EarlierEvents() const { return earlierEvents_; }

    virtual ~ITsAudioMaster() = default;

private:
    uint64_t earlierEvents_ = 0;
};
