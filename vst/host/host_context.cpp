/*
 * Implements the host context's run loop. Plug-ins register timers and descriptor handlers, and
 * each registration holds one reference, which is released on unregistering or on destruction.
 * waitPoll sleeps until the soonest timer's latest moment, a readable descriptor or the caller's
 * deadline. runReady then calls the readable handlers and the due timers. pump polls without
 * waiting, and runUntil repeats waitAndPump until a predicate holds or the time runs out.
 * Callbacks run from copied lists, so they may register or unregister while they run.
 */
#include "vst/host/host_context.h"

#include <algorithm>

namespace host
{
using namespace vst3;

HostContext::HostContext(bool offerRunLoop) : HostApplication(u"ts_host"), offersRunLoop_(offerRunLoop) {}

HostContext::~HostContext()
{
    for (Timer& t : timers_)
    {
        t.handler->release();
    }
    for (FdHandler& h : handlers_)
    {
        h.handler->release();
    }
}

tresult HostContext::queryInterface(const TUID iid, void** obj)
{
    // Without a run loop the IRunLoop query fails, so the plug-in keeps its own time.
    if (offersRunLoop_ ? findInterface<IHostApplication, IRunLoop>(this, iid, obj)
                       : findInterface<IHostApplication>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult HostContext::registerEventHandler(IEventHandler* handler, FileDescriptor fd)
{
#if defined(_WIN32)
    (void)handler;
    (void)fd;
    return kNotImplemented;
#else
    if (!handler || fd < 0)
    {
        return kInvalidArgument;
    }
    // A handler that is already registered is refused, so the list never holds two references to
    // one handler.
    if (std::any_of(handlers_.begin(), handlers_.end(),
                    [&](const FdHandler& h) { return h.handler == handler; }))
    {
        return kInvalidArgument;
    }
    handler->addRef();
    handlers_.push_back({handler, fd});
    return kResultOk;
#endif
}

tresult HostContext::unregisterEventHandler(IEventHandler* handler)
{
    const auto it = std::find_if(handlers_.begin(), handlers_.end(),
                                 [&](const FdHandler& h) { return h.handler == handler; });
    if (it == handlers_.end())
    {
        return kInvalidArgument;
    }
    IEventHandler* old = it->handler;
    handlers_.erase(it);
    old->release();
    return kResultOk;
}

tresult HostContext::registerTimer(ITimerHandler* handler, TimerInterval milliseconds)
{
    // A zero interval is refused: the timer would be due again on every pump.
    if (!handler || milliseconds == 0)
    {
        return kInvalidArgument;
    }
    if (std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; }))
    {
        return kInvalidArgument;
    }
    handler->addRef();
    // The interval is capped at one day (86,400,000 ms) before it is cast to the signed
    // millisecond count.
    const std::chrono::milliseconds interval(static_cast<std::chrono::milliseconds::rep>(
        std::min<TimerInterval>(milliseconds, 24ull * 3600 * 1000)));
    // The first run is due one interval from now, with a leeway of a quarter of it: a 100 ms timer
    // may first run anywhere from 75 ms to 125 ms after registering.
    timers_.push_back({handler, interval, Clock::now() + interval, Clock::duration(interval) / 4});
    return kResultOk;
}

tresult HostContext::unregisterTimer(ITimerHandler* handler)
{
    const auto it =
        std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == timers_.end())
    {
        return kInvalidArgument;
    }
    ITimerHandler* old = it->handler;
    timers_.erase(it);
    old->release();
    return kResultOk;
}

void HostContext::waitForWork(Clock::time_point until)
{
    waitPoll(until);
}

bool HostContext::waitPoll(Clock::time_point until)
{
    // The wait ends no later than the latest moment any timer may run.
    for (const Timer& t : timers_)
    {
        until = std::min(until, t.latest());
    }
    const Clock::time_point now = Clock::now();
    // Rounded up: waking before a timer must run would only spin until it must.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(std::max(until - now, Clock::duration::zero()));
    // A deadline already past gives 0, which is a poll that does not wait. The cap of one hour
    // keeps the count within an int.
    const int timeoutMs =
        static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60 * 60 * 1000));
    return pollHandlers(timeoutMs);
}

void HostContext::waitAndPump(Clock::time_point until)
{
    runReady(waitPoll(until));
}

void HostContext::pump()
{
    // Every descriptor's state from one poll.
    runReady(pollNow());
}

void HostContext::runReady(bool readable)
{
    const Clock::time_point start = Clock::now();
    const bool timerDue =
        std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.earliest() <= start; });
    // With nothing readable and no timer within its leeway, the function returns before any list
    // is built, so a quiet pump allocates nothing.
    if (!timerDue && !readable)
    {
        return;
    }
    // The handlers to tell are copied, each holding its own reference: callbacks may change the list.
    std::vector<IEventHandler*> ready;
    if (readable)
    {
        takeReadyHandlers(ready);
    }
    for (IEventHandler* handler : ready)
    {
        const auto registered = std::find_if(handlers_.begin(), handlers_.end(),
                                             [&](const FdHandler& h) { return h.handler == handler; });
        if (registered != handlers_.end())
        {
            ++eventDispatches_;
            // Only a handler that is still registered is called. A callback earlier in this round
            // may have removed it.
            handler->onFDIsSet(registered->fd);
        }
        // The reference taken by takeReadyHandlers is dropped in every case.
        handler->release();
    }

    const Clock::time_point now = Clock::now();
    std::vector<ITimerHandler*> due;
    for (Timer& t : timers_)
    {
        if (t.earliest() <= now)
        {
            // Advancing by the interval keeps the timer on its grid: due at 100 with an interval
            // of 100, and run at 80, it is next due at 200. After a stall, for example run at 400,
            // the new due time of 200 would still be within reach. The grid then restarts at now
            // plus the interval (500), so the timer runs once instead of catching up.
            t.due += t.interval;
            if (t.earliest() <= now)
            {
                t.due = now + t.interval; // after a stall: no burst of ticks to catch up
            }
            // Due handlers are collected first and run after the scan, each holding a reference,
            // because onTimer may change timers_.
            t.handler->addRef();
            due.push_back(t.handler);
        }
    }
    for (ITimerHandler* handler : due)
    {
        // A timer unregistered by an earlier callback in this round is skipped, and its reference
        // is still released.
        const bool stillRegistered =
            std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; });
        if (stillRegistered)
        {
            handler->onTimer();
        }
        handler->release();
    }
}

bool HostContext::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    constexpr std::chrono::milliseconds kDoneCheck(2);
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;)
    {
        if (done())
        {
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now > deadline)
        {
            return false;
        }
        // Each wait is cut to 2 ms, so `done` is checked again even when nothing wakes the loop.
        // `done` is checked before the deadline, so a true answer on the last round still counts
        // as success.
        waitAndPump(std::min(deadline, now + kDoneCheck));
    }
}

} // namespace host
