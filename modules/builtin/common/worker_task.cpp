#include "modules/builtin/common/worker_task.h"

#include "engine/util/atomic_wait.h"
#include "platform/own_thread.h"
#include "platform/own_threads.h"
#include "platform/process_wide.h"

#include <algorithm>
#include <mutex>
#include <vector>

// The thread that runs attached tasks. Tasks are attached and detached under its mutex, and the
// thread holds that mutex while it runs a routine, so a task that detaches waits for its own run.
class BackgroundWorker
{
public:
    BackgroundWorker() : thread_([this] { Run(); }) {}

    void Add(WorkerTask* task)
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(task);
    }

    // Removes the task; true when no task is left.
    bool Remove(WorkerTask* task)
    {
        std::lock_guard lock(mutex_);
        tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
        return tasks_.empty();
    }

    void Wake() { wake_.release(); }

    // Ends the thread. [not the worker thread]
    void Stop()
    {
        filing_.Leave();
        End();
    }

private:
    // Ends the thread unless it has ended. [not the worker thread]
    void End()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.release();
        if (thread_.joinable())
            thread_.join();
    }

    void Run()
    {
        std::chrono::milliseconds wait{0};
        for (;;)
        {
            if (wait.count() > 0)
                (void)wake_.tryAcquireFor(wait);
            else
                wake_.acquire();

            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            const auto now = std::chrono::steady_clock::now();
            wait = std::chrono::milliseconds{0};
            for (WorkerTask* task : tasks_)
            {
                const bool asked = task->requested_.exchange(false, std::memory_order_acq_rel);
                if (asked || (task->polling_ && now >= task->pollAt_))
                {
                    const std::chrono::milliseconds again = task->routine_();
                    task->polling_ = again.count() > 0;
                    task->pollAt_ = std::chrono::steady_clock::now() + again;
                }
                if (task->polling_)
                {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        task->pollAt_ - std::chrono::steady_clock::now());
                    const auto due = std::max(left, std::chrono::milliseconds{1});
                    wait = wait.count() == 0 ? due : std::min(wait, due);
                }
            }
        }
    }

    std::mutex mutex_;
    std::vector<WorkerTask*> tasks_;
    atomic_wait::Semaphore wake_;
    bool stopping_ = false;
    platform::OwnThread thread_; // it starts once the members above exist
    // Ends the thread with the library, should a host unload it while a task is attached.
    platform::OwnThreadFiling filing_{[](void* self) { static_cast<BackgroundWorker*>(self)->End(); }, this};
};

namespace
{
// The one worker, made by the first attached task and ended with the last. The lock outlives static
// destruction: a plug-in is unloaded with its tasks already gone.
std::mutex& workerMutex()
{
    static std::mutex& mutex = platform::keepProcessWide(new std::mutex);
    return mutex;
}
BackgroundWorker* theWorker = nullptr;
int32_t attachedTasks = 0;
} // namespace

WorkerTask::WorkerTask(Routine routine) : routine_(std::move(routine)) {}

WorkerTask::~WorkerTask()
{
    Detach();
}

void WorkerTask::Attach()
{
    if (worker_.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(workerMutex());
    if (!theWorker)
        theWorker = new BackgroundWorker();
    ++attachedTasks;
    theWorker->Add(this);
    worker_.store(theWorker, std::memory_order_release);
    // A request made before attaching is kept.
    if (requested_.load(std::memory_order_acquire))
        theWorker->Wake();
}

void WorkerTask::Detach()
{
    BackgroundWorker* worker = worker_.exchange(nullptr, std::memory_order_acq_rel);
    if (!worker)
        return;
    std::lock_guard lock(workerMutex());
    worker->Remove(this);
    if (--attachedTasks == 0)
    {
        theWorker->Stop();
        delete theWorker;
        theWorker = nullptr;
    }
}

void WorkerTask::Request()
{
    if (requested_.exchange(true, std::memory_order_acq_rel))
        return; // already asked; the worker has not started that run yet
    if (BackgroundWorker* worker = worker_.load(std::memory_order_acquire))
        worker->Wake();
}
