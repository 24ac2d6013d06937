/*
 * Opens a Unix stream socket that listens but never accepts, and points DBUS_SESSION_BUS_ADDRESS
 * at it through a ScopedEnv held for the object's life.
 */
#include "hosting/testing/silent_session_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hosting_testing
{

SilentSessionBus::SilentSessionBus(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    // When the socket cannot be made or the path does not fit sun_path, ready() stays false and
    // the variable is left unset.
    if (socket_ < 0 || socketPath.size() >= sizeof address.sun_path)
        return;
    // The address was zero-initialised, so the copied path ends with a terminating zero.
    socketPath.copy(address.sun_path, socketPath.size());
    ready_ =
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(socket_, 8) == 0;
    address_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath);
}

SilentSessionBus::~SilentSessionBus()
{
    if (socket_ >= 0)
        close(socket_);
}

} // namespace hosting_testing
