#include "hosting/x11/portal_file_chooser.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace VexaGuiHosting
{
namespace
{
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr int kCallTimeoutMs = 10000; // the portal may be started on the first call; `stop` ends it early

struct ConnectionCloser
{
    void operator()(DBusConnection* c) const
    {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref
{
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

void appendString(DBusMessageIter* it, const std::string& s)
{
    const char* text = s.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &text);
}

// Opens one `{sv}` entry of an options dictionary; the caller appends the value into `value` and
// calls closeEntry.
void openEntry(DBusMessageIter* dict, DBusMessageIter* entry, DBusMessageIter* value, const char* key,
               const char* signature)
{
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, entry);
    appendString(entry, key);
    dbus_message_iter_open_container(entry, DBUS_TYPE_VARIANT, signature, value);
}
void closeEntry(DBusMessageIter* dict, DBusMessageIter* entry, DBusMessageIter* value)
{
    dbus_message_iter_close_container(entry, value);
    dbus_message_iter_close_container(dict, entry);
}

// A filter: (name, [(0, glob)...]).
void appendFilter(DBusMessageIter* into, const FileType& type)
{
    DBusMessageIter filter, globs, glob;
    dbus_message_iter_open_container(into, DBUS_TYPE_STRUCT, nullptr, &filter);
    appendString(&filter, type.description);
    dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &globs);
    for (const std::string& e : type.extensions)
    {
        const dbus_uint32_t kind = 0; // a glob pattern
        dbus_message_iter_open_container(&globs, DBUS_TYPE_STRUCT, nullptr, &glob);
        dbus_message_iter_append_basic(&glob, DBUS_TYPE_UINT32, &kind);
        appendString(&glob, e == "*" ? std::string("*") : "*." + e);
        dbus_message_iter_close_container(&globs, &glob);
    }
    dbus_message_iter_close_container(&filter, &globs);
    dbus_message_iter_close_container(into, &filter);
}

Message chooserCall(const FileChooserRequest& request, uintptr_t parentWindow, const std::string& token)
{
    Message call(dbus_message_new_method_call(kPortal, kPortalPath, "org.freedesktop.portal.FileChooser",
                                              request.save ? "SaveFile" : "OpenFile"));
    if (!call)
        return nullptr;
    char parent[32] = "";
    if (parentWindow != 0)
        std::snprintf(parent, sizeof parent, "x11:%lx", static_cast<unsigned long>(parentWindow));
    DBusMessageIter args, dict, entry, value;
    dbus_message_iter_init_append(call.get(), &args);
    appendString(&args, parent);
    appendString(&args, request.save ? "Save File" : "Open File");
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    openEntry(&dict, &entry, &value, "handle_token", "s");
    appendString(&value, token);
    closeEntry(&dict, &entry, &value);
    openEntry(&dict, &entry, &value, "modal", "b");
    const dbus_bool_t modal = TRUE;
    dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &modal);
    closeEntry(&dict, &entry, &value);
    if (!request.types.empty())
    {
        DBusMessageIter filters;
        openEntry(&dict, &entry, &value, "filters", "a(sa(us))");
        dbus_message_iter_open_container(&value, DBUS_TYPE_ARRAY, "(sa(us))", &filters);
        for (const FileType& type : request.types)
            appendFilter(&filters, type);
        dbus_message_iter_close_container(&value, &filters);
        closeEntry(&dict, &entry, &value);
    }
    if (request.save && !request.startFileName.empty())
    {
        openEntry(&dict, &entry, &value, "current_name", "s");
        appendString(&value, request.startFileName);
        closeEntry(&dict, &entry, &value);
    }
    if (!request.startFolder.empty())
    {
        // A byte string with its terminating zero.
        DBusMessageIter bytes;
        openEntry(&dict, &entry, &value, "current_folder", "ay");
        dbus_message_iter_open_container(&value, DBUS_TYPE_ARRAY, "y", &bytes);
        const char* folder = request.startFolder.c_str();
        dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &folder,
                                             static_cast<int>(request.startFolder.size() + 1));
        dbus_message_iter_close_container(&value, &bytes);
        closeEntry(&dict, &entry, &value);
    }
    dbus_message_iter_close_container(&args, &dict);
    return call;
}

// The local path of a "file:" URI (host empty or "localhost"), percent escapes decoded; none for
// any other URI or a malformed escape.
std::optional<std::string> localPath(const std::string& uri)
{
    std::string rest;
    if (uri.rfind("file:///", 0) == 0)
        rest = uri.substr(7);
    else if (uri.rfind("file://localhost/", 0) == 0)
        rest = uri.substr(16);
    else
        return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        if (rest[i] != '%')
        {
            path += rest[i];
            continue;
        }
        // Two hexadecimal digits, no sign: from_chars into an unsigned takes neither "-" nor "+".
        unsigned int value = 0;
        const char* digits = rest.data() + i + 1;
        if (i + 2 >= rest.size() || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2 ||
            value == 0)
            return std::nullopt;
        path += static_cast<char>(value);
        i += 2;
    }
    return path;
}

