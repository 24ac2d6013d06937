#pragma once
// A file chooser portal of the test's own: a private session bus (dbus-daemon started with
// --session --print-address) on which a thread owns org.freedesktop.portal.Desktop and answers
// FileChooser.OpenFile and SaveFile with the scripted answer, recording what each call asked.
// DBUS_SESSION_BUS_ADDRESS points at the bus while the object lives. [test thread]

#include "hosting/testing/scoped_env.h"

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hosting_testing
{

struct PortalCall
{
    std::string method;       // "OpenFile" or "SaveFile"
    std::string parentWindow; // "x11:<hex id>" or empty
    std::string currentName;  // SaveFile's suggested name
    std::vector<std::string> filterNames;
};

class FakeFileChooserPortal
{
public:
    // `uri`: the chosen file's URI; none answers "cancelled". A portal that does not `reply`
    // records each chooser call and never answers it, as a portal still starting up.
    explicit FakeFileChooserPortal(std::optional<std::string> uri, bool reply = true);
    ~FakeFileChooserPortal();
    FakeFileChooserPortal(const FakeFileChooserPortal&) = delete;
    FakeFileChooserPortal& operator=(const FakeFileChooserPortal&) = delete;

    // False when the bus or the service could not be started.
    bool running() const { return ready_; }
    std::vector<PortalCall> calls() const;

private:
    void serve();

    std::optional<std::string> uri_;
    bool reply_;
    pid_t daemon_ = -1;
    std::string address_;
    std::optional<ScopedEnv> busAddress_; // this bus, for the portal clients of the test
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    mutable std::mutex mutex_;
    std::vector<PortalCall> calls_;
    std::thread thread_;
};

} // namespace hosting_testing
