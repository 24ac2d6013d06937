#pragma once
// A file chooser run on a worker thread, so that the host's run loop never waits for it: the
// desktop's file chooser portal (org.freedesktop.portal.FileChooser on the session bus) first,
// then "zenity", then "kdialog". The UI thread starts it and asks for the outcome on its ticks.

#include "hosting/i_window_backend.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace VexaGuiHosting
{

struct ChooserOutcome
{
    enum class Kind
    {
        Chosen,     // `path` holds the file, as the chooser gave it
        Cancelled,  // the user closed the chooser without a file
        Unavailable // no chooser could be opened
    };
    Kind kind = Kind::Unavailable;
    std::string path; // UTF-8
};

class FileChooserSession
{
public:
    // Starts the worker; `parentWindow` (an X11 window id, 0 for none) is the window the chooser
    // is placed over. [UI thread]
    FileChooserSession(FileChooserRequest request, uintptr_t parentWindow);
    // Tells a chooser still open to end (the portal's request is closed, the program is ended)
    // and returns without waiting: the worker finishes on its own and is joined later, by the
    // next session or when the library is unloaded. A worker is filed with the library's own
    // threads from its start (platform/own_threads.h), so a library unloaded with a chooser open,
    // its session never ended, ends it too. [UI thread]
    ~FileChooserSession();
    FileChooserSession(const FileChooserSession&) = delete;
    FileChooserSession& operator=(const FileChooserSession&) = delete;

    // The outcome once the chooser has ended; none while it is open. [UI thread, does not wait]
    std::optional<ChooserOutcome> outcome();

    // What the worker shares with the session; the worker holds it until it ends.
    struct Shared
    {
        std::atomic<bool> stop{false};
        std::atomic<bool> ended{false};
        std::mutex mutex;
        std::optional<ChooserOutcome> outcome;
    };

    // The thread that runs the chooser (file_chooser_session.cpp).
    class Worker;

private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Worker> worker_;
};

// `path` with the request's default extension when the request saves, the file name has no
// extension and nothing but a regular file is at `path`; else `path` unchanged. A folder or a link
// (even one that leads nowhere) the user chose keeps its name, so that the save says what is there
// instead of writing a file beside it. [any thread]
std::string withDefaultExtension(const FileChooserRequest& request, const std::string& path);

} // namespace VexaGuiHosting
