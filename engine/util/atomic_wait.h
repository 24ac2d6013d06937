#pragma once
// Sleeping until an atomic word changes, and waking its sleepers, without a wake ever being lost.
// std::atomic's wait and notify do this on Linux (a futex). MinGW's C++ library (GCC 12) has no
// such system wait for Windows and falls back to a condition variable that a notify can reach in
// the moment between a waiter's check of the word and its sleep: the waiter then sleeps on
// (a worker never woken again, a thread's join at exit that never returns). On Windows the
// system's own address wait serves instead, which compares and sleeps in one step, found at run
// time; Windows 7, which has none, sleeps through address_wait_fallback.h. Waking takes no lock on
// Linux or through the system's wait; the fallback's wake passes through a lock that a sleeper holds
// only while it compares.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#ifndef _WIN32
#include <semaphore>
#endif

namespace atomic_wait
{
#ifdef _WIN32
namespace detail
{
// Whether the system's address wait is used (Windows 8 and later), not the fallback.
bool usesSystemWait();
// Returns on a wake, a spurious wake-up or once `milliseconds` passed (never for a negative wait).
void waitOnAddress(volatile void* address, const void* old, std::size_t size, int64_t milliseconds = -1);
void wakeOne(void* address);
void wakeAll(void* address);
} // namespace detail
#endif

// Returns once `word` no longer holds `old` (at once when it does not). [any thread but the audio
// thread, which never sleeps]
template <class T> void waitWhile(std::atomic<T>& word, T old)
{
#ifdef _WIN32
    static_assert(sizeof(std::atomic<T>) == sizeof(T) && std::atomic<T>::is_always_lock_free);
    while (word.load(std::memory_order_acquire) == old)
        detail::waitOnAddress(&word, &old, sizeof(T));
#else
    word.wait(old, std::memory_order_acquire);
#endif
}

// Wakes one thread in waitWhile on `word`, after `word` was changed. [any thread]
template <class T> void wakeOne(std::atomic<T>& word)
{
#ifdef _WIN32
    detail::wakeOne(&word);
#else
    word.notify_one();
#endif
}

// Wakes every thread in waitWhile on `word`, after `word` was changed. [any thread]
template <class T> void wakeAll(std::atomic<T>& word)
{
#ifdef _WIN32
    detail::wakeAll(&word);
#else
    word.notify_all();
#endif
}

// A counting semaphore, in place of std::counting_semaphore, whose MinGW form sleeps on the same
// losable wake; on Linux it is that one.
class Semaphore
{
public:
    // [any thread]
    void release();
    // Takes one count, sleeping until there is one. [any thread but the audio thread]
    void acquire();
    // acquire, giving up after `wait`; answers whether it took one. [any thread but the audio thread]
    bool tryAcquireFor(std::chrono::milliseconds wait);

private:
#ifdef _WIN32
    bool tryTake();
    std::atomic<int32_t> count_{0};
#else
    std::counting_semaphore<> semaphore_{0};
#endif
};

#ifndef _WIN32
inline void Semaphore::release()
{
    semaphore_.release();
}
inline void Semaphore::acquire()
{
    semaphore_.acquire();
}
inline bool Semaphore::tryAcquireFor(std::chrono::milliseconds wait)
{
    return semaphore_.try_acquire_for(wait);
}
#endif

} // namespace atomic_wait
