/*
 * TimerClient's calls forward to the single process-wide manager, which keeps one Group per period
 * and gives each non-empty group one backend timer under a fresh id. A backend tick enters
 * TimerProc, which finds the group by that id and calls each client's OnTimer under the recursive
 * mutex. Offering or withdrawing a backend picks the one in use and moves every running timer to
 * it under the same id, so the groups themselves never change.
 */
#include "platform/timer_manager.h"

#include <algorithm>
#include <utility>

#include "platform/process_wide.h"
#include "platform/timer_thread_backend.h"

TimerClient::~TimerClient()
{
    LeaveAllTimers();
}

void TimerClient::StartTimer(int32_t periodMs)
{
    TimerManager::Instance().AddClient(this, periodMs);
}

void TimerClient::StopTimer()
{
    TimerManager::Instance().RemoveClient(this);
}

void TimerClient::LeaveAllTimers()
{
    TimerManager::Instance().RemoveClientEverywhere(this);
}

TimerManager& TimerManager::Instance()
{
    static TimerManager& manager = platform::keepProcessWide(new TimerManager);
    return manager;
}

TimerManager::TimerManager() : ownThread_(std::make_unique<TimerThreadBackend>()) {}

TimerManager::~TimerManager()
{
    std::unique_lock lock(mutex_);
    for (auto& group : groups_)
        KillGroupTimer(*group);
    offered_.clear();
    inUse_ = nullptr;
    // The lock is let go first so that the thread can take it and finish; joining while still
    // holding it would never return.
    lock.unlock();
    ownThread_.reset(); // joins the thread, which may be waiting for the lock
}

void TimerManager::AddClient(TimerClient* client, int32_t periodMs)
{
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g->periodMs == periodMs; });
    if (it == groups_.end())
    {
        auto group = std::make_unique<Group>();
        group->periodMs = periodMs;
        groups_.push_back(std::move(group));
        // push_back may have invalidated `it`, so it is set again to the appended group.
        it = groups_.end() - 1;
    }
    Group& group = **it;
    if (std::find(group.clients.begin(), group.clients.end(), client) != group.clients.end())
        return;
    // Refilling a group that RemoveClient emptied during its tick cancels the erase that TickGroup
    // would otherwise do after the tick.
    group.removeAfterTick = false;
    const bool wasEmpty = group.clients.empty();
    group.clients.push_back(client);
    if (wasEmpty)
    {
        // KillGroupTimer does nothing when timerId is already 0, and calling it first keeps a
        // group from ever holding two backend timers.
        KillGroupTimer(group);
        StartGroupTimer(group);
    }
}

void TimerManager::RemoveClient(TimerClient* client)
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < groups_.size(); ++i)
    {
        if (RemoveFromGroup(i, client))
            return;
    }
}

void TimerManager::RemoveClientEverywhere(TimerClient* client)
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < groups_.size();)
    {
        const Group* before = groups_[i].get();
        // When the group empties it may be erased, and the next group then moves into slot i, so i
        // only advances when the same group is still there. For example, with groups A, B, C and
        // the client only in A, A is erased and B is examined next at index 0.
        RemoveFromGroup(i, client);
        if (i < groups_.size() && groups_[i].get() == before)
            ++i; // else the group was erased
    }
}

bool TimerManager::RemoveFromGroup(std::size_t groupIndex, TimerClient* client)
{
    Group& group = *groups_[groupIndex];
    const auto it = std::find(group.clients.begin(), group.clients.end(), client);
    if (it == group.clients.end())
        return false;
    group.clients.erase(it);
    if (group.clients.empty())
    {
        KillGroupTimer(group);
        if (group.ticking)
        {
            // The group cannot be erased here because TickGroup still holds a reference to it.
            group.removeAfterTick = true; // TickGroup still walks it
        }
        else
        {
            groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(groupIndex));
        }
    }
    return true;
}

void TimerManager::TimerProc(uint64_t timerId)
{
    std::lock_guard lock(mutex_);
    // Because the mutex is recursive, a client's modal loop on the same thread could re-enter
    // here, and busy_ drops such a tick. Id 0 is never issued, since nextTimerId_ starts at 1.
    if (busy_ || timerId == 0)
        return;
    const auto it =
        std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g->timerId == timerId; });
    if (it == groups_.end())
        return; // a tick that was under way when its timer was killed
    busy_ = true;
    struct ClearBusy
    {
        bool& busy;
        ~ClearBusy() { busy = false; }
    } clearBusy{busy_};
    TickGroup(**it);
}

