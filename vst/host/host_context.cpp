#include "vst/host/host_context.h"

#include <poll.h>

#include <algorithm>
#include <thread>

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
    if (!handler || fd < 0)
    {
        return kInvalidArgument;
    }
    if (std::any_of(handlers_.begin(), handlers_.end(),
                    [&](const FdHandler& h) { return h.handler == handler; }))
    {
        return kInvalidArgument;
    }
    handler->addRef();
    handlers_.push_back({handler, fd});
    return kResultOk;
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
    if (!handler || milliseconds == 0)
    {
        return kInvalidArgument;
    }
    if (std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; }))
    {
        return kInvalidArgument;
    }
    handler->addRef();
    const std::chrono::milliseconds interval(static_cast<std::chrono::milliseconds::rep>(
        std::min<TimerInterval>(milliseconds, 24ull * 3600 * 1000)));
    timers_.push_back({handler, interval, Clock::now() + interval});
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

bool HostContext::anythingDue()
{
    const Clock::time_point now = Clock::now();
    if (std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.due <= now; }))
    {
        return true;
    }
    if (handlers_.empty())
    {
        return false;
    }
    polled_.resize(handlers_.size());
    for (std::size_t i = 0; i < handlers_.size(); ++i)
    {
        polled_[i] = pollfd{handlers_[i].fd, POLLIN, 0};
    }
    return poll(polled_.data(), static_cast<nfds_t>(polled_.size()), 0) > 0;
}

void HostContext::pump()
{
    if (!anythingDue())
    {
        return;
    }
    // Work from copies, each holding its own reference: callbacks may change the lists.
    std::vector<FdHandler> handlers = handlers_;
    for (FdHandler& h : handlers)
    {
        h.handler->addRef();
    }
    for (FdHandler& h : handlers)
    {
        pollfd p{h.fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
        {
            h.handler->onFDIsSet(h.fd);
        }
        h.handler->release();
    }

    const Clock::time_point now = Clock::now();
    std::vector<ITimerHandler*> due;
    for (Timer& t : timers_)
    {
        if (t.due <= now)
        {
            t.due = now + t.interval;
            t.handler->addRef();
            due.push_back(t.handler);
        }
    }
    for (ITimerHandler* handler : due)
    {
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
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;)
    {
        if (done())
        {
            return true;
        }
        if (Clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pump();
    }
}

} // namespace host
