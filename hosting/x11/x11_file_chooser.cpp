// The X11 backend's file choosers: each runs in a FileChooserSession; the event dispatch takes up
// its outcome, adds the default extension, asks before replacing a file the extension led to, and
// says so in a box when no chooser could run.

#include "hosting/x11/screen_dpi.h"
#include "hosting/x11/x11_child_window.h"
#include "hosting/x11/x11_open_chooser.h"
#include "hosting/x11/x11_window_backend.h"

#include <sys/stat.h>

namespace VexaGuiHosting
{
namespace
{
bool fileExists(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

std::string fileName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

X11WindowBackend::X11WindowBackend(Display* display) : display_(display) {}

void X11WindowBackend::startFileChooser(IChildWindow* owner, const FileChooserRequest& request,
                                        FileChooserDone done)
{
    auto chooser = std::make_unique<OpenChooser>();
    chooser->request = request;
    chooser->done = std::move(done);
    const int screenWidth = DisplayWidth(display_, DefaultScreen(display_));
    const int screenHeight = DisplayHeight(display_, DefaultScreen(display_));
    chooser->over = {0, 0, screenWidth, screenHeight};
    chooser->scale = screenDpi(display_) / kDefaultDpi;
    uintptr_t parent = 0;
    if (owner != nullptr)
    {
        chooser->over = screenRectOf(*owner);
        chooser->scale = owner->dpiY() / kDefaultDpi;
        parent = owner->nativeHandle();
    }
    chooser->session = std::make_unique<FileChooserSession>(request, parent);
    choosers_.push_back(std::move(chooser));
}

void X11WindowBackend::serviceFileChoosers()
{
    // `done` may open another chooser or dispatch again: each finished chooser leaves the list
    // before it is told.
    for (size_t i = 0; i < choosers_.size();)
    {
        OpenChooser& c = *choosers_[i];
        std::optional<std::optional<std::string>> answer;
        if (c.box)
        {
            if (c.boxAnswer)
                answer = *c.boxAnswer && c.path ? c.path : std::nullopt;
        }
        else if (auto outcome = c.session->outcome())
        {
            c.session.reset();
            auto ask = [&](std::string caption, std::string message, std::string confirm, std::string cancel)
            {
                OpenChooser* self = &c;
                c.box = std::make_unique<X11MessageBox>(
                    *this, c.over, c.scale, std::move(caption), std::move(message), std::move(confirm),
                    std::move(cancel), [self](bool ok) { self->boxAnswer = ok; });
            };
            if (outcome->kind == ChooserOutcome::Kind::Unavailable)
                ask("No file chooser",
                    "No file chooser could be opened: install xdg-desktop-portal, zenity or kdialog.", "OK",
                    "");
            else if (outcome->kind == ChooserOutcome::Kind::Cancelled)
                answer = std::optional<std::string>();
            else
            {
                const std::string path = withDefaultExtension(c.request, outcome->path);
                // The chooser asked about the name it gave; a name the extension made is asked here.
                if (path != outcome->path && fileExists(path))
                {
                    c.path = path;
                    ask("Replace file?", "\"" + fileName(path) + "\" already exists. Replace it?", "Replace",
                        "Cancel");
                }
                else
                    answer = path;
            }
        }
        if (!answer)
        {
            ++i;
            continue;
        }
        std::unique_ptr<OpenChooser> finished = std::move(choosers_[i]);
        choosers_.erase(choosers_.begin() + static_cast<ptrdiff_t>(i));
        finished->box.reset();
        XFlush(display_);
        finished->done(std::move(*answer));
    }
}

} // namespace VexaGuiHosting
