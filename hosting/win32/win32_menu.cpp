/*
 * Turns a tree of menu entries into a Win32 popup menu and shows it as an asynchronous popup.
 * buildPopupMenu maps each entry's marks to menu flags and recurses for submenus. openMenu copies
 * the request, then posts the work, so the menu opens only after the call returns. Inside the
 * posted work, TrackPopupMenu hands back the chosen command. The ModalState is shared with the
 * returned ModalPopup: dropping the popup ends a running menu through EndMenu and stops the
 * answer.
 */
#include "hosting/win32/win32_popup.h"
#include "hosting/win32/win32_window_backend.h"

#include "platform/windows/wide_text.h"

namespace VexaGuiHosting
{
using platform::windows::toUtf8;
using platform::windows::toWide;

// The flags add up, so one entry can be, for example, checked and grayed at once. A separator
// still receives its text and command.
HMENU buildPopupMenu(const std::vector<MenuEntry>& entries)
{
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return nullptr;
    for (const MenuEntry& entry : entries)
    {
        UINT flags = MF_STRING;
        if (entry.grayed)
            flags |= MF_GRAYED;
        if (entry.columnBreak)
            flags |= MF_MENUBARBREAK;
        if (entry.checked)
            flags |= MF_CHECKED;
        if (entry.separator)
            flags |= MF_SEPARATOR;
        const std::wstring text = toWide(entry.text);
        if (entry.isSubmenu)
        {
            // A submenu that cannot be built leaves no item. One that is built but not attached is
            // destroyed here, since only an attached submenu is freed with its parent.
            HMENU submenu = buildPopupMenu(entry.submenu);
            if (submenu != nullptr &&
                !AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), text.c_str()))
                DestroyMenu(submenu);
        }
        else
            AppendMenuW(menu, flags, static_cast<UINT_PTR>(entry.command), text.c_str());
    }
    return menu;
}

std::unique_ptr<IPopup> Win32WindowBackend::openMenu(IChildWindow& owner, const MenuRequest& request,
                                                     std::function<void(int32_t)> done)
{
    auto state = std::make_shared<ModalState>();
    const HWND ownerWindow = reinterpret_cast<HWND>(owner.nativeHandle());
    // The entries are copied because the posted work runs after the caller's request may be gone.
    // A null list gives an empty menu.
    const std::vector<MenuEntry> entries =
        request.entries != nullptr ? *request.entries : std::vector<MenuEntry>{};
    const UINT align = request.align == MenuAlign::Centre  ? TPM_CENTERALIGN
                       : request.align == MenuAlign::Right ? TPM_RIGHTALIGN
                                                           : TPM_LEFTALIGN;
    const PixelPoint at = request.screenPoint;
    post(
        [state, ownerWindow, entries, align, at, done = std::move(done)]
        {
            if (state->closed)
                return;
            HMENU menu = buildPopupMenu(entries);
            // Stays 0 when no menu could be made or the owner window is gone. TrackPopupMenu also
            // returns 0 when the menu is dismissed.
            int32_t command = 0;
            if (menu != nullptr && IsWindow(ownerWindow))
            {
                state->running = true;
                // Set only now, so a ModalPopup dropped before this point just marks the state
                // closed and the posted work returns early.
                state->close = [] { EndMenu(); };
                // The command comes back here rather than as WM_COMMAND to the owner.
                command = static_cast<int32_t>(TrackPopupMenu(
                    menu, align | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y,
                    0, ownerWindow, nullptr));
                state->running = false;
            }
            if (menu != nullptr)
                DestroyMenu(menu);
            // Checked again after the loop, because the popup may have been dropped while
            // TrackPopupMenu ran.
            if (!state->closed)
                done(command);
        });
    return std::make_unique<ModalPopup>(state);
}

} // namespace VexaGuiHosting
