/*
 * Offers the timer manager a manual timer backend on the first call; a function-local static makes
 * every later call do nothing.
 */
#include "hosting/testing/manual_frame_timers.h"

#include "platform/testing/manual_timer_backend.h"

#include <memory>

namespace hosting_testing
{

void useManualFrameTimers()
{
    static const bool offered = []
    {
        TimerManager::Instance().OfferBackend(std::make_shared<ManualTimerBackend>());
        return true;
    }();
    (void)offered;
}

} // namespace hosting_testing
