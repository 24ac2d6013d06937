#include "hosting/win32/win32_popup.h"
#include "hosting/win32/win32_window_backend.h"

#include "platform/windows/wide_text.h"

namespace VexaGuiHosting
{
using platform::windows::toUtf8;
using platform::windows::toWide;

namespace
{
// The box opening now on this thread learns its window from the first activation: the only way
// to reach a message box that must close before it was answered.
thread_local ModalState* opening = nullptr;

LRESULT CALLBACK watchActivation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && opening != nullptr && opening->window == nullptr)
        opening->window = reinterpret_cast<HWND>(wParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

std::unique_ptr<IPopup> Win32WindowBackend::openOkCancel(IChildWindow& owner, const std::string& caption,
                                                         const std::string& message,
                                                         std::function<void(bool)> done)
{
    auto state = std::make_shared<ModalState>();
    const HWND ownerWindow = reinterpret_cast<HWND>(owner.nativeHandle());
    post(
        [state, ownerWindow, caption = toWide(caption), message = toWide(message), done = std::move(done)]
        {
            if (state->closed)
                return;
            HHOOK hook = SetWindowsHookExW(WH_CBT, &watchActivation, nullptr, GetCurrentThreadId());
            ModalState* outer = opening;
            opening = state.get();
            state->running = true;
            state->close = [raw = state.get()]
            {
                if (raw->window != nullptr)
                    PostMessageW(raw->window, WM_COMMAND, IDCANCEL, 0);
            };
            const int answer = MessageBoxW(topLevelOf(ownerWindow), message.c_str(), caption.c_str(),
                                           MB_OKCANCEL | MB_ICONQUESTION);
            state->running = false;
            opening = outer;
            if (hook != nullptr)
                UnhookWindowsHookEx(hook);
            if (!state->closed)
                done(answer == IDOK);
        });
    return std::make_unique<ModalPopup>(state);
}

// A message of the backend's own, when a chooser cannot run: it answers nothing.
void tellUser(HWND owner, const std::wstring& caption, const std::wstring& message)
{
    MessageBoxW(topLevelOf(owner), message.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

} // namespace VexaGuiHosting
