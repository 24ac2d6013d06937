#include "hosting/x11/x11_popup.h"
#include "hosting/x11/x11_window_backend.h"

#include "engine/util/float_to_int.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace VexaGuiHosting
{
namespace
{
bool inside(const PixelRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool choosable(const MenuEntry& e)
{
    return !e.isSubmenu && !e.separator && !e.grayed && e.command > 0;
}

// One open menu: the top menu or a sub-menu.
struct Level
{
    const std::vector<MenuEntry>* entries = nullptr;
    std::vector<PixelRect> items; // screen rectangles, one per entry
    int32_t highlighted = -1;
    std::unique_ptr<X11Popup> popup;
};

class MenuSession
{
public:
    MenuSession(X11WindowBackend& backend, float scale)
        : backend_(backend), itemHeight_(std::max(1, floorToInt32(20.0 * scale + 0.5))),
          separatorHeight_(std::max(1, floorToInt32(7.0 * scale + 0.5))),
          textHeight_(std::max(1, floorToInt32(13.0 * scale + 0.5)))
    {
    }

    // Opens the level of `entries` whose left edge (or `align`ed edge) is at `at`.
    void open(const std::vector<MenuEntry>& entries, PixelPoint at, MenuAlign align)
    {
        int32_t width = 60;
        int32_t height = 0;
        for (const MenuEntry& e : entries)
        {
            width = std::max(width, popupTextWidth(e.text, textHeight_) + 3 * itemHeight_);
            height += e.separator ? separatorHeight_ : itemHeight_;
        }
        int32_t left = at.x;
        if (align == MenuAlign::Centre)
            left -= width / 2;
        else if (align == MenuAlign::Right)
            left -= width;
        auto level = std::make_unique<Level>();
        level->entries = &entries;
        int32_t y = at.y;
        for (const MenuEntry& e : entries)
        {
            const int32_t h = e.separator ? separatorHeight_ : itemHeight_;
            level->items.push_back({left, y, left + width, y + h});
            y += h;
        }
        level->popup = std::make_unique<X11Popup>(
            backend_, PixelRect{left, at.y, left + width, at.y + std::max(height, 1)},
            [this](XEvent& e) { handle(e); });
        if (levels_.empty())
            level->popup->grab();
        levels_.push_back(std::move(level));
        needsPaint_ = true;
    }

    void closeBeyond(std::size_t count)
    {
        while (levels_.size() > count)
            levels_.pop_back();
    }

    void paintIfNeeded()
    {
        if (!needsPaint_)
            return;
        needsPaint_ = false;
        for (const auto& level : levels_)
            paint(*level);
    }

    bool done() const { return done_; }
    int32_t command() const { return command_; }
    void finish(int32_t command)
    {
        command_ = command;
        done_ = true;
        if (!levels_.empty())
            levels_.front()->popup->ungrab();
    }

private:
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
                    const double x = r.left - box.left;
                    const double y = r.top - box.top;
                    if (e.separator)
                    {
                        cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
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
                    const uint32_t colour =
                        e.grayed ? 0x909090 : (static_cast<int32_t>(i) == level.highlighted ? 0xFFFFFF : 0);
                    const double textTop = y + (r.height() - textHeight_ * 1.25) / 2;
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
        for (std::size_t l = levels_.size(); l-- > 0;)
        {
            const Level& level = *levels_[l];
            if (!inside(level.popup->rect(), x, y))
                continue;
            for (std::size_t i = 0; i < level.items.size(); ++i)
                if (inside(level.items[i], x, y))
                    return {static_cast<int32_t>(l), static_cast<int32_t>(i)};
            return {static_cast<int32_t>(l), -1};
        }
        return {-1, -1};
    }

    void handle(XEvent& e)
    {
        if (done_)
            return;
        switch (e.type)
        {
        case Expose:
            needsPaint_ = true;
            break;
        case MotionNotify:
            hover(e.xmotion.x_root, e.xmotion.y_root);
            break;
        case ButtonPress:
            if (hit(e.xbutton.x_root, e.xbutton.y_root).first < 0)
                finish(0);
            break;
        case ButtonRelease:
        {
            const auto [l, i] = hit(e.xbutton.x_root, e.xbutton.y_root);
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
        {
            unsigned long sym = 0;
            typedText(e.xkey, &sym);
            if (sym == XK_Escape)
                finish(0);
            break;
        }
        default:
            break;
        }
    }

    void hover(int x, int y)
    {
        const auto [l, i] = hit(x, y);
        if (l < 0)
            return;
        Level& level = *levels_[static_cast<std::size_t>(l)];
        if (level.highlighted == i)
            return;
        level.highlighted = i;
        closeBeyond(static_cast<std::size_t>(l) + 1);
        needsPaint_ = true;
        if (i < 0)
            return;
        const MenuEntry& entry = (*level.entries)[static_cast<std::size_t>(i)];
        if (entry.isSubmenu && !entry.grayed && !entry.submenu.empty())
        {
            const PixelRect& r = level.items[static_cast<std::size_t>(i)];
            open(entry.submenu, {r.right, r.top}, MenuAlign::Left);
        }
    }

    X11WindowBackend& backend_;
    int32_t itemHeight_, separatorHeight_, textHeight_;
    std::vector<std::unique_ptr<Level>> levels_;
    bool needsPaint_ = false;
    bool done_ = false;
    int32_t command_ = 0;
};
} // namespace

int32_t X11WindowBackend::runMenu(IChildWindow&, const MenuRequest& request, const ModalTick& tick)
{
    if (request.entries == nullptr || request.entries->empty())
        return 0;
    MenuSession session(*this, request.scale);
    session.open(*request.entries, request.screenPoint, request.align);
    runModal(
        [&]
        {
            session.paintIfNeeded();
            return session.done();
        },
        tick);
    return session.command();
}

} // namespace VexaGuiHosting
