#include "hosting/x11/file_chooser_session.h"

#include "hosting/x11/external_file_chooser.h"
#include "hosting/x11/portal_file_chooser.h"

#include <vector>

namespace VexaGuiHosting
{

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
        for (Retired& r : retired_)
            r.thread.join();
    }
    void add(std::thread thread, std::shared_ptr<FileChooserSession::Shared> shared)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        joinEnded();
        retired_.push_back({std::move(thread), std::move(shared)});
    }
    void joinEnded()
    {
        std::erase_if(retired_,
                      [](Retired& r)
                      {
                          if (!r.shared->ended)
                              return false;
                          r.thread.join(); // it has returned, or is about to
                          return true;
                      });
    }

private:
    struct Retired
    {
        std::thread thread;
        std::shared_ptr<FileChooserSession::Shared> shared;
    };
    std::mutex mutex_;
    std::vector<Retired> retired_;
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
    worker_ = std::thread(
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
        });
}

FileChooserSession::~FileChooserSession()
{
    shared_->stop = true;
    if (shared_->ended)
        worker_.join();
    else
        retiredWorkers().add(std::move(worker_), shared_);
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
    if (!request.save || request.defaultExtension.empty() || hasExtension)
        return path;
    return path + "." + request.defaultExtension;
}

} // namespace VexaGuiHosting
