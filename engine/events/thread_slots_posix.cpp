#include "engine/events/thread_slots.h"

namespace event_memory_slots
{
namespace
{

// Initial-exec, so that no access goes through the dynamic loader, which would make each thread's
// block of a dlopened library's TLS with malloc on the thread's first access (the audio thread's
// first block). A dlopened library's initial-exec variables take room from the small reserve the
// C library keeps for them, so this stays a few words. It is trivially destructible, so it stays
// readable while a thread's other thread-locals and keys are torn down.
struct ThreadState
{
    void* entered;
    void* own;
    bool ownGone;
};
#if defined(__ELF__)
#define TS_STATIC_TLS __attribute__((tls_model("initial-exec")))
#else
#define TS_STATIC_TLS
#endif
thread_local ThreadState t_state TS_STATIC_TLS{nullptr, nullptr, false};

} // namespace

void* entered()
{
    return t_state.entered;
}

void setEntered(void* caches)
{
    t_state.entered = caches;
}

void* own()
{
    return t_state.own;
}

void setOwn(void* caches)
{
    t_state.own = caches;
}

bool ownGone()
{
    return t_state.ownGone;
}

void markOwnGone()
{
    t_state.own = nullptr;
    t_state.ownGone = true;
}

} // namespace event_memory_slots
