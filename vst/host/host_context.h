#pragma once
// HostContext: the context ts_host hands to plug-ins: it names the host, makes messages and
// attribute lists, and offers a run loop (IRunLoop) whose timers and file-descriptor handlers
// run when the host pumps it on its main thread. A context made without a run loop answers no
// IRunLoop, as hosts that have none: plug-ins then keep their own time. On Windows there are no
// descriptors to wait on: the wait wakes for the thread's window messages instead, and a pump
// dispatches them.

#include "vst/host_application_base.h"
#include "vst/run_loop.h"

#include <chrono>
#include <functional>
#include <vector>
#if !defined(_WIN32)
#include <poll.h>
#endif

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

    // IRunLoop. A handler registered twice is refused with kInvalidArgument, an event handler on
    // Windows with kNotImplemented. [main thread]
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, vst3::FileDescriptor fd) override;
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval milliseconds) override;
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

    // Runs every timer that is due (or nearly: within a quarter of its interval) and every handler
    // whose descriptor is readable, without waiting; returns at once, copying nothing, when none is. Handlers
    // may register and unregister while they run. A descriptor that hangs up or fails tells its handler once
    // and is not polled again. [main thread]
    void pump();

    using Clock = std::chrono::steady_clock;

    // Sleeps until a timer must run (at the latest a quarter of its interval after it is due), a
    // handler's descriptor is readable or `until` has come, whichever is first; returns at once when one
    // already is (or a signal interrupts the wait). Allocates nothing once the descriptors have been polled
    // before. [main thread]
    void waitForWork(Clock::time_point until);

    // waitForWork(until), then what pump() runs, told by the wait's own poll: a wake polls the
    // descriptors once. [main thread]
    void waitAndPump(Clock::time_point until);

    // Pumps until `done` answers true (checked first, and after every pump) or `limit` has passed;
    // answers whether `done` did. Between pumps it waits for work, but checks `done` at least every
    // 2 ms: `done` may watch what no timer or descriptor announces (another thread, another
    // connection). [main thread]
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    std::size_t timerCount() const { return timers_.size(); }
    // How many times a handler has been told its descriptor is readable, since construction.
    std::size_t eventDispatches() const { return eventDispatches_; }

private:
    struct Timer
    {
        vst3::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
        // A quarter of the interval: the timer runs anywhere from this long before it is due to
        // this long after, so that timers of different periods share their wakes. Its due times
        // keep to their interval's grid, so the rate stays as asked.
        Clock::duration leeway;
        Clock::time_point earliest() const { return due - leeway; }
        Clock::time_point latest() const { return due + leeway; }
    };
    struct FdHandler
    {
        vst3::IEventHandler* handler;
        vst3::FileDescriptor fd;
        // Hung up, failed or closed: told once, then no longer polled (it would wake every wait).
        bool ended = false;
    };
    // The platform's part (host_context_posix.cpp, host_context_windows.cpp).
    // Polls the handlers' descriptors for input, waiting up to `timeoutMs` (0: not at all);
    // answers whether one is readable. On Windows it waits for window messages and dispatches them.
    bool pollHandlers(int timeoutMs);
    // What a pump polls without waiting: the same, but on Linux no poll when no handler is registered.
    bool pollNow();
    // Appends the handlers the last poll found readable, each with a reference added, and marks those
    // whose descriptor hung up, failed or closed as ended.
    void takeReadyHandlers(std::vector<vst3::IEventHandler*>& ready);
    // The wait of waitForWork; answers whether a descriptor is readable.
    bool waitPoll(Clock::time_point until);
    // What pump runs once the descriptors have been polled (`readable`: one of them had input).
    void runReady(bool readable);

    bool offersRunLoop_;
    std::size_t eventDispatches_ = 0;
#if !defined(_WIN32)
    std::vector<pollfd> polled_; // kept between pumps, so a quiet pump allocates nothing
#endif
    std::vector<Timer> timers_;       // each holds one reference to its handler
    std::vector<FdHandler> handlers_; // likewise
};

} // namespace host
