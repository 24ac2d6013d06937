// Loaded by library_test.cpp through platform::Library.
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/library.h"
#include "platform/own_thread.h"
#include "platform/own_threads.h"
#include "platform/process_wide.h"
#include "platform/resources.h"

extern "C" [[gnu::visibility("default")]] int tsTestLibraryAnswer()
{
    return 42;
}

// The library's own path as ownModulePath sees it from inside the library; copied into `out`
// (capacity bytes, always terminated). Returns the full length.
extern "C" [[gnu::visibility("default")]] std::size_t tsTestLibraryOwnPath(char* out, std::size_t capacity)
{
    const std::string path = platform::ownModulePath();
    if (capacity > 0)
    {
        const std::size_t n = path.size() < capacity - 1 ? path.size() : capacity - 1;
        std::memcpy(out, path.data(), n);
        out[n] = '\0';
    }
    return path.size();
}

// Whether the library finds `name` among its own embedded resources (it embeds none).
extern "C" [[gnu::visibility("default")]] bool tsTestLibraryHasResource(const char* name)
{
    return platform::findResource(name).has_value();
}

namespace
{
// A process-wide object that notes its own deletion in the program's log.
struct Noted
{
    std::vector<int>* log;
    int id;
    ~Noted() { log->push_back(id); }
};
} // namespace

// Keeps an object that appends `id` to `log` when it is deleted.
extern "C" [[gnu::visibility("default")]] void tsTestLibraryKeep(std::vector<int>* log, int id)
{
    platform::keepProcessWide(new Noted{log, id});
}

namespace
{
// A thread of the library's own, filed as a plug-in's are, that takes a lock of the program's.
struct LockTaker
{
    explicit LockTaker(std::mutex* lock) : thread([lock] { const std::lock_guard taken(*lock); }) {}
    void end()
    {
        if (thread.joinable())
            thread.join();
    }
    platform::OwnThread thread;
    platform::OwnThreadFiling filing{[](void* self) { static_cast<LockTaker*>(self)->end(); }, this};
};
} // namespace

// Starts a thread of the library's own that takes `lock` and lets it go; it lives until the library
// goes.
extern "C" [[gnu::visibility("default")]] void tsTestLibraryTakeLockOnAThread(std::mutex* lock)
{
    platform::keepProcessWide(new LockTaker(lock));
}

// Ends the library's threads and frees the kept objects when the library is unloaded, as a plug-in
// library does.
__attribute__((destructor)) static void releaseLibraryObjects()
{
    if (platform::endOwnThreadsAsLibraryGoes())
        platform::releaseProcessWideObjects();
}
