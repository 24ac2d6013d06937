#include "engine/util/shared_text.h"

#include <mutex>
#include <vector>

namespace
{
struct Store
{
    std::mutex mutex;
    // Few distinct texts are held at once (one per kind of plug-in loaded); a text no one holds any
    // longer is dropped from the list when the next one is asked for.
    std::vector<std::weak_ptr<const std::string>> held;
};

Store& store()
{
    static Store instance;
    return instance;
}
} // namespace

std::shared_ptr<const std::string> sharedText(std::string_view text)
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.held, [](const std::weak_ptr<const std::string>& entry) { return entry.expired(); });
    for (const std::weak_ptr<const std::string>& entry : s.held)
    {
        if (auto kept = entry.lock(); kept && *kept == text)
            return kept;
    }
    auto made = std::make_shared<const std::string>(text);
    s.held.push_back(made);
    return made;
}
