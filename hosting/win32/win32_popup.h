#pragma once
// What the Win32 menus and boxes share: the state of one that Windows runs in its own modal loop,
// and the popup object its caller holds. [UI thread]

#include "hosting/i_window_backend.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace VexaGuiHosting
{

struct ModalState
{
    bool closed = false;         // the caller dropped it: it must not open, or answer
    bool running = false;        // Windows' modal loop for it runs now
    HWND window = nullptr;       // its window, once known
    std::function<void()> close; // ends the running modal loop without an answer
};

// Dropping it closes what it stands for at once, without an answer.
class ModalPopup final : public IPopup
{
public:
    explicit ModalPopup(std::shared_ptr<ModalState> state) : state_(std::move(state)) {}
    ~ModalPopup() override
    {
        state_->closed = true;
        if (state_->running && state_->close)
            state_->close();
    }

private:
    std::shared_ptr<ModalState> state_;
};

// The top-level window that holds `window` (the owner of modal boxes and dialogs), or null.
inline HWND topLevelOf(HWND window)
{
    return window != nullptr && IsWindow(window) ? GetAncestor(window, GA_ROOT) : nullptr;
}

// A message of the backend's own (a chooser that cannot run), in a box that answers nothing.
void tellUser(HWND owner, const std::wstring& caption, const std::wstring& message);

} // namespace VexaGuiHosting
