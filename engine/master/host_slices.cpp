#include "engine/master/host_slices.h"

#include <cstdint>

namespace
{
// No system pages memory in units smaller than this.
constexpr uintptr_t kSmallestPage = 4096;
} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define TS_READS_PAST_HOST_BUFFERS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TS_READS_PAST_HOST_BUFFERS 0
#endif
#endif
#ifndef TS_READS_PAST_HOST_BUFFERS
#define TS_READS_PAST_HOST_BUFFERS 1
#endif

bool host_slices::GroupsReadableNearEnd(const float* from, int32_t sampleCount, int32_t left)
{
    if (left >= kOverrun)
        return true;
    if (left < 0 || !TS_READS_PAST_HOST_BUFFERS)
        return false;
    const auto start = reinterpret_cast<uintptr_t>(from);
    const uintptr_t lastHeld = start + static_cast<uintptr_t>(sampleCount + left) * sizeof(float) - 1;
    const uintptr_t lastRead = start + static_cast<uintptr_t>(sampleCount + kOverrun) * sizeof(float) - 1;
    return lastHeld / kSmallestPage == lastRead / kSmallestPage;
}
