#pragma once
// Where the event memory keeps what each thread holds: the caches a stock lent it (entered) and
// the thread's own caches. Reading and writing a slot never allocates or locks, even on a thread's
// first access, so the audio thread's first block stays off the heap. Each system has its form:
// static thread-local storage on Linux, the thread's TLS slots on Windows (whose compiler would
// otherwise allocate each thread's copy of a thread_local on first access).

namespace event_memory_slots
{

// The caches the calling thread uses while a stock is entered; null when none. [any thread]
void* entered();
void setEntered(void* caches);

// The calling thread's own caches; null before they are made and once they are gone.
void* own();
void setOwn(void* caches);
// True once markOwnGone ran on the calling thread: its own caches are not made again.
bool ownGone();
// Forgets the calling thread's own caches (freed at its exit or at unload) for good.
void markOwnGone();

} // namespace event_memory_slots
