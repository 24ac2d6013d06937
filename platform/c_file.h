#pragma once
// C runtime file streams opened by a UTF-8 path, with 64-bit positions on every system.

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform
{

// fopen of the UTF-8 `path` with `mode` ("rb", "wb", ...); not inherited by processes the runtime
// starts. Null when it does not open. [any thread]
std::FILE* openCFile(const std::string& path, const char* mode);

// fseek with a 64-bit offset (whence SEEK_SET, SEEK_CUR or SEEK_END); false when it fails.
bool seekCFile(std::FILE* file, int64_t offset, int whence);

// The position as a 64-bit count; -1 when it is unknown.
int64_t tellCFile(std::FILE* file);

} // namespace platform
