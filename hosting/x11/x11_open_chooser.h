#pragma once
// A file chooser the X11 backend has open: the worker running it, then the message box that says
// no chooser could run or asks before replacing a file. [UI thread]

#include "hosting/x11/file_chooser_session.h"
#include "hosting/x11/x11_message_box.h"
#include "hosting/x11/x11_window_backend.h"

#include <memory>
#include <optional>
#include <string>

namespace VexaGuiHosting
{

struct X11WindowBackend::OpenChooser
{
    FileChooserRequest request;
    PixelRect over;     // where its boxes go, in screen pixels
    double scale = 1.0; // their DIP-to-pixel scale: the owner's
    FileChooserDone done;
    std::unique_ptr<FileChooserSession> session; // until its outcome is taken up
    std::unique_ptr<X11MessageBox> box;
    std::optional<bool> boxAnswer;
    std::optional<std::string> path; // the file the box asks about replacing
};

} // namespace VexaGuiHosting
