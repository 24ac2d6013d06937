// The Linux wait of the host's run loop: one poll of the handlers' descriptors.

#include "vst/host/host_context.h"

#include <poll.h>

namespace host
{

bool HostContext::pollHandlers(int timeoutMs)
{
    polled_.resize(handlers_.size());
    for (std::size_t i = 0; i < handlers_.size(); ++i)
    {
        // A negative descriptor is left out of the poll.
        polled_[i] = pollfd{handlers_[i].ended ? -1 : handlers_[i].fd, POLLIN, 0};
    }
    return poll(polled_.data(), static_cast<nfds_t>(polled_.size()), timeoutMs) > 0;
}

bool HostContext::pollNow()
{
    return !handlers_.empty() && pollHandlers(0);
}

void HostContext::takeReadyHandlers(std::vector<vst3::IEventHandler*>& ready)
{
    for (std::size_t i = 0; i < handlers_.size(); ++i)
    {
        const short revents = polled_[i].revents;
        if (revents == 0)
        {
            continue;
        }
        if (revents & (POLLHUP | POLLERR | POLLNVAL))
        {
            handlers_[i].ended = true;
        }
        handlers_[i].handler->addRef();
        ready.push_back(handlers_[i].handler);
    }
}

} // namespace host
