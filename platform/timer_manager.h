#pragma once
// GUI-thread timers. Everything that must happen periodically on the GUI thread (the controller's
// queue servicing, the grab emulation of parameters, meters and frame refreshes) derives from
// TimerClient and registers with the process-wide TimerManager, which runs one backend timer per
// distinct period, shared by every client of that period.
//
// Where ticks come from is a TimerBackend: the host's run loop when a host offers one, a manual
// pump in tests, and otherwise the plug-in's base backend (on Windows, a message-only window of the
// thread that initialised the controller), or, without one, a timer thread of our own. Whatever the backend,
// a tick runs under the manager's GUI lock, and code that the host calls on its own thread takes the same
// lock (LockGui), so a tick never runs at the same time as a host call into the plug-in. The lock is
// recursive: a tick may start and stop timers, and a host call may run a tick's work directly.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TimerManager;

class TimerClient
{
public:
    TimerClient() = default;
    TimerClient(const TimerClient&) = delete;
    TimerClient& operator=(const TimerClient&) = delete;
    // Leaves every group it is in, so no tick reaches a destroyed client. A derived class whose
    // ticks may come from another thread (the own timer thread) calls LeaveAllTimers first in its
    // own destructor: ticks must not reach a half-destroyed object.
    virtual ~TimerClient();

    // One tick. [GUI lock held] True to stay registered, false to be removed from the group.
    virtual bool OnTimer() = 0;

    // TimerManager::AddClient(this, periodMs) on the process-wide manager.
    void StartTimer(int32_t periodMs);
    // TimerManager::RemoveClient(this): the first group holding this client loses it.
    void StopTimer();
    // Leaves every group.
    void LeaveAllTimers();
};

// A source of periodic ticks. Each tick of timer `id` calls manager.TimerProc(id) on the thread
// the backend serves (for the host's run loop, the host's GUI thread). The manager calls these
// operations with its GUI lock held; a backend must not hold a lock of its own while it calls
// TimerProc.
class TimerBackend
{
public:
    virtual ~TimerBackend() = default;
    // Starts a periodic timer of `periodMs` (at least 1) under `id` (never 0).
    virtual void StartTimer(TimerManager& manager, uint64_t id, int32_t periodMs) = 0;
    // Stops timer `id`; unknown ids are ignored. A tick of it already under way may still arrive.
    virtual void KillTimer(uint64_t id) = 0;
    // True when its timers live in a host's run loop (which may already be going away while a
    // host closes a view from its exit handlers).
    virtual bool OnHostRunLoop() const { return false; }
};

class TimerManager
{
public:
    // The process-wide manager, built on first use (thread-safe) and kept past static destruction:
    // instances a host ends from its exit handlers still reach it (platform/process_wide.h).
    static TimerManager& Instance();

    // A manager whose ticks come from its own timer thread until a backend is offered.
    TimerManager();
    // Stops every backend timer and the own timer thread.
    ~TimerManager();
    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;

    // Adds `client` to the group of `periodMs` (a new group is appended when there is none); a
    // client already in that group is not added twice. A group that held no client starts its
    // backend timer. [any thread, takes the GUI lock]
    void AddClient(TimerClient* client, int32_t periodMs);
    // The first group holding `client` loses it; a group left empty loses its timer and is removed
    // (after its tick, when it is ticking). [any thread, takes the GUI lock]
    void RemoveClient(TimerClient* client);
    // Removes `client` from every group, as RemoveClient does for each. [any thread, GUI lock]
    void RemoveClientEverywhere(TimerClient* client);

    // A tick of backend timer `timerId`: ticks the group that runs it. A tick that arrives while
    // another tick runs (a client running a modal loop, say) is dropped, not repeated.
    // [timer thread, takes the GUI lock]
    void TimerProc(uint64_t timerId);

    // Makes `backend` the source of ticks; running timers move to it. The last backend offered and
    // not withdrawn is used; with none, the last base backend; with none either, the own timer
    // thread. [any thread, GUI lock]
    void OfferBackend(std::shared_ptr<TimerBackend> backend);
    // Offers `backend` as a base: it serves whenever no backend offered by OfferBackend is left,
    // in place of the own timer thread (so ticks keep to the GUI thread while no editor or run
    // loop is there). The last base offered and not withdrawn is the base. Withdrawn with
    // WithdrawBackend. [any thread, GUI lock]
    void OfferBaseBackend(std::shared_ptr<TimerBackend> backend);
    // Where running timers go when the backend they run on is withdrawn.
    enum class Handover
    {
        LastOffered,   // the last backend offered and not withdrawn; else the base
        NoHostRunLoop, // the last of those not on a host's run loop; else the base
    };
    // Withdraws an offered backend (unknown ones are ignored); when it was in use, running timers
    // move as `handover` says. They stay there until a backend is offered again. The manager drops
    // its reference before returning. [any thread, GUI lock]
    void WithdrawBackend(const TimerBackend* backend, Handover handover = Handover::LastOffered);

    // The GUI lock, held while a tick runs. Host calls into the plug-in take it so that they never
    // overlap a tick from the own timer thread. Recursive.
    std::unique_lock<std::recursive_mutex> LockGui() { return std::unique_lock(mutex_); }

    // Ends the own timer thread once no timer runs on it (a fresh one starts with the next timer):
    // the plug-in library is about to be unloaded, and the process-wide manager outlives static
    // destruction.
    // [host thread; GUI lock]
    void EndOwnThread();

    // The periods of the groups whose backend timer runs, in group order. [GUI lock]
    std::vector<int32_t> RunningPeriods();

private:
    struct Group
    {
        uint64_t timerId = 0; // 0: no backend timer runs
        int32_t periodMs = 0;
        std::vector<TimerClient*> clients;
        bool ticking = false;
        bool removeAfterTick = false; // emptied by RemoveClient during its tick
    };

    void TickGroup(Group& group);
    bool RemoveFromGroup(std::size_t groupIndex, TimerClient* client);
    void StartGroupTimer(Group& group);
    void KillGroupTimer(Group& group);
    void EraseGroup(const Group* group);
    TimerBackend& CurrentBackend();
    void SwitchBackend(TimerBackend& from);
    void Offer(std::shared_ptr<TimerBackend> backend, bool base);

    struct Offered
    {
        std::shared_ptr<TimerBackend> backend;
        bool base = false;
    };

    std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<Group>> groups_; // creation order; groups never move in memory
    bool busy_ = false;
    uint64_t nextTimerId_ = 1;
    std::unique_ptr<TimerBackend> ownThread_;
    std::vector<Offered> offered_;  // in the order offered
    TimerBackend* inUse_ = nullptr; // one of offered_, or null for the own thread
};
