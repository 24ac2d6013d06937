#pragma once
// A session bus that takes every connection and never answers (a hung bus, say), named by
// DBUS_SESSION_BUS_ADDRESS for the object's life: what waits on the bus must give up by itself.
// [test thread]

#include "hosting/testing/scoped_env.h"

#include <memory>
#include <string>

namespace hosting_testing
{

class SilentSessionBus
{
public:
    // Listens on a socket at `socketPath`; ready() tells whether it does.
    explicit SilentSessionBus(const std::string& socketPath);
    ~SilentSessionBus();
    SilentSessionBus(const SilentSessionBus&) = delete;
    SilentSessionBus& operator=(const SilentSessionBus&) = delete;

    bool ready() const { return ready_; }

private:
    int socket_ = -1;
    bool ready_ = false;
    std::unique_ptr<ScopedEnv> address_;
};

} // namespace hosting_testing