void TimerManager::TickGroup(Group& group)
{
    group.ticking = true;
    // A copy is walked because OnTimer may add or remove clients of this group and invalidate
    // iterators into group.clients.
    const std::vector<TimerClient*> clients = group.clients;
    for (TimerClient* client : clients)
    {
        if (std::find(group.clients.begin(), group.clients.end(), client) == group.clients.end())
        {
            continue; // removed by an earlier client of this tick
        }
        if (!client->OnTimer())
        {
            // The client is searched for again because OnTimer may have changed the vector.
            const auto it = std::find(group.clients.begin(), group.clients.end(), client);
            if (it != group.clients.end())
                group.clients.erase(it);
        }
    }
    group.ticking = false;
    if (group.clients.empty())
    {
        KillGroupTimer(group); // the group stays, without a timer, unless RemoveClient emptied it
        if (group.removeAfterTick)
            EraseGroup(&group);
    }
}

void TimerManager::EraseGroup(const Group* group)
{
    const auto it =
        std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.get() == group; });
    if (it != groups_.end())
        groups_.erase(it);
}

void TimerManager::StartGroupTimer(Group& group)
{
    // Ids are never reused, so a late tick of a killed timer matches no group in TimerProc.
    group.timerId = nextTimerId_++;
    // A period of 0 or below becomes 1 ms, as the backend's contract requires.
    CurrentBackend().StartTimer(*this, group.timerId, std::max<int32_t>(1, group.periodMs));
}

void TimerManager::KillGroupTimer(Group& group)
{
    if (group.timerId == 0)
        return;
    CurrentBackend().KillTimer(group.timerId);
    group.timerId = 0;
}

TimerBackend& TimerManager::CurrentBackend()
{
    return inUse_ != nullptr ? *inUse_ : *ownThread_;
}

void TimerManager::SwitchBackend(TimerBackend& from)
{
    // CurrentBackend has already changed by the time this is called, so `from` is the backend the
    // timers still run on.
    TimerBackend& to = CurrentBackend();
    if (&to == &from)
        return;
    for (auto& group : groups_)
    {
        if (group->timerId == 0)
            continue;
        from.KillTimer(group->timerId);
        to.StartTimer(*this, group->timerId, std::max<int32_t>(1, group->periodMs));
    }
}

void TimerManager::OfferBackend(std::shared_ptr<TimerBackend> backend)
{
    Offer(std::move(backend), false);
}

void TimerManager::OfferBaseBackend(std::shared_ptr<TimerBackend> backend)
{
    Offer(std::move(backend), true);
}

void TimerManager::Offer(std::shared_ptr<TimerBackend> backend, bool base)
{
    if (!backend)
        return;
    std::lock_guard lock(mutex_);
    TimerBackend& from = CurrentBackend();
    const bool overOffered =
        std::any_of(offered_.begin(), offered_.end(), [](const Offered& o) { return !o.base; });
    // A base takes over only while no non-base backend is offered. For example, with a non-base X
    // in use, OfferBaseBackend(B) leaves X in use and only records B.
    if (!base || !overOffered)
        inUse_ = backend.get();
    offered_.push_back({std::move(backend), base});
    SwitchBackend(from);
}

void TimerManager::WithdrawBackend(const TimerBackend* backend, Handover handover)
{
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(offered_.begin(), offered_.end(),
                                 [&](const Offered& o) { return o.backend.get() == backend; });
    if (it == offered_.end())
        return;
    const std::shared_ptr<TimerBackend> withdrawn = it->backend; // kept alive while timers leave it
    offered_.erase(it);
    // Timers run only on the backend in use, so withdrawing any other backend moves nothing.
    if (withdrawn.get() != inUse_)
        return;
    inUse_ = nullptr;
    // Offered backends first, the latest first; then the bases, the latest first.
    for (const bool base : {false, true})
    {
        for (auto next = offered_.rbegin(); next != offered_.rend() && inUse_ == nullptr; ++next)
        {
            // Each list is walked from its latest entry. NoHostRunLoop skips run-loop backends,
            // and when nothing matches inUse_ stays null, so the own thread takes over.
            if (next->base == base && (handover == Handover::LastOffered || !next->backend->OnHostRunLoop()))
                inUse_ = next->backend.get();
        }
    }
    SwitchBackend(*withdrawn);
}

void TimerManager::EndOwnThread()
{
    std::unique_lock lock(mutex_);
    const bool ownInUse = inUse_ == nullptr;
    const bool running =
        std::any_of(groups_.begin(), groups_.end(), [](const auto& g) { return g->timerId != 0; });
    // Timers running on the own thread keep it alive. Otherwise it is swapped for an idle backend,
    // and the old one is joined outside the lock, as in the destructor.
    if (ownInUse && running)
        return;
    std::unique_ptr<TimerBackend> ended = std::exchange(ownThread_, std::make_unique<TimerThreadBackend>());
    lock.unlock();
    ended.reset(); // joins the thread, which may be waiting for the lock
}

std::vector<int32_t> TimerManager::RunningPeriods()
{
    std::lock_guard lock(mutex_);
    std::vector<int32_t> periods;
    for (const auto& group : groups_)
    {
        // Groups that TickGroup left empty keep their place with timerId 0 and are skipped here.
        if (group->timerId != 0)
            periods.push_back(group->periodMs);
    }
    return periods;
}
