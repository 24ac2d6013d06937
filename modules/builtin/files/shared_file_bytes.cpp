#include "modules/builtin/files/shared_file_bytes.h"

#include "platform/process_wide.h"
#include "platform/readable_file.h"

#include <map>
#include <mutex>
#include <tuple>

namespace
{
// What tells one state of a file from another.
struct FileKey
{
    std::string path;
    platform::FileState state;

    bool operator<(const FileKey& other) const
    {
        return std::tie(path, state) < std::tie(other.path, other.state);
    }
};

// The copies in use. The lock is held while a file is read, so that two loads of one file read it
// once; only loading threads take it, never the audio thread.
struct SharedCopies
{
    std::mutex mutex;
    std::map<FileKey, std::weak_ptr<const std::vector<uint8_t>>> files;
};

SharedCopies& sharedCopies()
{
    // Outlives static destruction: a plug-in may be unloaded after its last reader is gone.
    static SharedCopies& copies = platform::keepProcessWide(new SharedCopies);
    return copies;
}

// Reads up to `size` bytes of `file`: fewer when it shrank meanwhile, none after an error.
std::vector<uint8_t> readAll(platform::ReadableFile& file, size_t size)
{
    std::vector<uint8_t> bytes(size);
    const int64_t got = file.read(bytes.data(), bytes.size());
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}
} // namespace

SharedFileRead readSharedFile(const std::string& path, int64_t maxBytes)
{
    SharedFileRead result;
    platform::ReadableFile file(path);
    if (!file.isOpen())
        return result;
    const std::optional<platform::FileState> state = file.regularFileState();
    if (!state || state->size > maxBytes)
    {
        result.tooLarge = state.has_value();
        return result;
    }

    const FileKey key{path, *state};
    SharedCopies& copies = sharedCopies();
    std::lock_guard lock(copies.mutex);
    for (auto it = copies.files.begin(); it != copies.files.end();)
        it = it->second.expired() ? copies.files.erase(it) : std::next(it);
    std::weak_ptr<const std::vector<uint8_t>>& entry = copies.files[key];
    result.bytes = entry.lock();
    if (!result.bytes)
    {
        result.bytes =
            std::make_shared<const std::vector<uint8_t>>(readAll(file, static_cast<size_t>(state->size)));
        entry = result.bytes;
    }
    return result;
}
