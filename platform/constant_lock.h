#pragma once
// A lock that is constant-initialised on every system (std::mutex is not, on Windows), so that code
// running during static initialisation or a library's finaliser finds it ready. It spins: hold it
// for a few instructions only, never across a wait for another thread.

#include <atomic>
#include <thread>

namespace platform
{

// [any thread except the audio thread]
class ConstantLock
{
public:
    void lock()
    {
        while (held_.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() { held_.clear(std::memory_order_release); }

private:
    std::atomic_flag held_ = ATOMIC_FLAG_INIT;
};

} // namespace platform
