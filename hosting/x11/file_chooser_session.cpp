#include "hosting/x11/file_chooser_session.h"

#include "hosting/x11/external_file_chooser.h"
#include "hosting/x11/portal_file_chooser.h"

namespace VexaGuiHosting
{

FileChooserSession::FileChooserSession(FileChooserRequest request, uintptr_t parentWindow)
{
    worker_ = std::thread(
        [this, request = std::move(request), parentWindow]
        {
            ChooserOutcome outcome = askFileChooserPortal(request, parentWindow, stop_);
            if (outcome.kind == ChooserOutcome::Kind::Unavailable && !stop_)
                outcome = runExternalFileChooser(request, parentWindow, stop_);
            std::lock_guard<std::mutex> lock(mutex_);
            outcome_ = std::move(outcome);
        });
}

FileChooserSession::~FileChooserSession()
{
    stop_ = true;
    worker_.join();
}

std::optional<ChooserOutcome> FileChooserSession::outcome()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_;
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
