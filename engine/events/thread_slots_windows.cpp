#include "engine/events/thread_slots.h"

#include <windows.h>

#include <atomic>

namespace event_memory_slots
{
namespace
{

// In the own slot: the thread's own caches are gone.
void* const kGone = reinterpret_cast<void*>(static_cast<intptr_t>(1));

// Two of the thread's first 64 TLS slots, which live in the thread's own block: TlsGetValue and
// TlsSetValue on them never allocate. They are freed when the binary ends; a late access then
// reads null and writes nothing.
struct Slots
{
    DWORD entered = TlsAlloc();
    DWORD own = TlsAlloc();
    std::atomic<bool> freed{false};

    ~Slots()
    {
        freed.store(true, std::memory_order_release);
        if (entered != TLS_OUT_OF_INDEXES)
            TlsFree(entered);
        if (own != TLS_OUT_OF_INDEXES)
            TlsFree(own);
    }

    void* get(DWORD index) const
    {
        if (index == TLS_OUT_OF_INDEXES || freed.load(std::memory_order_acquire))
            return nullptr;
        const DWORD lastError = GetLastError(); // TlsGetValue clears it; callers may be reading it
        void* value = TlsGetValue(index);
        SetLastError(lastError);
        return value;
    }

    void set(DWORD index, void* value) const
    {
        if (index != TLS_OUT_OF_INDEXES && !freed.load(std::memory_order_acquire))
            TlsSetValue(index, value);
    }
};

// Made on first use, so that event memory used while other statics are initialised finds it.
const Slots& slots()
{
    static const Slots made;
    return made;
}

} // namespace

void* entered()
{
    return slots().get(slots().entered);
}

void setEntered(void* caches)
{
    slots().set(slots().entered, caches);
}

void* own()
{
    void* value = slots().get(slots().own);
    return value == kGone ? nullptr : value;
}

void setOwn(void* caches)
{
    slots().set(slots().own, caches);
}

bool ownGone()
{
    return slots().get(slots().own) == kGone;
}

void markOwnGone()
{
    slots().set(slots().own, kGone);
}

} // namespace event_memory_slots
