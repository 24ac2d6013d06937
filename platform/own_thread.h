#pragma once
// A thread the plug-in library starts of its own (its timer thread, each instance's engine worker
// and message thread, the folder watcher, the built-in modules' worker): a std::thread, except on
// Windows. There a careless host may free the library while such a thread still runs, and the
// library's finaliser cannot wait for it: it runs under the loader lock, which an ending thread
// takes too. So on Windows each thread holds a reference to the library that holds its code from
// before it starts until it ends (FreeLibraryAndExitThread), and the code stays mapped until the
// last of them is gone; elsewhere the finaliser joins them (platform/own_threads.h).
//
// The subset of std::thread the owners use: start, joinable, join, move. A joinable thread must be
// joined before it is destroyed or assigned to (std::terminate otherwise, as std::thread).

#if defined(_WIN32)
#include <memory>
#include <utility>
#else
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

using OwnThread = std::thread;

#endif

} // namespace platform
