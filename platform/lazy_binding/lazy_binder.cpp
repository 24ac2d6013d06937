// Binds the stubs of lazy_stubs.S: each stub jumps through its slot, which first leads to the common
// entry there and from it to bindFromStub() below; binding a library fills the slots of all its
// functions, so later calls jump straight to the library.

#include "platform/diagnostics.h"
#include "platform/lazy_binding/lazy_libraries.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>

// The list of libraries and functions; its tests bind a list of their own.
#ifndef TS_LAZY_FUNCTIONS
#define TS_LAZY_FUNCTIONS "platform/lazy_binding/lazy_functions.inc"
#endif

namespace
{

enum class LazyLibrary
{
#define TS_LAZY_LIBRARY(id, soname) id,
#define TS_LAZY_FUNCTION(id, name)
#include TS_LAZY_FUNCTIONS
#undef TS_LAZY_LIBRARY
#undef TS_LAZY_FUNCTION
};

constexpr const char* kSonames[] = {
#define TS_LAZY_LIBRARY(id, soname) soname,
#define TS_LAZY_FUNCTION(id, name)
#include TS_LAZY_FUNCTIONS
#undef TS_LAZY_LIBRARY
#undef TS_LAZY_FUNCTION
};
constexpr std::size_t kLibraryCount = std::size(kSonames);

struct LazyFunction
{
    LazyLibrary library;
    const char* name;
};

// In the order of the slots, which the stubs lay out in the order of the list.
constexpr LazyFunction kFunctions[] = {
#define TS_LAZY_LIBRARY(id, soname)
#define TS_LAZY_FUNCTION(id, name) {LazyLibrary::id, #name},
#include TS_LAZY_FUNCTIONS
#undef TS_LAZY_LIBRARY
#undef TS_LAZY_FUNCTION
};

std::mutex bindingLock;
std::array<std::atomic<bool>, kLibraryCount> bound{};

// Loads `library` and fills its functions' slots, or fills none. [any thread, takes bindingLock]
bool bind(LazyLibrary library);

} // namespace

// The stubs' slots, one per function of kFunctions in its order (lazy_stubs.S).
extern "C" [[gnu::visibility("hidden")]] void* ts_lazy_slots[std::size(kFunctions)];

// Called by the stubs' common entry with the slot of the function called first: binds its library,
// and answers where the call goes on. A library that cannot be bound leaves nowhere to go:
// loadLazyLibraries() keeps the editor from calling in then, so this is a fault of the build.
extern "C" [[gnu::visibility("hidden")]] void* ts_lazy_bind(void** slot) noexcept
{
    const auto& function = kFunctions[slot - ts_lazy_slots];
    if (!bind(function.library))
    {
        platform::printDiagnostic("%s was called, but its library could not be bound\n", function.name);
        std::abort();
    }
    return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}

namespace
{

bool bind(LazyLibrary library)
{
    const auto index = static_cast<std::size_t>(library);
    if (bound[index].load(std::memory_order_acquire))
        return true;
    std::lock_guard<std::mutex> lock(bindingLock);
    if (bound[index].load(std::memory_order_relaxed))
        return true;
    // Never closed: the editor's objects of these libraries may outlive any one plug-in instance,
    // and several of them cannot be unloaded safely once used.
    void* handle = dlopen(kSonames[index], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* error = dlerror();
        platform::printDiagnostic("The editor needs %s: %s\n", kSonames[index], error ? error : "not loaded");
        return false;
    }
    std::array<void*, std::size(kFunctions)> found{};
    for (std::size_t i = 0; i < std::size(kFunctions); ++i)
    {
        if (kFunctions[i].library != library)
            continue;
        found[i] = dlsym(handle, kFunctions[i].name);
        if (found[i] == nullptr)
        {
            platform::printDiagnostic("The editor needs %s from %s, which lacks it\n", kFunctions[i].name,
                                      kSonames[index]);
            dlclose(handle);
            return false;
        }
    }
    for (std::size_t i = 0; i < std::size(kFunctions); ++i)
        if (found[i] != nullptr)
            __atomic_store_n(&ts_lazy_slots[i], found[i], __ATOMIC_RELEASE);
    bound[index].store(true, std::memory_order_release);
    return true;
}

} // namespace

namespace platform
{

bool loadLazyLibraries()
{
    bool all = true;
    for (std::size_t index = 0; index < kLibraryCount; ++index)
        all = bind(static_cast<LazyLibrary>(index)) && all;
    return all;
}

} // namespace platform
