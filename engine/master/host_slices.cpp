/*
 * Decides whether readers' whole groups may run past the held samples near a channel's end.
 */
#include "engine/master/host_slices.h"

#include <cstdint>

namespace
{
// No system pages memory in units smaller than this.
constexpr uintptr_t kSmallestPage = 4096;
} // namespace

bool host_slices::GroupsReadableNearEnd(const float* from, int32_t sampleCount, int32_t left)
{
    if (left >= kOverrun)
        return true;
    if (left < 0 || !kReadsPastBuffers)
        return false;
    const auto start = reinterpret_cast<uintptr_t>(from);
    const uintptr_t lastHeld = start + static_cast<uintptr_t>(sampleCount + left) * sizeof(float) - 1;
    const uintptr_t lastRead = start + static_cast<uintptr_t>(sampleCount + kOverrun) * sizeof(float) - 1;
    // The last sample a group could read must share a smallest page with the last held one, so the
    // overrun stays on a page already mapped.
    return lastHeld / kSmallestPage == lastRead / kSmallestPage;
}