// Reads a Response signal's (u response, a{sv} results) into an outcome.
ChooserOutcome readResponse(DBusMessage* signal)
{
    ChooserOutcome cancelled{ChooserOutcome::Kind::Cancelled, {}};
    DBusMessageIter args;
    if (!dbus_message_iter_init(signal, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32)
        return cancelled;
    dbus_uint32_t response = 2;
    dbus_message_iter_get_basic(&args, &response);
    if (response != 0 || !dbus_message_iter_next(&args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
        return cancelled;
    DBusMessageIter entries;
    dbus_message_iter_recurse(&args, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries))
    {
        DBusMessageIter entry, value, uris;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING)
            continue;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::string(key) != "uris" || !dbus_message_iter_next(&entry))
            continue;
        dbus_message_iter_recurse(&entry, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_ARRAY)
            continue;
        dbus_message_iter_recurse(&value, &uris);
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING)
            continue;
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&uris, &uri);
        if (auto path = localPath(uri))
            return {ChooserOutcome::Kind::Chosen, *path};
    }
    return cancelled;
}

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, read on every call (libdbus's own lookup
// keeps the first it saw), else the user's bus socket in XDG_RUNTIME_DIR; none without either (no
// bus is started for a chooser).
std::optional<std::string> sessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return std::string(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return std::nullopt;
    const std::string socket = std::string(runtime) + "/bus";
    if (access(socket.c_str(), F_OK) != 0)
        return std::nullopt;
    return "unix:path=" + socket;
}

// Says Hello to the bus (what dbus_bus_register does, but without its blocking wait of up to 25 s):
// false when the bus does not answer within a second, refuses, or `stop` is set meanwhile.
bool registerOnBus(DBusConnection* bus, const std::atomic<bool>& stop)
{
    constexpr auto kBusAnswer = std::chrono::seconds(1); // a local bus answers in milliseconds
    Message hello(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "Hello"));
    dbus_uint32_t serial = 0;
    if (!hello || !dbus_connection_send(bus, hello.get(), &serial))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kBusAnswer;
    while (!stop && std::chrono::steady_clock::now() < deadline)
    {
        while (DBusMessage* raw = dbus_connection_pop_message(bus))
        {
            Message message(raw);
            if (dbus_message_get_reply_serial(raw) != serial)
                continue;
            const char* name = nullptr;
            if (dbus_message_get_type(raw) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
                !dbus_message_get_args(raw, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
                return false;
            return dbus_bus_set_unique_name(bus, name) != FALSE;
        }
        if (!dbus_connection_read_write(bus, 100))
            return false; // the bus went away
    }
    return false;
}

void closeRequest(DBusConnection* bus, const std::string& handle)
{
    Message close(
        dbus_message_new_method_call(kPortal, handle.c_str(), "org.freedesktop.portal.Request", "Close"));
    if (close)
    {
        dbus_connection_send(bus, close.get(), nullptr);
        dbus_connection_flush(bus);
    }
}
} // namespace

ChooserOutcome askFileChooserPortal(const FileChooserRequest& request, uintptr_t parentWindow,
                                    const std::atomic<bool>& stop)
{
    const ChooserOutcome unavailable{ChooserOutcome::Kind::Unavailable, {}};
    DBusError error;
    dbus_error_init(&error);
    const std::optional<std::string> address = sessionBusAddress();
    if (!address)
        return unavailable;
    Connection bus(dbus_connection_open_private(address->c_str(), &error));
    if (!bus)
    {
        dbus_error_free(&error);
        return unavailable;
    }
    dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
    if (!registerOnBus(bus.get(), stop))
        return unavailable;
    // Listen before asking: the answer may come before the reply is read. Without an error to
    // fill, the match is sent without waiting for the bus's reply; the bus takes it before the call.
    dbus_bus_add_match(bus.get(),
                       "type='signal',interface='org.freedesktop.portal.Request',member='Response'", nullptr);
    static std::atomic<uint32_t> requests{0};
    const std::string token = "ts_chooser" + std::to_string(++requests);
    Message call = chooserCall(request, parentWindow, token);
    dbus_uint32_t serial = 0;
    if (!call || !dbus_connection_send(bus.get(), call.get(), &serial))
        return unavailable;
    // The reply names the request; its Response may come before it. Everything is read here, a
    // tenth of a second at a time, so that `stop` ends the wait whatever the portal does.
    const auto replyDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
    std::optional<std::string> handle;
    std::vector<Message> early; // Response signals read before the reply
    const auto isResponse = [](DBusMessage* m)
    { return dbus_message_is_signal(m, "org.freedesktop.portal.Request", "Response"); };
    while (!stop)
    {
        while (DBusMessage* raw = dbus_connection_pop_message(bus.get()))
        {
            Message message(raw);
            if (handle)
            {
                if (isResponse(raw) && dbus_message_has_path(raw, handle->c_str()))
                    return readResponse(raw);
                continue;
            }
            if (isResponse(raw))
            {
                early.push_back(std::move(message));
                continue;
            }
            if (dbus_message_get_reply_serial(raw) != serial)
                continue;
            const char* handleText = nullptr;
            if (dbus_message_get_type(raw) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
                !dbus_message_get_args(raw, &error, DBUS_TYPE_OBJECT_PATH, &handleText, DBUS_TYPE_INVALID))
            {
                dbus_error_free(&error);
                return unavailable; // no portal, or one without a file chooser
            }
            handle = handleText;
            for (const Message& m : early)
                if (dbus_message_has_path(m.get(), handle->c_str()))
                    return readResponse(m.get());
            early.clear();
        }
        if (!handle && std::chrono::steady_clock::now() > replyDeadline)
            return unavailable;
        if (!dbus_connection_read_write(bus.get(), 100))
            return handle ? ChooserOutcome{ChooserOutcome::Kind::Cancelled, {}}
                          : unavailable; // the bus went away
    }
    if (handle)
        closeRequest(bus.get(), *handle);
    return {ChooserOutcome::Kind::Cancelled, {}};
}

} // namespace VexaGuiHosting
