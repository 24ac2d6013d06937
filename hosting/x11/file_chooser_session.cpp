#include "hosting/x11/file_chooser_session.h"

#include "hosting/x11/external_file_chooser.h"
#include "hosting/x11/portal_file_chooser.h"
#include "platform/own_thread.h"
#include "platform/own_threads.h"

#include <sys/stat.h>

#include <vector>

namespace VexaGuiHosting
{

// The thread that runs one chooser, filed with the library's own threads while it runs.
class FileChooserSession::Worker
{
public:
    Worker(std::shared_ptr<Shared> shared, FileChooserRequest request, uintptr_t parentWindow)
        : shared_(std::move(shared)),
          thread_(
              [shared = shared_, request = std::move(request), parentWindow]
              {
                  ChooserOutcome outcome = askFileChooserPortal(request, parentWindow, shared->stop);
                  if (outcome.kind == ChooserOutcome::Kind::Unavailable && !shared->stop)
                      outcome = runExternalFileChooser(request, parentWindow, shared->stop);
                  {
                      std::lock_guard<std::mutex> lock(shared->mutex);
                      shared->outcome = std::move(outcome);
                  }
                  shared->ended = true;
              })
    {
    }
    // Tells the chooser to end and joins the thread.
    ~Worker()
    {
        filing_.Leave();
        End();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool ended() const { return shared_->ended; }

private:
    // Also what the library's finaliser calls. Does nothing once the thread is joined.
    void End()
    {
        shared_->stop = true;
        if (thread_.joinable())
            thread_.join();
    }

    std::shared_ptr<Shared> shared_;
    platform::OwnThread thread_;
    platform::OwnThreadFiling filing_{[](void* self) { static_cast<Worker*>(self)->End(); }, this};
};

namespace
{
// Workers of sessions that closed before their chooser ended: joined once they have ended, and
// all of them when the library goes (its code must outlive them).
class RetiredWorkers
{
public:
    ~RetiredWorkers()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        retired_.clear();
    }
    void add(std::unique_ptr<FileChooserSession::Worker> worker)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(retired_,
                      [](const auto& w) { return w->ended(); }); // each has returned, or is about to
        retired_.push_back(std::move(worker));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<FileChooserSession::Worker>> retired_;
};

RetiredWorkers& retiredWorkers()
{
    static RetiredWorkers workers;
    return workers;
}
} // namespace

FileChooserSession::FileChooserSession(FileChooserRequest request, uintptr_t parentWindow)
    : shared_(std::make_shared<Shared>())
{
    retiredWorkers(); // made before the first worker, so it goes after the last
    worker_ = std::make_unique<Worker>(shared_, std::move(request), parentWindow);
}

FileChooserSession::~FileChooserSession()
{
    shared_->stop = true;
    if (!shared_->ended)
        retiredWorkers().add(std::move(worker_));
}

std::optional<ChooserOutcome> FileChooserSession::outcome()
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->outcome;
}

std::string withDefaultExtension(const FileChooserRequest& request, const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    struct stat status
    {
    };
    const bool somethingElse = lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    if (!request.save || request.defaultExtension.empty() || hasExtension || somethingElse)
        return path;
    return path + "." + request.defaultExtension;
}

} // namespace VexaGuiHosting
