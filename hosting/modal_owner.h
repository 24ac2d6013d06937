#pragma once
// What a platform menu or dialog needs of the frame that made it while it is open: the window
// backend, the owner window and the frame's tick; and the open popup that keeps a menu or box and
// its completion callback alive until the user answers. [UI thread]

#include "hosting/drawing_frame.h"
#include "hosting/i_window_backend.h"

#include "sdk/mp_gui_api.h"

#include <memory>
#include <optional>
#include <string>

namespace VexaGuiHosting
{

struct ModalOwner
{
    IWindowBackend* backend;
    IChildWindow* window; // null when the frame has no window (file choosers still run)
    ModalTick tick;       // the frame's OnTimer, for as long as the frame lives
};

// The frame's backend, window and tick; none when the frame is gone.
std::optional<ModalOwner> modalOwner(const std::shared_ptr<FrameLink>& link);

// One popUp of a menu or box from its start until its answer: holds a reference to the dialog and
// to the callback, the backend's popup, and the place in the frame's list of open popups (the
// frame cancels what is still open when its window goes). The dialog owns it.
class OpenPopup
{
public:
    OpenPopup() = default;
    OpenPopup(const OpenPopup&) = delete;
    OpenPopup& operator=(const OpenPopup&) = delete;

    // From popUp: takes the references and joins the frame's list (none when `link` is null).
    void begin(vexa::IMpUnknown* dialog, vexa_gui::ICompletionCallback* callback,
               std::shared_ptr<FrameLink> link);
    // Keeps the backend's popup, unless the answer already came while it opened.
    void keep(std::unique_ptr<IPopup> popup);
    bool isOpen() const { return dialog_ != nullptr; }
    // Closes the popup, leaves the frame's list, tells the callback `result` and drops the
    // references, the dialog's last: the dialog (and this object) may be gone when it returns.
    // Does nothing when not open.
    void complete(int32_t result);

private:
    vexa::IMpUnknown* dialog_ = nullptr;
    vexa_gui::ICompletionCallback* callback_ = nullptr;
    std::shared_ptr<FrameLink> link_;
    std::unique_ptr<IPopup> popup_;
};

// Queries `out` for vexa::IString and assigns `text` to it: 0, or -2 when it is none (or null).
int32_t assignToString(vexa::IString* out, const std::string& text);

// Keeps a dialog and its completion callback alive while popUp runs: the callback may release the
// dialog (its holder's last reference) from inside `completed`.
class PopUpGuard
{
public:
    PopUpGuard(vexa::IMpUnknown* dialog, vexa_gui::ICompletionCallback* callback);
    ~PopUpGuard();
    PopUpGuard(const PopUpGuard&) = delete;
    PopUpGuard& operator=(const PopUpGuard&) = delete;
    // Tells the callback (once; later calls do nothing).
    void complete(int32_t result);

private:
    vexa::IMpUnknown* dialog_;
    vexa_gui::ICompletionCallback* callback_;
    bool done_ = false;
};

} // namespace VexaGuiHosting
