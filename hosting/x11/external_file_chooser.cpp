/*
 * Runs an external file chooser and reads the chosen path from its standard output.
 * fileChooserCommands builds a zenity command and a kdialog command from the request.
 * runExternalFileChooser tries them in that order, skips any that cannot start, and answers from
 * the first one that starts. The stop flag is checked every 100 ms, and a stopped or lingering
 * program gets SIGTERM, then SIGKILL after 500 ms. A non-zero exit, a signal or empty output
 * counts as Cancelled; Unavailable means no command could start.
 */
#include "hosting/x11/external_file_chooser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace VexaGuiHosting
{
namespace
{
// Joins folder and file name with one slash: "/home" and "a.txt" give "/home/a.txt", while "/tmp/"
// and "x" give "/tmp/x". A name "-x" alone becomes "./-x".
std::string startPath(const FileChooserRequest& request)
{
    std::string path = request.startFolder;
    if (!path.empty() && !request.startFileName.empty() && path.back() != '/')
        path += '/';
    path += request.startFileName;
    // A path that reads as an option is given relative to the current folder.
    if (!path.empty() && path.front() == '-')
        path = "./" + path;
    return path;
}

// Glob patterns of one file type joined by `separator`: extensions "png" and "*" give "*.png *".
std::string patterns(const FileType& type, const char* separator)
{
    std::string out;
    for (const std::string& e : type.extensions)
        out += (out.empty() ? "" : separator) + (e == "*" ? std::string("*") : "*." + e);
    return out;
}

// Spawns `argv` with its standard output on a pipe; -1 when it cannot start.
pid_t spawnWithOutput(const std::vector<std::string>& argv, int* readEnd)
{
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action gives it stdout as a new
    // descriptor, which exec leaves open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once, so reading sees end of file once the child's stdout
    // closes.
    close(fds[1]);
    if (failed != 0)
    {
        close(fds[0]);
        return -1;
    }
    *readEnd = fds[0];
    return pid;
}

// The exit status of `pid`, once it has ended.
int waitFor(pid_t pid)
{
    int status = 0;
    // Retries only when a signal interrupts the wait. Any other error returns the status as it
    // stood, 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return status;
}

// Waits for `pid` to end while `stop` is not set: true, with its exit status, when it has ended.
bool waitUnlessStopped(pid_t pid, const std::atomic<bool>& stop, int* status)
{
    while (!stop)
    {
        const pid_t ended = waitpid(pid, status, WNOHANG);
        // An error other than EINTR, such as a child already reaped, also counts as ended.
        if (ended == pid || (ended < 0 && errno != EINTR))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Asks `pid` to end, and ends it when it has not within a short grace: a program that ignores
// SIGTERM must not hold the worker, which the library's unload joins.
int endProgram(pid_t pid)
{
    constexpr auto kGrace = std::chrono::milliseconds(500);
    // The status from the polling loop is returned only when the program ended. Otherwise SIGKILL
    // and a blocking wait reap it.
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kGrace;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    return waitFor(pid);
}
} // namespace

std::vector<std::vector<std::string>> fileChooserCommands(const FileChooserRequest& request,
                                                          uintptr_t parentWindow)
{
    const std::string start = startPath(request);
    std::vector<std::string> zenity{"zenity", "--file-selection"};
    // zenity's --attach takes the parent window id in decimal.
    if (parentWindow != 0)
        zenity.push_back("--attach=" + std::to_string(parentWindow));
    if (request.save)
    {
        zenity.emplace_back("--save");
        zenity.emplace_back("--confirm-overwrite");
    }
    if (!start.empty())
        zenity.push_back("--filename=" + start);
    std::string kdialogFilter;
    for (const FileType& type : request.types)
    {
        zenity.push_back("--file-filter=" + type.description + " | " + patterns(type, " "));
        // kdialog's filter is one line per type, patterns then '|' then the description, e.g.
        // "*.png *.jpg|Images".
        kdialogFilter += (kdialogFilter.empty() ? "" : "\n") + patterns(type, " ") + "|" + type.description;
    }
    // kdialog is always given a start path, "." when the request has none.
    std::vector<std::string> kdialog{"kdialog", request.save ? "--getsavefilename" : "--getopenfilename",
                                     start.empty() ? std::string(".") : start};
    if (!kdialogFilter.empty())
        kdialog.push_back(kdialogFilter);
    // Inserted at position 1, so the options read: kdialog --attach <id> --getopenfilename <path>
    // [filter].
    if (parentWindow != 0)
        kdialog.insert(kdialog.begin() + 1, {"--attach", std::to_string(parentWindow)});
    return {zenity, kdialog};
}

ChooserOutcome runExternalFileChooser(const FileChooserRequest& request, uintptr_t parentWindow,
                                      const std::atomic<bool>& stop)
{
    for (const auto& argv : fileChooserCommands(request, parentWindow))
    {
        int output = -1;
        const pid_t pid = spawnWithOutput(argv, &output);
        if (pid < 0)
            continue;
        std::string text;
        bool ended = false;
        int status = 0;
        // poll waits at most 100 ms, so stop is seen; a timeout or poll error just loops again.
        while (!ended && !stop)
        {
            pollfd p{output, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(output, buffer, sizeof buffer);
            // A read of 0 is end of file, and any error other than EAGAIN or EINTR also ends the
            // reading.
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                ended = true;
        }
        close(output);
        // A program may close its output and go on running: it is waited for only while not
        // stopped.
        if (ended)
            ended = waitUnlessStopped(pid, stop, &status);
        // Reached when stopped or when the program outlives its output; endProgram also reaps it.
        if (!ended)
            status = endProgram(pid);
        // Trailing line ends are trimmed, so "/tmp/a.txt\n" becomes "/tmp/a.txt".
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // Once a program has started, its answer is final: a cancel or failure does not fall
        // through to the next command.
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
            return {ChooserOutcome::Kind::Cancelled, {}};
        return {ChooserOutcome::Kind::Chosen, text};
    }
    return {ChooserOutcome::Kind::Unavailable, {}};
}

} // namespace VexaGuiHosting
