/*
 * Shows a menu as a stack of X11 popups, one Level per open menu, and reports the chosen command
 * once. openMenu builds a MenuSession, and openRoot lays out the entries, keeps them on the screen
 * and opens the top level. Hovering a sub-menu header, or Right/Return on it, pushes a Level;
 * highlighting elsewhere, Escape or Left pops deeper ones. Only the top popup grabs, so every
 * level's events reach handle, which hit-tests screen points from the deepest level outwards.
 * finish answers with the command, or 0 for a click outside, Escape at the top or an empty menu,
 * and later events are ignored.
 */
#include "hosting/x11/x11_popup.h"
#include "hosting/x11/x11_window_backend.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace VexaGuiHosting
{
namespace
{
bool choosable(const MenuEntry& e)
{
    // A command of 0 is the answer for "nothing chosen", so only positive commands can be chosen.
    return !e.isSubmenu && !e.separator && !e.grayed && e.command > 0;
}

// Where the keys may take the highlight: items and sub-menu headers that are not grayed.
bool reachable(const MenuEntry& e)
{
    return !e.separator && !e.grayed;
}

// One open menu: the top menu or a sub-menu.
struct Level
{
    // Points into the caller's entries or a parent entry's submenu, which must outlive this level.
    const std::vector<MenuEntry>* entries = nullptr;
    std::vector<PixelRect> items; // screen rectangles, one per entry
    // -1 means no entry is highlighted.
    int32_t highlighted = -1;
    std::unique_ptr<X11Popup> popup;
};

class MenuSession final : public X11PopupSession
{
public:
    MenuSession(X11WindowBackend& backend, float scale, std::function<void(int32_t)> done)
        : X11PopupSession(backend), done_(std::move(done)), itemHeight_(popupPixels(20.0, scale)),
          separatorHeight_(popupPixels(7.0, scale)), textHeight_(popupPixels(11.0, scale)),
          clickSlop_(popupPixels(4.0, scale))
    {
        Display* display = backend.display();
        // The whole default screen, which menus are kept inside by fit.
        screen_ = {0, 0, DisplayWidth(display, DefaultScreen(display)),
                   DisplayHeight(display, DefaultScreen(display))};
        // The press that opened the menu ends with a release where the pointer is now.
        const PointerState pointer = queryPointer(display, DefaultRootWindow(display));
        // Root coordinates, compared against motion with clickSlop_ to tell a drag from the
        // opening click.
        openedAt_ = pointer.root;
    }

    // Opens the top menu with its `align`ed edge at `at`, flipped or moved to stay on the screen.
    // An empty menu answers 0 at once.
    void openRoot(const std::vector<MenuEntry>& entries, PixelPoint at, MenuAlign align)
    {
        if (entries.empty())
        {
            // No popup is opened, so no grab is taken.
            finish(0);
            return;
        }
        // Laid out at the origin only to learn the size before choosing the position.
        const PixelPoint size = layout(entries, {0, 0}).second;
        int32_t left = at.x;
        if (align == MenuAlign::Centre)
            left -= size.x / 2;
        else if (align == MenuAlign::Right)
            left -= size.x;
        int32_t top = at.y;
        // Flips upwards only when the menu overflows below and fits above; otherwise fit pushes it
        // back onto the screen.
        if (top + size.y > screen_.bottom && at.y - size.y >= screen_.top)
            top = at.y - size.y; // opens upwards from the anchor
        open(entries,
             {fit(left, size.x, screen_.left, screen_.right), fit(top, size.y, screen_.top, screen_.bottom)});
    }

private:
    static int32_t fit(int32_t start, int32_t length, int32_t low, int32_t high)
    {
        // Clamps so the span ends by `high`, but `low` wins when the span is longer than the
        // range. With low 0 and high 1920: start 1900 and length 200 give 1720; length 2000 gives
        // 0.
        return std::max(low, std::min(start, high - length));
    }

    // The entries' rectangles with the menu's top-left at `at` (a column break starts a new column
    // at the top; a column is as wide as its widest text), and the menu's size.
    std::pair<std::vector<PixelRect>, PixelPoint> layout(const std::vector<MenuEntry>& entries,
                                                         PixelPoint at) const
    {
        std::vector<PixelRect> rects;
        std::vector<int32_t> widths;     // per column
        std::vector<std::size_t> column; // per entry
        int32_t y = 0;
        int32_t height = 0;
        for (const MenuEntry& e : entries)
        {
            // A column break on the first entry of a column (y still 0) starts no empty column.
            if (widths.empty() || (e.columnBreak && y > 0))
            {
                // Each column is at least 60 px wide.
                widths.push_back(60);
                y = 0;
            }
            const int32_t h = e.separator ? separatorHeight_ : itemHeight_;
            // Room for the text plus three item heights for the check mark at the left and the
            // sub-menu mark at the right. With itemHeight_ 20 and a text 50 px wide, the column is
            // 110.
            widths.back() = std::max(widths.back(), popupTextWidth(e.text, textHeight_) + 3 * itemHeight_);
            // Only the vertical span is known here; left and right are filled in once every
            // column's width is known.
            rects.push_back({0, y, 0, y + h});
            column.push_back(widths.size() - 1);
            y += h;
            height = std::max(height, y);
        }
        std::vector<int32_t> lefts(widths.size(), 0);
        for (std::size_t c = 1; c < widths.size(); ++c)
            lefts[c] = lefts[c - 1] + widths[c - 1];
        for (std::size_t i = 0; i < rects.size(); ++i)
        {
            const int32_t left = at.x + lefts[column[i]];
            rects[i] = {left, at.y + rects[i].top, left + widths[column[i]], at.y + rects[i].bottom};
        }
        const int32_t width = widths.empty() ? 60 : lefts.back() + widths.back();
        // At least 1 px high, so the window never has a zero height.
        return {rects, {width, std::max(height, 1)}};
    }

    void open(const std::vector<MenuEntry>& entries, PixelPoint topLeft)
    {
        // Laid out at the final position, so the rectangles are in screen coordinates like the
        // pointer's root coordinates.
        auto [rects, size] = layout(entries, topLeft);
        auto level = std::make_unique<Level>();
        level->entries = &entries;
        level->items = std::move(rects);
        level->popup = std::make_unique<X11Popup>(
            backend_, PixelRect{topLeft.x, topLeft.y, topLeft.x + size.x, topLeft.y + size.y},
            [this](XEvent& e) { handle(e); });
        // One grab for the whole menu: its sub-menus take the events through the top menu's.
        if (levels_.empty())
            level->popup->grab();
        levels_.push_back(std::move(level));
        // Repaints every level, not only the new one.
        paintAll();
    }

    // Opens the sub-menu of `level`'s entry `i` beside it, on the left when the right has no room.
    void openSubmenu(std::size_t l, int32_t i)
    {
        // Closes any sub-menu already open from this level or deeper, even when the entry turns
        // out to have no sub-menu to open.
        closeBeyond(l + 1);
        const Level& level = *levels_[l];
        const MenuEntry& entry = (*level.entries)[static_cast<std::size_t>(i)];
        if (!entry.isSubmenu || entry.grayed || entry.submenu.empty())
            return;
        const PixelRect& item = level.items[static_cast<std::size_t>(i)];
        const PixelPoint size = layout(entry.submenu, {0, 0}).second;
        int32_t left = item.right;
        // Moves to the left of the parent menu only when the right overflows and the left fits;
        // fit handles the rest.
        if (left + size.x > screen_.right && level.popup->rect().left - size.x >= screen_.left)
            left = level.popup->rect().left - size.x;
        open(entry.submenu, {fit(left, size.x, screen_.left, screen_.right),
                             fit(item.top, size.y, screen_.top, screen_.bottom)});
    }

    void closeBeyond(std::size_t count)
    {
        while (levels_.size() > count)
            levels_.pop_back();
    }

    void paintAll()
    {
        for (const auto& level : levels_)
            paint(*level);
    }

    void finish(int32_t command)
    {
        // A second answer is dropped, so done_ is handed over once.
        if (answered_)
            return;
        answered_ = true;
        // Hands a copy of done_ to answerLater rather than calling it inside event handling.
        answerLater([done = done_, command] { done(command); });
    }

    void paint(Level& level)
    {
        const PixelRect& box = level.popup->rect();
        level.popup->paint(
            [&](cairo_t* cr)
            {
                for (std::size_t i = 0; i < level.items.size(); ++i)
                {
                    const MenuEntry& e = (*level.entries)[i];
                    const PixelRect& r = level.items[i];
                    // Item rectangles are in screen pixels; painting is relative to the popup's
                    // own top-left.
                    const double x = r.left - box.left;
                    const double y = r.top - box.top;
                    if (e.separator)
                    {
                        cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
                        // A 1 px grey line across the middle of the separator's rectangle, inset 4
                        // px on each side.
                        cairo_rectangle(cr, x + 4, y + r.height() / 2, r.width() - 8, 1);
                        cairo_fill(cr);
                        continue;
                    }
                    if (static_cast<int32_t>(i) == level.highlighted && !e.grayed)
                    {
                        cairo_set_source_rgb(cr, 0.25, 0.45, 0.8);
                        cairo_rectangle(cr, x, y, r.width(), r.height());
                        cairo_fill(cr);
                    }
                    // Grayed text stays grey even when highlighted; the highlighted entry is white
                    // on the blue bar, others black.
                    const uint32_t colour =
                        e.grayed ? 0x909090 : (static_cast<int32_t>(i) == level.highlighted ? 0xFFFFFF : 0);
                    const double textTop = y + (r.height() - textHeight_ * 1.2) / 2;
                    if (e.checked)
                        drawPopupText(cr, "\xE2\x9C\x93", x + 4, textTop, textHeight_, colour);
                    drawPopupText(cr, e.text, x + itemHeight_, textTop, textHeight_, colour);
                    if (e.isSubmenu)
                        drawPopupText(cr, "\xE2\x96\xB8", x + r.width() - itemHeight_, textTop, textHeight_,
                                      colour);
                }
            });
    }

    // The deepest level and entry under the screen point; level -1 when outside every menu.
    std::pair<int32_t, int32_t> hit(int x, int y) const
    {
        // Searches from the deepest level, so a sub-menu covering its parent wins; `l-- > 0`
        // counts down an unsigned index without wrapping.
        for (std::size_t l = levels_.size(); l-- > 0;)
        {
            const Level& level = *levels_[l];
            if (!inside(level.popup->rect(), x, y))
                continue;
            for (std::size_t i = 0; i < level.items.size(); ++i)
                if (inside(level.items[i], x, y))
                    return {static_cast<int32_t>(l), static_cast<int32_t>(i)};
            // Inside a menu but not over an entry, such as a gap below a shorter column.
            return {static_cast<int32_t>(l), -1};
        }
        return {-1, -1};
    }

    void handle(XEvent& e)
    {
        // After an answer the session still receives events until it is destroyed.
        if (answered_)
            return;
        switch (e.type)
        {
        case Expose:
            paintAll();
            break;
        case MotionNotify:
            // Any axis past clickSlop_ counts as moving away from the opening click.
            if (std::abs(e.xmotion.x_root - openedAt_.x) > clickSlop_ ||
                std::abs(e.xmotion.y_root - openedAt_.y) > clickSlop_)
                moved_ = true;
            hover(e.xmotion.x_root, e.xmotion.y_root);
            break;
        case ButtonPress:
            if (!isClickButton(e.xbutton.button))
                break;
            pressed_ = true;
            if (hit(e.xbutton.x_root, e.xbutton.y_root).first < 0)
                finish(0); // a click outside the menu
            break;
        case ButtonRelease:
        {
            if (!isClickButton(e.xbutton.button))
                break;
            // The release that ends the opening click, where it began, chooses nothing.
            if (!pressed_ && !moved_)
                break;
            const auto [l, i] = hit(e.xbutton.x_root, e.xbutton.y_root);
            // A release over a separator, grayed entry or sub-menu header chooses nothing and
            // leaves the menu open.
            if (l >= 0 && i >= 0)
            {
                const MenuEntry& entry =
                    (*levels_[static_cast<std::size_t>(l)]->entries)[static_cast<std::size_t>(i)];
                if (choosable(entry))
                    finish(entry.command);
            }
            break;
        }
        case KeyPress:
            key(keysymOf(e.xkey));
            break;
        default:
            break;
        }
    }

    void key(unsigned long sym)
    {
        // Keys act on the deepest open level only.
        Level& level = *levels_.back();
        const auto& entries = *level.entries;
        // Never 0 here, since empty menus and empty sub-menus are never opened.
        const int32_t count = static_cast<int32_t>(entries.size());
        switch (sym)
        {
        case XK_Escape:
            if (levels_.size() > 1)
                closeDeepest();
            else
                finish(0);
            return;
        case XK_Up:
        case XK_Down:
        {
            // count - 1 steps backwards without a negative modulo: with count 4, Up from 0 gives
            // (0 + 3) % 4 = 3.
            const int32_t step = sym == XK_Down ? 1 : count - 1;
            int32_t i = level.highlighted;
            // At most count tries, so a level with nothing reachable leaves the highlight as it
            // is.
            for (int32_t n = 0; n < count; ++n)
            {
                // With nothing highlighted, Down starts at the first entry and Up at the last.
                i = i < 0 ? (sym == XK_Down ? 0 : count - 1) : (i + step) % count;
                if (reachable(entries[static_cast<std::size_t>(i)]))
                {
                    highlight(levels_.size() - 1, i);
                    return;
                }
            }
            return;
        }
        case XK_Left:
            if (levels_.size() > 1)
                closeDeepest();
            return;
        case XK_Right:
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
        {
            if (level.highlighted < 0)
                return;
            const MenuEntry& entry = entries[static_cast<std::size_t>(level.highlighted)];
            if (entry.isSubmenu)
            {
                openSubmenu(levels_.size() - 1, level.highlighted);
                // A new deepest level means the sub-menu opened; grayed or empty sub-menus open
                // none.
                if (levels_.back().get() != &level)
                    key(XK_Down); // into the sub-menu's first entry
            }
            else if (sym != XK_Right && choosable(entry))
                finish(entry.command);
            return;
        }
        default:
            return;
        }
    }

    void closeDeepest()
    {
        closeBeyond(levels_.size() - 1);
        paintAll();
    }

    // Highlights entry `i` of level `l` (none for -1), closing deeper levels.
    void highlight(std::size_t l, int32_t i)
    {
        // Moving the highlight away from a sub-menu header closes the sub-menus opened from it.
        closeBeyond(l + 1);
        levels_[l]->highlighted = i;
        paintAll();
    }

    void hover(int x, int y)
    {
        const auto [l, i] = hit(x, y);
        // Outside every menu the highlight stays as it is.
        if (l < 0)
            return;
        const std::size_t at = static_cast<std::size_t>(l);
        if (levels_[at]->highlighted == i)
            return; // nothing new (over the header of the open sub-menu, it stays open)
        highlight(at, i);
        // openSubmenu returns after closing deeper levels when the entry has no sub-menu to open.
        if (i >= 0)
            openSubmenu(at, i);
    }

    std::function<void(int32_t)> done_;
    // Pixels at the menu's scale; clickSlop_ is how far the pointer may move and still be at the
    // opening click.
    int32_t itemHeight_, separatorHeight_, textHeight_, clickSlop_;
    PixelRect screen_;
    PixelPoint openedAt_;
    std::vector<std::unique_ptr<Level>> levels_;
    bool pressed_ = false; // a press came since the menu opened
    bool moved_ = false;   // the pointer left the place where the menu opened
    bool answered_ = false;
};
} // namespace

std::unique_ptr<IPopup> X11WindowBackend::openMenu(IChildWindow&, const MenuRequest& request,
                                                   std::function<void(int32_t)> done)
{
    // A null entry list is shown as an empty menu, which answers 0 at once.
    static const std::vector<MenuEntry> none;
    auto session = std::make_unique<MenuSession>(*this, request.scale, std::move(done));
    session->openRoot(request.entries != nullptr ? *request.entries : none, request.screenPoint,
                      request.align);
    // The caller keeps the menu open by holding the session.
    return session;
}

} // namespace VexaGuiHosting
