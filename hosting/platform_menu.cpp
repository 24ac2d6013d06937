/*
 * Builds a nested menu from appendItem calls, then asks the owner window's backend to show it and
 * turns the backend's answer back into the caller's item id. appendItem writes into whichever list
 * is on top of stack_: a sub-menu header pushes its own list, and an end flag pops it. popUp
 * cancels at once when the menu is already open or the owner has no window. Otherwise open_ holds
 * the callback until the backend reports a command.
 */
#include "hosting/platform_menu.h"

#include "hosting/modal_owner.h"

#include "engine/util/float_to_int.h"

namespace VexaGuiHosting
{

PGCC_PlatformMenu::PGCC_PlatformMenu(std::shared_ptr<FrameLink> owner, const float pixelRect[4], float scale)
    : owner_(std::move(owner)), rect_{pixelRect[0], pixelRect[1], pixelRect[2], pixelRect[3]}, scale_(scale)
{
    // The root is always at the bottom, so appendItem always has a list to write into, and the end
    // flag never pops it.
    stack_.push_back(&root_);
}

int32_t PGCC_PlatformMenu::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return vexa::drawing::answerQuery(this, iid, {vexa_gui::IID_IMpPlatformMenu}, out);
}

int32_t PGCC_PlatformMenu::appendItem(const char* text, int32_t id, int32_t flags)
{
    MenuEntry entry;
    entry.text = text != nullptr ? text : "";
    entry.grayed = (flags & kMenuGrayed) != 0;
    entry.columnBreak = (flags & kMenuBreak) != 0;
    entry.checked = (flags & kMenuChecked) != 0;
    entry.separator = (flags & kMenuSeparator) != 0;
    std::vector<MenuEntry>& top = *stack_.back();
    if ((flags & (kMenuSubmenuStart | kMenuSubmenuEnd)) == 0)
    {
        // Every non-header item, separators included, takes the next position: the first gets
        // command 1 with ids_[0] holding its id.
        ids_.push_back(id);
        entry.command = static_cast<int32_t>(ids_.size());
        top.push_back(std::move(entry));
    }
    // With both start and end flags, the header is pushed and its list popped in the same call,
    // leaving an empty sub-menu.
    if ((flags & kMenuSubmenuStart) != 0)
    {
        entry.isSubmenu = true;
        top.push_back(std::move(entry));
        // Only the top menu grows, so the menus below it on the stack never move.
        stack_.push_back(&top.back().submenu);
    }
    if ((flags & kMenuSubmenuEnd) != 0 && stack_.size() > 1)
        stack_.pop_back();
    return 0;
}

int32_t PGCC_PlatformMenu::setHorizontalAlign(int32_t align)
{
    // For example, an align of 1 gives Right.
    align_ = align == 0 ? MenuAlign::Left : (align == 2 ? MenuAlign::Centre : MenuAlign::Right);
    return 0;
}

int32_t PGCC_PlatformMenu::popUp(vexa_gui::ICompletionCallback* callback)
{
    // A call refused because the menu is open leaves chosenId_ to the open call.
    if (!open_.isOpen())
        chosenId_ = 0; // until an item is chosen
    auto owner = modalOwner(owner_);
    if (open_.isOpen() || !owner || owner->window == nullptr)
    {
        PopUpGuard guard(this, callback);
        guard.complete(vexa::MP_CANCEL);
        return 0;
    }
    const PixelPoint origin = owner->window->clientOrigin();
    MenuRequest request;
    request.entries = &root_;
    // Left and top are truncated and then offset: left 10.7 with origin.x 100 gives 110.
    request.screenPoint = {truncToInt32(rect_[0]) + origin.x, truncToInt32(rect_[1]) + origin.y};
    request.align = align_;
    request.scale = scale_;
    // A backend may answer before it returns, and the callback may drop the dialog's last
    // reference: both stay alive until popUp returns.
    const PopUpGuard alive(this, callback);
    open_.begin(this, callback, owner_);
    open_.keep(owner->backend->openMenu(*owner->window, request,
                                        [this](int32_t command)
                                        {
                                            // Command 3 gives ids_[2]. A command of 0 or one past
                                            // the ids maps to chosenId 0 and a cancel.
                                            const int32_t r = command - 1;
                                            const bool chosen =
                                                r >= 0 && r < static_cast<int32_t>(ids_.size());
                                            chosenId_ = chosen ? ids_[static_cast<std::size_t>(r)] : 0;
                                            open_.complete(chosen ? vexa::MP_OK : vexa::MP_CANCEL);
                                        }));
    return 0;
}

} // namespace VexaGuiHosting
