/*
 * Keeps owners' filings in a doubly linked list threaded through the filings themselves and
 * guarded by one lock. Constructors push at the head and Leave unlinks; endOwnThreads pops the
 * head and runs its stop unlocked, while stopping_ makes a concurrent Leave wait.
 */
#include "platform/own_threads.h"

#include "platform/constant_lock.h"
#include "platform/own_thread.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform
{
namespace
{
// Never held while a thread is stopped, since a thread may end an owner of another thread on its
// way out.
constinit ConstantLock rosterLock;
constinit OwnThreadFiling* firstFiled = nullptr;
} // namespace

OwnThreadFiling::OwnThreadFiling(void (*stop)(void*), void* owner) : stop_(stop), owner_(owner)
{
    const std::lock_guard lock(rosterLock);
    next_ = firstFiled;
    if (firstFiled)
        firstFiled->previous_ = this;
    firstFiled = this;
    filed_ = true;
}

OwnThreadFiling::~OwnThreadFiling()
{
    Leave();
}

void OwnThreadFiling::Leave()
{
    for (;;)
    {
        {
            const std::lock_guard lock(rosterLock);
            // While stopping_ is set, endOwnThreads has already unlinked this filing; returning
            // now could free the owner its stop still uses, so the loop yields until that stop
            // ends.
            if (!stopping_)
            {
                if (filed_)
                {
                    (previous_ ? previous_->next_ : firstFiled) = next_;
                    if (next_)
                        next_->previous_ = previous_;
                    filed_ = false;
                }
                return;
            }
        }
        std::this_thread::yield(); // endOwnThreads is stopping this owner's thread
    }
}

void endOwnThreads()
{
    for (;;)
    {
        OwnThreadFiling* filing = nullptr;
        {
            const std::lock_guard lock(rosterLock);
            filing = firstFiled;
            if (!filing)
                return;
            firstFiled = filing->next_;
            if (firstFiled)
                firstFiled->previous_ = nullptr;
            filing->filed_ = false;
            filing->stopping_ = true;
        }
        // Run without the lock, since a stop may end another owner whose Leave takes the lock.
        filing->stop_(filing->owner_);
        const std::lock_guard lock(rosterLock);
        filing->stopping_ = false;
    }
}

bool endOwnThreadsAsLibraryGoes()
{
#if defined(_WIN32)
    stopWaitingForOwnThreads();
    return true;
#else
    // At process exit nothing is joined, and false tells the finaliser that what the threads use
    // must stay.
    if (processIsExiting())
        return false;
    boundWaitsForOwnThreads(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    endOwnThreads();
    return true;
#endif
}

} // namespace platform
