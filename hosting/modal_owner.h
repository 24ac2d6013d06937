#pragma once
// What a platform menu or dialog needs of the frame that made it while it is open: the window
// backend, the owner window and the frame's tick. [UI thread]

#include "hosting/drawing_frame.h"
#include "hosting/i_window_backend.h"

#include "sdk/mp_gui_api.h"

#include <memory>
#include <optional>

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
