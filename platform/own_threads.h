#pragma once
// The threads a plug-in library starts of its own (its timer thread, each instance's engine worker
// and message thread, the preset folder watcher, the built-in modules' worker). A careless host may
// unload the library while an instance it never ended still owns such a thread; the thread would
// then run in unmapped code. So every owner files the routine that stops and joins its thread, and
// the library's finaliser, which runs just before its code is unmapped, calls each of them (at an
// unload only: at process exit the code stays). (Not on Windows, where a thread keeps the library
// loaded until it ends instead: platform/own_thread.h.)

namespace platform
{

// One owner's filing. Made with the owner (a member), it files `stop` (which asks the owner's
// thread to end and joins it; it must do nothing once the thread is joined) until Leave or the
// destructor. [any thread, takes the roster's lock for a few instructions]
class OwnThreadFiling
{
public:
    OwnThreadFiling(void (*stop)(void* owner), void* owner);
    // Leave.
    ~OwnThreadFiling();
    OwnThreadFiling(const OwnThreadFiling&) = delete;
    OwnThreadFiling& operator=(const OwnThreadFiling&) = delete;

    // Takes the filing back; when endOwnThreads is stopping this owner's thread, waits until it has.
    // The owner calls it first in its destructor, before it stops its thread itself. Idempotent.
    void Leave();

private:
    friend void endOwnThreads();
    void (*stop_)(void*);
    void* owner_;
    OwnThreadFiling* next_ = nullptr;
    OwnThreadFiling* previous_ = nullptr;
    bool filed_ = false;
    bool stopping_ = false; // endOwnThreads runs stop_ now
};

// Stops and joins every filed thread, one at a time, and takes back their filings. What owned them
// stays usable only to be destroyed. [the library's finaliser]
void endOwnThreads();

// What the library's finaliser does with its threads before anything else of it goes. At an unload:
// endOwnThreads, every join within a few seconds for all (a thread still running then is left, and
// said). At process exit, where the code stays mapped and a thread may wait on a lock the exiting
// thread holds: nothing, and false, since what the threads use must then stay too. On Windows
// (platform/own_thread.h) the joins stop waiting. [the library's finaliser]
bool endOwnThreadsAsLibraryGoes();

} // namespace platform
