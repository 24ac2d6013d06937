#pragma once
// The process-wide objects of one binary (the plug-in library, a test program): made on first use
// and kept past static destruction, since a host may end instances from its exit handlers after
// the binary's static objects are gone. A plug-in library frees them when it is unloaded
// (releaseProcessWideObjects from its finaliser): a host that loads it again gets a fresh set, and
// without the release every load would leave its set behind.

#include <cstdint>

namespace platform
{
namespace detail
{
// Files `object` with the routine that deletes it. [any thread, takes the keeper's lock]
void keepProcessWide(void* object, void (*destroy)(void*));
} // namespace detail

// Keeps `object` (made with new) until releaseProcessWideObjects and answers it; meant for the
// initialiser of a function-local static reference. [any thread]
template <class T> T& keepProcessWide(T* object)
{
    detail::keepProcessWide(object, [](void* kept) { delete static_cast<T*>(kept); });
    return *object;
}

// Marks one plug-in instance alive for its own lifetime: while any is, the objects are not freed.
class ProcessWideUse
{
public:
    ProcessWideUse();
    ~ProcessWideUse();
    ProcessWideUse(const ProcessWideUse&) = delete;
    ProcessWideUse& operator=(const ProcessWideUse&) = delete;
};

// A host's module entry and exit, counted: a host may enter a plug-in library more than once (a
// rescan in the same process, two loaders of one bundle, which share the library). exitModule
// answers true only for the last exit while no instance lives: only then may what would run the
// library's code after it is unloaded (loaded module packs, its own threads) end. An exit with no
// entry before it counts as the last. [host thread, takes the keeper's lock]
void enterModule();
bool exitModule();

// Deletes every kept object, the last kept first, unless an instance is still alive (a host that
// ends instances after the library's finaliser has run at process exit): then they stay. Nothing
// may reach a kept object afterwards; only a binary's finaliser calls this. Answers whether they
// were freed. [the binary's finaliser]
bool releaseProcessWideObjects();
} // namespace platform
