#pragma once
// Whole files read into memory once and shared: every reader of the same unchanged file (each voice
// of a wave player, every player in every plug-in instance of the process) holds the one read-only
// copy, which is freed with its last holder. A file counts as changed when its identity, size or
// modification time differs, and is then read anew while holders of the old copy keep it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using SharedFileBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct SharedFileRead
{
    SharedFileBytes bytes; // null when the file cannot be opened, is not a regular file or is too large
    bool tooLarge = false; // larger than the limit asked for
};

// The bytes of the regular file at `path` (UTF-8), at most `maxBytes` of them. A file that shrinks
// while it is read is kept as far as it was read.
// [building thread or worker thread, takes the process-wide lock of the shared copies, reads files]
SharedFileRead readSharedFile(const std::string& path, int64_t maxBytes);
