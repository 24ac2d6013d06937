#pragma once
// Module flag bits that built-in module classes set on themselves, beyond those the engine reads
// (engine/core/module_flags.h).

#include <cstdint>

namespace classic_flags
{
// The module's routines write whole groups of four samples and so may write up to three samples past
// the requested range, into the buffer's spare room.
constexpr int32_t kSimdOverwritesBufferEnd = 0x800;
} // namespace classic_flags
