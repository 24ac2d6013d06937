/*
 * Writes a file whose target is replaced only once the new contents are whole. The constructor
 * resolves the save target, removes what killed processes left beside it, and opens an unnamed
 * O_TMPFILE in the target's folder, or else a registered "NAME.partial-PID-N" file. write and
 * writeAt discard everything at the first failure. putInPlace syncs, hands on the old target's
 * mode, gives an unnamed file a partial name, closes, then renames over the target.
 * removeUnfinishedFilesWhenStopped makes SIGINT, SIGTERM and SIGHUP delete registered partial
 * files before the process ends.
 */
#include "platform/replace_file.h"

#include "platform/paths.h"
#include "platform/unfinished_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform
{
namespace
{
std::string systemError(int number)
{
    return std::generic_category().message(number);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", "dir/a.txt" gives "dir".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether "NAME.partial-PID-N" beside a target is what a process killed outright left: no process
// PID runs, or this process has that PID and did not make the file (a process of an earlier boot
// had it).
bool isLeftover(const std::string& file, uint64_t pid)
{
    if (pid == static_cast<uint64_t>(::getpid()))
        return !unfinished_files::isOurs(file);
    const auto process = static_cast<pid_t>(pid);
    // Signal 0 only probes; ESRCH alone marks the process gone, so EPERM keeps the file. The round
    // trip through pid_t rejects a PID that does not fit, and process > 0 keeps kill away from 0
    // and -1, which address groups of processes.
    return static_cast<uint64_t>(process) == pid && process > 0 && ::kill(process, 0) != 0 && errno == ESRCH;
}

void removeLeftovers(const std::string& target)
{
    unfinished_files::forEachLeftover(target,
                                      [](const std::string& file, uint64_t pid)
                                      {
                                          if (isLeftover(file, pid))
                                              ::unlink(file.c_str());
                                      });
}

// Makes "NAME.partial-PID-N" beside `target` through `make` (which answers 0, or -1 with errno set);
// the path made, or empty with `error` saying why.
template <class Make> std::string makeBeside(const std::string& target, std::string* error, Make make)
{
    // Receives the name that was in the way when makeUnfinished reports one.
    std::string taken;
    const std::string made = unfinished_files::makeUnfinished(
        target, static_cast<uint64_t>(::getpid()),
        [&](const std::string& path)
        {
            if (make(path) == 0)
                return unfinished_files::Making::Made;
            // An existing name is answered as Taken, not as a failure, and leaves error untouched.
            if (errno == EEXIST)
                return unfinished_files::Making::Taken;
            *error = systemError(errno);
            return unfinished_files::Making::Failed;
        },
        &taken);
    // The error then names the file in the way instead of carrying an errno text.
    if (made.empty() && !taken.empty())
        *error = utf8Path(fileSystemPath(taken).filename()) + " is in the way (it exists)";
    return made;
}

void removeName(const char* path)
{
    ::unlink(path);
}

void onStop(int signal)
{
    // Removes the registered partial files, restores the default action and raises the signal
    // again, so the process still ends with that signal's usual status.
    unfinished_files::removeAll(removeName);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
} // namespace

ReplacingFile::ReplacingFile(const std::string& path)
{
    const SaveTarget where = saveTargetOf(path);
    if (where.path.empty())
    {
        error_ = where.refusal;
        return;
    }
    target_ = where.path;
    // Runs before a new partial file is made, so stale names beside the target do not pile up.
    removeLeftovers(target_);
    // Unnamed until whole, where the file system can: nothing stays behind whatever ends the
    // process. It is named through /proc when it is put in place.
    int fd = ::open(folderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Without /proc/self/fd the unnamed file could not be linked into place later, so the named
    // way is taken instead.
    if (fd >= 0 && ::access("/proc/self/fd", X_OK) != 0)
    {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
    {
        temporary_ = makeBeside(target_, &error_,
                                [&fd](const std::string& path)
                                {
                                    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                                    return fd < 0 ? -1 : 0;
                                });
        // Returns before handle_ is assigned, with error_ already set by makeBeside.
        if (temporary_.empty())
            return;
    }
    handle_ = fd;
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::discard()
{
    // Closes the descriptor and, for a named partial file, unlinks and unregisters it; a second
    // call finds nothing left to do.
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
    if (!temporary_.empty())
    {
        ::unlink(temporary_.c_str());
        unfinished_files::forget(temporary_);
        temporary_.clear();
    }
}

bool ReplacingFile::write(const void* bytes, std::size_t count)
{
    const char* from = static_cast<const char*>(bytes);
    while (isOpen() && count > 0)
    {
        // Loops over short writes; a write of zero bytes is reported as ENOSPC, and any failure
        // discards the file, so later writes and putInPlace answer false.
        const ssize_t put = ::write(static_cast<int>(handle_), from, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            error_ = systemError(put < 0 ? errno : ENOSPC);
            discard();
            return false;
        }
        from += put;
        count -= static_cast<std::size_t>(put);
    }
    return isOpen();
}

bool ReplacingFile::writeAt(uint64_t offset, const void* bytes, std::size_t count)
{
    const char* from = static_cast<const char*>(bytes);
    while (isOpen() && count > 0)
    {
        // offset moves with each partial write so the next pwrite continues right after it.
        const ssize_t put = ::pwrite(static_cast<int>(handle_), from, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            error_ = systemError(put < 0 ? errno : ENOSPC);
            discard();
            return false;
        }
        from += put;
        offset += static_cast<uint64_t>(put);
        count -= static_cast<std::size_t>(put);
    }
    return isOpen();
}

bool ReplacingFile::putInPlace()
{
    if (!isOpen())
        return false;
    const int fd = static_cast<int>(handle_);
    // Made with the ordinary mode and umask; a file that is replaced hands on its own mode.
    struct stat existing
    {
    };
    // fsync comes first so the bytes are on disk before the rename makes them visible; a failing
    // stat (no target yet) skips fchmod, and 07777 keeps the permission and special bits without
    // the file-type bits.
    bool placed = ::fsync(fd) == 0 &&
                  (::stat(target_.c_str(), &existing) != 0 || ::fchmod(fd, existing.st_mode & 07777) == 0);
    // An unnamed file is named by linking /proc/self/fd/N; AT_SYMLINK_FOLLOW links the file the
    // descriptor stands for, not the link itself.
    if (placed && temporary_.empty())
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        temporary_ =
            makeBeside(target_, &error_,
                       [&self](const std::string& path) {
                           return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
                       });
        placed = !temporary_.empty();
    }
    else if (!placed)
    {
        error_ = systemError(errno);
    }
    // Cleared before close, so the descriptor is closed only once whatever follows.
    handle_ = -1;
    if (::close(fd) != 0 && placed)
    {
        error_ = systemError(errno);
        placed = false;
    }
    // The rename replaces the target within one folder, so readers see either the old or the whole
    // new file.
    if (placed && std::rename(temporary_.c_str(), target_.c_str()) != 0)
    {
        error_ = systemError(errno);
        placed = false;
    }
    // On failure the partial name is removed; on success it has become the target's name, so only
    // its registration is dropped.
    if (!temporary_.empty())
    {
        if (!placed)
            ::unlink(temporary_.c_str());
        unfinished_files::forget(temporary_);
        temporary_.clear();
    }
    return placed;
}

void removeUnfinishedFilesWhenStopped()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction action
        {
        };
        // A signal that is already ignored stays ignored, and one whose action cannot be read is
        // skipped.
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        action = {};
        action.sa_handler = onStop;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace platform
