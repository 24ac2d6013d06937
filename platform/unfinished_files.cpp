#include "platform/unfinished_files.h"

#include <atomic>
#include <cstring>

namespace platform::unfinished_files
{
namespace
{
// A path the stop handler removes: filled while `named` is false, then named.
struct Slot
{
    std::atomic<bool> taken{false};
    std::atomic<bool> named{false};
    char path[4096] = {};
};
Slot g_slots[8];
} // namespace

void name(const std::string& path)
{
    if (path.empty() || path.size() >= sizeof(Slot::path))
        return;
    for (Slot& slot : g_slots)
    {
        if (!slot.taken.exchange(true, std::memory_order_acquire))
        {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.named.store(true, std::memory_order_release);
            return;
        }
    }
}

void forget(const std::string& path)
{
    for (Slot& slot : g_slots)
    {
        if (slot.named.load(std::memory_order_acquire) && path == slot.path)
        {
            slot.named.store(false, std::memory_order_release);
            slot.taken.store(false, std::memory_order_release);
            return;
        }
    }
}

void removeAll(void (*remove)(const char* path))
{
    for (Slot& slot : g_slots)
    {
        if (slot.named.load(std::memory_order_acquire))
            remove(slot.path);
    }
}

} // namespace platform::unfinished_files
