/*
 * Keeps the paths of this process's unfinished files in two places: a locked multiset that answers
 * isOurs, and eight fixed slots that removeAll reads with no lock or allocation, as a stop handler
 * needs. Each name call is paired with one forget, as makeUnfinished pairs them around each
 * attempt. forEachLeftover finds files of the same naming pattern on disk, whichever process made
 * them.
 */
#include "platform/unfinished_files.h"

#include "platform/paths.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace platform::unfinished_files
{
namespace
{
// A path the stop handler removes: filled while `named` is false, then named.
struct Slot
{
    // taken claims the slot for one writer; named is set only after the path is copied, so a
    // reader that sees it with acquire sees the whole path.
    std::atomic<bool> taken{false};
    std::atomic<bool> named{false};
    char path[4096] = {};
};
Slot g_slots[8];

// Every unfinished file of this process, named or not for the stop handler; a path is named once
// more by each save that tries it while another has it.
std::mutex g_oursLock;
std::multiset<std::string>& ours()
{
    static std::multiset<std::string> paths;
    return paths;
}

// How many names a save tries before it gives up: each taken one is a leftover it could not remove.
constexpr unsigned kNamesTried = 64;
} // namespace

void name(const std::string& path)
{
    {
        const std::lock_guard lock(g_oursLock);
        ours().insert(path);
    }
    // The multiset already holds paths the slots cannot keep, so isOurs still sees them.
    if (path.empty() || path.size() >= sizeof(Slot::path))
        return;
    for (Slot& slot : g_slots)
    {
        // The exchange claims a slot atomically, so two callers never fill the same one; when all
        // eight are taken the path is left out.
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
    {
        const std::lock_guard lock(g_oursLock);
        // Erases one copy only, matching one name call for a path named more than once.
        if (const auto it = ours().find(path); it != ours().end())
            ours().erase(it);
    }
    for (Slot& slot : g_slots)
    {
        if (slot.named.load(std::memory_order_acquire) && path == slot.path)
        {
            // named is cleared before taken, so the slot cannot be claimed again while it still
            // reads as named.
            slot.named.store(false, std::memory_order_release);
            slot.taken.store(false, std::memory_order_release);
            return;
        }
    }
}

std::string makeUnfinished(const std::string& target, uint64_t pid,
                           const std::function<Making(const std::string& path)>& make, std::string* taken)
{
    taken->clear();
    for (unsigned n = 0; n < kNamesTried; ++n)
    {
        std::string path = target + ".partial-" + std::to_string(pid) + "-" + std::to_string(n);
        // Named before make, so a stop during make can still remove a half-made file.
        name(path);
        const Making made = make(path);
        if (made == Making::Made)
            return path;
        forget(path);
        if (made == Making::Failed)
        {
            taken->clear();
            return {};
        }
        // Only the first taken path is kept: with -0 and -1 taken and -2 made, the result is the
        // -2 path and taken holds the -0 one.
        if (taken->empty())
            *taken = path;
    }
    return {};
}

bool isOurs(const std::string& path)
{
    const std::lock_guard lock(g_oursLock);
    return ours().count(path) != 0;
}

void removeAll(void (*remove)(const char* path))
{
    // Reads only atomics and fixed buffers and takes no lock.
    for (Slot& slot : g_slots)
    {
        if (slot.named.load(std::memory_order_acquire))
            remove(slot.path);
    }
}

void forEachLeftover(const std::string& target,
                     const std::function<void(const std::string& file, uint64_t pid)>& visit)
{
    namespace fs = std::filesystem;
    const fs::path named = fileSystemPath(target);
    const std::string base = utf8Path(named.filename());
    const std::string prefix = base + ".partial-";
    std::error_code error;
    // A target with no folder part is looked for in "."; an error opening or advancing the listing
    // just ends the walk.
    for (fs::directory_iterator it(named.parent_path().empty() ? fs::path(".") : named.parent_path(), error),
         end;
         !error && it != end; it.increment(error))
    {
        const std::string name = utf8Path(it->path().filename());
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        uint64_t pid = 0;
        const auto [afterPid, read] = std::from_chars(first, last, pid);
        unsigned number = 0;
        // For target "dir/a.txt" and file "a.txt.partial-42-3": the pid reads as 42, a '-' follows
        // and 3 runs to the end, so visit gets "dir/a.txt.partial-42-3" and 42.
        if (read != std::errc() || pid == 0 || afterPid == last || *afterPid != '-' ||
            std::from_chars(afterPid + 1, last, number).ptr != last)
            continue;
        visit(target + name.substr(base.size()), pid);
    }
}

} // namespace platform::unfinished_files
