#include "hosting/testing/fake_file_chooser_portal.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace hosting_testing
{
namespace
{
// The string at `it` when it holds one.
std::string stringAt(DBusMessageIter* it)
{
    // A missing or non-string argument gives an empty string, so a short or odd message leaves the
    // recorded field blank instead of failing.
    if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRING)
        return {};
    const char* s = nullptr;
    dbus_message_iter_get_basic(it, &s);
    return s != nullptr ? s : "";
}

// Reads the options dictionary (a{sv}) into `call`; answers the handle token.
std::string readOptions(DBusMessageIter* dict, PortalCall& call)
{
    std::string token;
    DBusMessageIter entries;
    dbus_message_iter_recurse(dict, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries))
    {
        DBusMessageIter entry, value;
        dbus_message_iter_recurse(&entries, &entry);
        const std::string key = stringAt(&entry);
        dbus_message_iter_next(&entry);
        // Each entry holds a key string and then a variant; recursing into the variant reaches the
        // value itself, so the type checks below see the real type.
        dbus_message_iter_recurse(&entry, &value);
        if (key == "handle_token")
            token = stringAt(&value);
        else if (key == "current_name")
            call.currentName = stringAt(&value);
        else if (key == "filters" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_ARRAY)
        {
            DBusMessageIter filters;
            dbus_message_iter_recurse(&value, &filters);
            // Filters arrive as structs whose first field is the filter's name; only that name is
            // kept, and the patterns are skipped.
            for (; dbus_message_iter_get_arg_type(&filters) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next(&filters))
            {
                DBusMessageIter filter;
                dbus_message_iter_recurse(&filters, &filter);
                call.filterNames.push_back(stringAt(&filter));
            }
        }
    }
    return token;
}
} // namespace

FakeFileChooserPortal::FakeFileChooserPortal(std::optional<std::string> uri, bool reply)
    : uri_(std::move(uri)), reply_(reply)
{
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the daemon; the dup2 below gives it a copy as stdout,
    // and a duplicated descriptor does not carry the close-on-exec flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // By its full path: tests narrow PATH to their stand-in programs.
    char* argv[] = {const_cast<char*>("/usr/bin/dbus-daemon"), const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
    const int failed = posix_spawn(&daemon_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so a read returns end of file if the daemon exits without
    // printing.
    close(fds[1]);
    if (failed != 0)
    {
        // The pid is unspecified when the spawn fails; -1 keeps the destructor from signalling it.
        daemon_ = -1;
        close(fds[0]);
        return;
    }
    char buffer[512];
    size_t got = 0;
    // One byte stays free. Each wait is capped at five seconds, and reading stops at the first
    // newline, which ends the printed address.
    while (got < sizeof buffer - 1)
    {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        if (buffer[got - 1] == '\n')
            break;
    }
    close(fds[0]);
    address_.assign(buffer, got);
    while (!address_.empty() && address_.back() == '\n')
        address_.pop_back();
    // Without an address no thread starts and `ready_` stays false, so `running` reports the
    // failure.
    if (address_.empty())
        return;
    busAddress_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    thread_ = std::thread([this] { serve(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // `serve` sets `stop_` when it cannot claim the name, which ends this wait early instead of
    // after the full five seconds.
    while (!ready_ && !stop_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeFileChooserPortal::~FakeFileChooserPortal()
{
    // The serve loop wakes at least every 50 ms to check `stop_`, so the join returns soon after
    // this.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    busAddress_.reset();
    // Only a spawned daemon is signalled and then reaped, so no child process is left behind after
    // the test.
    if (daemon_ > 0)
    {
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
}

std::vector<PortalCall> FakeFileChooserPortal::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeFileChooserPortal::serve()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address_.c_str(), &error);
    // DO_NOT_QUEUE makes the request fail at once when another connection already owns the name,
    // instead of waiting in line for it.
    if (bus == nullptr || !dbus_bus_register(bus, &error) ||
        dbus_bus_request_name(bus, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
    {
        dbus_error_free(&error);
        if (bus != nullptr)
        {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
        stop_ = true;
        return;
    }
    ready_ = true;
    int serial = 0;
    while (!stop_ && dbus_connection_read_write(bus, 50))
    {
        while (DBusMessage* message = dbus_connection_pop_message(bus))
        {
            const bool chooser = dbus_message_has_interface(message, "org.freedesktop.portal.FileChooser") &&
                                 (dbus_message_has_member(message, "OpenFile") ||
                                  dbus_message_has_member(message, "SaveFile"));
            // Other method calls get an error reply so a caller does not wait for its timeout;
            // signals such as those from the bus itself are dropped without reply.
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL && !chooser)
            {
                DBusMessage* refusal = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD,
                                                              "not served by the test portal");
                dbus_connection_send(bus, refusal, nullptr);
                dbus_message_unref(refusal);
            }
            else if (chooser)
            {
                PortalCall call;
                call.method = dbus_message_get_member(message);
                DBusMessageIter args;
                std::string token;
                if (dbus_message_iter_init(message, &args))
                {
                    call.parentWindow = stringAt(&args);
                    dbus_message_iter_next(&args); // the title
                    // Now at the third argument; the options are read only when it is an array, so
                    // a malformed call still gets recorded.
                    dbus_message_iter_next(&args);
                    if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY)
                        token = readOptions(&args, call);
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    calls_.push_back(call);
                }
                // The call stays recorded but gets neither a reply nor a Response, so the client
                // keeps waiting as it would on a slow portal.
                if (!reply_)
                {
                    dbus_message_unref(message);
                    continue;
                }
                // The path ends with the caller's handle token when one was sent, else a counter;
                // the first call without a token gets ".../request/test/t1".
                const std::string handle = "/org/freedesktop/portal/desktop/request/test/" +
                                           (token.empty() ? "t" + std::to_string(++serial) : token);
                const char* handleText = handle.c_str();
                // The method reply carries the request path first, and the Response signal is then
                // emitted from that same path.
                DBusMessage* reply = dbus_message_new_method_return(message);
                dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handleText, DBUS_TYPE_INVALID);
                dbus_connection_send(bus, reply, nullptr);
                dbus_message_unref(reply);

                DBusMessage* response =
                    dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
                DBusMessageIter out, results, entry, variant, uris;
                dbus_message_iter_init_append(response, &out);
                // Response code 0 with a "uris" entry answers a chosen file; code 1 with an empty
                // dictionary answers a cancelled dialog.
                const dbus_uint32_t code = uri_ ? 0 : 1;
                dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &code);
                dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &results);
                if (uri_)
                {
                    const char* key = "uris";
                    const char* uri = uri_->c_str();
                    // The containers are opened from the outside in and closed in the reverse
                    // order: a dict entry holding a variant, which holds an array of strings.
                    dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
                    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
                    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
                    dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri);
                    dbus_message_iter_close_container(&variant, &uris);
                    dbus_message_iter_close_container(&entry, &variant);
                    dbus_message_iter_close_container(&results, &entry);
                }
                dbus_message_iter_close_container(&out, &results);
                dbus_connection_send(bus, response, nullptr);
                dbus_message_unref(response);
            }
            dbus_message_unref(message);
        }
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

} // namespace hosting_testing
