#pragma once
// The window backend on Win32: the frame's child windows (hosting/win32/win32_child_window.h),
// menus with TrackPopupMenu, the text box as an EDIT control inside the frame's window, OK/Cancel
// boxes with MessageBoxW and file choosers with the common item dialog (IFileOpenDialog,
// IFileSaveDialog). Messages reach the windows through the host's own message loop; a menu, box or
// chooser opens from that loop after its open call returned (a message posted to a message-only
// window of ours), in Windows' own modal loop, which keeps dispatching the host's messages and our
// timers. Everything here: [UI thread].

#include "hosting/i_window_backend.h"
#include "hosting/win32/win32_child_window.h"
#include "hosting/win32/win32_window_class.h"

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>

namespace VexaGuiHosting
{

class Win32WindowBackend final : public IWindowBackend
{
public:
    // `paintMaker` gives the drawing layer's context over a child window's back buffer,
    // `swapChainMaker` its swap chain where one can be made (none: the back buffer always).
    explicit Win32WindowBackend(DibPaintMaker paintMaker, SwapChainMaker swapChainMaker = {});
    // Every window made through it must be gone; work still posted is dropped.
    ~Win32WindowBackend() override;
    Win32WindowBackend(const Win32WindowBackend&) = delete;
    Win32WindowBackend& operator=(const Win32WindowBackend&) = delete;

    // `parent` is an HWND; null when it is none or the window cannot be made.
    std::unique_ptr<IChildWindow> createChildWindow(uintptr_t parent, IWindowEvents& events) override;
    // Dispatches the thread's pending messages (a WM_QUIT met is posted again for the host's loop).
    void dispatchEvents() override;
    // The host's message loop dispatches our windows' messages: the tick has nothing to fetch.
    bool dispatchOnTick() override { return false; }
    int eventDescriptor() const override { return -1; }
    int32_t modifierKeyState() const override { return keyModifiers(); }
    std::unique_ptr<IPopup> openMenu(IChildWindow& owner, const MenuRequest& request,
                                     std::function<void(int32_t)> done) override;
    std::unique_ptr<IPopup> openTextBox(IChildWindow& owner, const TextBoxRequest& request,
                                        const std::string& text,
                                        std::function<void(std::optional<std::string>)> done) override;
    std::unique_ptr<IPopup> openOkCancel(IChildWindow& owner, const std::string& caption,
                                         const std::string& message, std::function<void(bool)> done) override;
    void startFileChooser(IChildWindow* owner, const FileChooserRequest& request,
                          FileChooserDone done) override;

    // Runs `work` from the message loop, after the current message is handled.
    void post(std::function<void()> work);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void runPosted();

    DibPaintMaker paintMaker_;
    SwapChainMaker swapChainMaker_;
    WindowClassUse class_;
    HWND messages_ = nullptr;
    std::deque<std::function<void()>> posted_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The menu Windows shows for `entries` (column breaks as MF_MENUBARBREAK); the caller destroys it.
HMENU buildPopupMenu(const std::vector<MenuEntry>& entries);

} // namespace VexaGuiHosting
