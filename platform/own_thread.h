#pragma once
// A thread the plug-in library starts of its own (its timer thread, each instance's engine worker
// and message thread, the folder watcher, the built-in modules' worker, a file chooser's worker).
// A careless host may free the library while such a thread still runs, and the library's finaliser
// must never wait without bound: it runs under the loader's lock, so every other library load of
// the host would wait with it.
// - On Windows each thread holds a reference to the library that holds its code from before it
//   starts until it ends (FreeLibraryAndExitThread), and the code stays mapped until the last of
//   them is gone; the finaliser does not wait for them (it could not: an ending thread takes the
//   loader lock too).
// - Elsewhere the finaliser joins them at unload (platform/own_threads.h), each join bounded by one
//   deadline for all, and at process exit, where the code stays mapped, joins none.
//
// The subset of std::thread the owners use: start, joinable, join, move. A joinable thread must be
// joined before it is destroyed or assigned to (std::terminate otherwise, as std::thread).

#include <chrono>
#include <memory>
#include <utility>
#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace platform
{

#if defined(_WIN32)

class OwnThread
{
public:
    OwnThread() noexcept = default;
    // Runs `body()` on a new thread; an exception leaving it ends the process (std::terminate).
    // Throws std::system_error when the system refuses a thread. [any thread]
    template <class Body>
    explicit OwnThread(Body body) : OwnThread(std::unique_ptr<Routine>(new Of<Body>(std::move(body))))
    {
    }
    ~OwnThread();
    OwnThread(OwnThread&& other) noexcept;
    OwnThread& operator=(OwnThread&& other) noexcept;
    OwnThread(const OwnThread&) = delete;
    OwnThread& operator=(const OwnThread&) = delete;

    bool joinable() const noexcept { return handle_ != nullptr; }
    // Waits until the thread has ended, then lets go of it. Does not wait when called from the
    // thread itself, nor once stopWaitingForOwnThreads was called. [any thread]
    void join();

    // The routine a thread runs, whatever the owner's callable.
    struct Routine
    {
        virtual ~Routine() = default;
        virtual void run() = 0;
    };

private:
    template <class Body> struct Of final : Routine
    {
        explicit Of(Body b) : body(std::move(b)) {}
        void run() override { body(); }
        Body body;
    };
    explicit OwnThread(std::unique_ptr<Routine> routine);

    void* handle_ = nullptr;
    unsigned long id_ = 0;
};

// From the library's finaliser on, joins only let go of their threads: each thread of this library
// has let go of it already (a finaliser that runs because the library is freed runs after the last
// reference went) and may wait for the loader lock the finaliser holds, to end. [the library's
// finaliser]
void stopWaitingForOwnThreads();

#else

class OwnThread
{
public:
    OwnThread() noexcept = default;
    // Runs `body()` on a new thread; an exception leaving it ends the process (std::terminate).
    // Throws std::system_error when the system refuses a thread. [any thread]
    // (Not make_shared, whose tag is a unique symbol: a library that holds one is never unloaded.)
    template <class Body>
    explicit OwnThread(Body body)
        : end_(new End), thread_(
                             [end = end_, body = std::move(body)]() mutable
                             {
                                 body();
                                 end->reached();
                             })
    {
    }
    OwnThread(OwnThread&&) noexcept = default;
    OwnThread& operator=(OwnThread&&) noexcept = default;

    bool joinable() const noexcept { return thread_.joinable(); }
    // Waits until the thread has ended, then lets go of it; once boundWaitsForOwnThreads was
    // called, waits until its deadline at most and then lets go of the thread as it is, saying so
    // on standard error. [any thread but its own]
    void join();

private:
    // Reached as the body returns: what a bounded join waits for.
    struct End
    {
        void reached();
        // False when `deadline` came first.
        bool waitUntil(std::chrono::steady_clock::time_point deadline);

        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
    };

    std::shared_ptr<End> end_;
    std::thread thread_;
};

// From now on every join of an own thread waits until `deadline` at most. [the library's finaliser]
void boundWaitsForOwnThreads(std::chrono::steady_clock::time_point deadline);

// True once the process has begun to exit (exit, or a return from main), before the libraries'
// finalisers run; false while the library is merely being unloaded. [any thread]
bool processIsExiting();

#endif

} // namespace platform
