#pragma once
// The address wait of Windows 7, which lacks WaitOnAddress: sleepers wait on a condition variable of
// a bucket chosen by the address, comparing the word under the bucket's slim reader/writer lock, and
// a wake passes through that lock before it wakes the bucket. A waker's change to the word is thus
// either seen by a sleeper's compare or made while the sleeper already sleeps, so no wake is lost.
// Addresses share buckets, so every wake wakes the whole bucket: a sleeper woken for another address
// finds its word unchanged and sleeps again. A wake holds the lock only for the moment it takes, and
// a sleeper only while it compares. (Windows only.)

#include <cstddef>
#include <cstdint>

namespace atomic_wait::fallback
{

// Returns on a wake, a spurious wake-up or once `milliseconds` passed (never for a negative wait);
// at once when the `size` bytes (1, 2, 4 or 8) at `address` differ from `old`. [any thread but the
// audio thread]
void waitOnAddress(volatile void* address, const void* old, std::size_t size, int64_t milliseconds);

// Wakes every thread in waitOnAddress on `address` (and perhaps others), after the word there was
// changed. [any thread]
void wakeAll(void* address);

} // namespace atomic_wait::fallback
