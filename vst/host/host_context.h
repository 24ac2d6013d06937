#pragma once
// HostContext: the context ts_host hands to plug-ins: it names the host, makes messages and
// attribute lists, and offers a run loop (IRunLoop) whose timers and file-descriptor handlers
// run when the host pumps it on its main thread. A context made without a run loop answers no
// IRunLoop, as hosts that have none: plug-ins then keep their own time.

#include "vst/host_application_base.h"
#include "vst/run_loop.h"

#include <chrono>
#include <functional>
#include <poll.h>
#include <vector>

namespace host
{

class HostContext : public vst3::HostApplication, public vst3::IRunLoop
{
public:
    explicit HostContext(bool offerRunLoop = true);
    ~HostContext() override;

    bool offersRunLoop() const { return offersRunLoop_; }

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return addRefCount(); }
    vst3::uint32 release() override { return releaseCount(); }

    // IRunLoop. A handler registered twice is refused with kInvalidArgument. [main thread]
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, vst3::FileDescriptor fd) override;
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval milliseconds) override;
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

    // Runs every timer that is due and every handler whose descriptor is readable, without
    // waiting; returns at once, copying nothing, when none is. Handlers may register and
    // unregister while they run. [main thread]
    void pump();

    // Idles as a host's main thread does: pumps every few milliseconds until `done` answers true
    // (checked first) or `limit` has passed; answers whether `done` did. [main thread]
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    std::size_t timerCount() const { return timers_.size(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer
    {
        vst3::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    struct FdHandler
    {
        vst3::IEventHandler* handler;
        vst3::FileDescriptor fd;
    };
    // A timer is due or a handler's descriptor is readable.
    bool anythingDue();

    bool offersRunLoop_;
    std::vector<pollfd> polled_;      // kept between pumps, so a quiet pump allocates nothing
    std::vector<Timer> timers_;       // each holds one reference to its handler
    std::vector<FdHandler> handlers_; // likewise
};

} // namespace host
