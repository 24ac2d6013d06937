#pragma once
// PGCC_PlatformMenu: the popup menu behind IMpGraphicsHost::newPopupMenu. Items and sub-menus are
// collected by appendItem, then popUp shows the menu at the rectangle's top-left corner and returns;
// the choice is reported once, later, from the host's run loop. Counted; the frame hands it out with
// one reference, and an open menu keeps one of its own. [UI thread]

#include "hosting/drawing_frame.h"
#include "hosting/i_window_backend.h"
#include "hosting/modal_owner.h"

#include "drawing/counted.h"
#include "sdk/mp_gui_api.h"

#include <memory>
#include <vector>

namespace VexaGuiHosting
{

// appendItem flags.
inline constexpr int32_t kMenuGrayed = 0x1;
inline constexpr int32_t kMenuBreak = 0x2;
inline constexpr int32_t kMenuChecked = 0x4;
inline constexpr int32_t kMenuSeparator = 0x8;
inline constexpr int32_t kMenuSubmenuStart = 0x10;
inline constexpr int32_t kMenuSubmenuEnd = 0x20;

class PGCC_PlatformMenu final : public vexa::drawing::RefCounted<vexa_gui::IMpPlatformMenu>
{
public:
    // `pixelRect` is (left, top, right, bottom) in the owner window's client pixels; `scale` the
    // frame's vertical DIP-to-pixel scale.
    PGCC_PlatformMenu(std::shared_ptr<FrameLink> owner, const float pixelRect[4], float scale);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    // Flags: 0x1 grayed, 0x2 column break, 0x4 checked, 0x8 separator (which still takes an id
    // position), 0x10 starts a sub-menu with this text (later items go into it; the header gets no
    // id), 0x20 ends the current sub-menu after this call (never the root menu).
    int32_t appendItem(const char* text, int32_t id, int32_t flags) override;
    // 0 left, 2 centre, anything else right.
    int32_t setHorizontalAlign(int32_t align) override;
    // Shows the menu; the callback hears 0 with chosenId set to the item's id, or -3 (and chosenId
    // 0) when nothing was chosen, when the frame has no window, when the menu is open already (for
    // this call) or when the frame's window goes first. Answers 0.
    int32_t popUp(vexa_gui::ICompletionCallback* callback) override;
    // -1 before any popUp.
    int32_t chosenId() override { return chosenId_; }

    const std::vector<MenuEntry>& entries() const { return root_; }
    MenuAlign align() const { return align_; }

private:
    std::shared_ptr<FrameLink> owner_;
    float rect_[4];
    float scale_;
    MenuAlign align_ = MenuAlign::Left;
    std::vector<MenuEntry> root_;
    std::vector<std::vector<MenuEntry>*> stack_; // the menu items go into, the root first
    std::vector<int32_t> ids_;                   // item ids by position - 1
    int32_t chosenId_ = -1;
    OpenPopup open_;
};

} // namespace VexaGuiHosting
