#pragma once
// Work that a module must not do on the audio thread (opening files, starting processes, building
// tables with allocation) runs on one worker thread shared by every module that needs it.
//
// A module owns a `WorkerTask` made with the routine to run. The audio thread asks for a run with
// Request, which neither blocks nor allocates; the worker then runs the routine once (requests made
// before that run starts are one run). The routine talks back to the audio thread through atomics
// of the module's own. The worker thread exists while at least one task is attached.
//
// Declare the task as the module's last member: it is destroyed first, and its destructor waits
// for a run under way, so the routine never sees the module's other members destroyed.

#include <atomic>
#include <chrono>
#include <functional>

class BackgroundWorker;

class WorkerTask
{
public:
    // The routine runs on the worker thread. It answers how long the worker should wait before
    // running it again unasked (it polls, for instance for a child process to end), or zero when
    // it needs no further run until asked.
    using Routine = std::function<std::chrono::milliseconds()>;

    explicit WorkerTask(Routine routine);
    // Detaches. [any thread but the audio thread, may wait for a run under way]
    ~WorkerTask();
    WorkerTask(const WorkerTask&) = delete;
    WorkerTask& operator=(const WorkerTask&) = delete;

    // Joins the worker, starting its thread when this is the first task. [building thread]
    void Attach();
    // Leaves the worker, after the run under way ends; the thread ends with the last task.
    // [any thread but the audio thread, may wait]
    void Detach();
    // A run of the routine soon (a request made before Attach waits for it).
    // [audio thread, no lock, no allocation]
    void Request();

private:
    friend class BackgroundWorker;

    Routine routine_;
    std::atomic<bool> requested_{false};
    std::atomic<BackgroundWorker*> worker_{nullptr};
    // When the routine last asked to be run again unasked. [worker thread]
    std::chrono::steady_clock::time_point pollAt_{};
    bool polling_ = false;
};
