#include "hosting/x11/x11_message_box.h"

#include <X11/keysym.h>

#include <algorithm>

namespace VexaGuiHosting
{
namespace
{
constexpr int32_t kTextHeight = 14;
constexpr int32_t kButtonWidth = 70;

PixelRect boxOver(const PixelRect& over, const std::string& caption, const std::string& message)
{
    const int32_t width =
        std::max({popupTextWidth(caption, kTextHeight), popupTextWidth(message, kTextHeight), 200}) + 24;
    const int32_t height = 4 * kTextHeight + 40;
    const int32_t left = over.left + (over.width() - width) / 2;
    const int32_t top = over.top + (over.height() - height) / 2;
    return {left, top, left + width, top + height};
}
} // namespace

X11MessageBox::X11MessageBox(X11WindowBackend& backend, const PixelRect& over, std::string caption,
                             std::string message, std::string confirmLabel, std::string cancelLabel,
                             std::function<void(bool)> answered)
    : caption_(std::move(caption)), message_(std::move(message)), confirmLabel_(std::move(confirmLabel)),
      cancelLabel_(std::move(cancelLabel)), answered_(std::move(answered)),
      popup_(backend, boxOver(over, caption_, message_),
             [this](XEvent& e)
             {
                 if (e.type == Expose)
                     paint();
                 else if (e.type == ButtonRelease && e.xbutton.button == Button1)
                 {
                     if (inside(confirmButton_, e.xbutton.x, e.xbutton.y))
                         answer(true);
                     else if (inside(cancelButton_, e.xbutton.x, e.xbutton.y))
                         answer(false);
                 }
                 else if (e.type == KeyPress)
                 {
                     const unsigned long sym = keysymOf(e.xkey);
                     if (sym == XK_Return || sym == XK_KP_Enter)
                         answer(true);
                     else if (sym == XK_Escape)
                         answer(cancelLabel_.empty());
                 }
             })
{
    const int32_t width = popup_.rect().width();
    const int32_t height = popup_.rect().height();
    const int32_t top = height - 32;
    if (cancelLabel_.empty())
        confirmButton_ = {width / 2 - kButtonWidth / 2, top, width / 2 + kButtonWidth / 2, top + 24};
    else
    {
        confirmButton_ = {width / 2 - 10 - kButtonWidth, top, width / 2 - 10, top + 24};
        cancelButton_ = {width / 2 + 10, top, width / 2 + 10 + kButtonWidth, top + 24};
    }
    paint();
}

void X11MessageBox::paint()
{
    popup_.paint(
        [&](cairo_t* cr)
        {
            drawPopupText(cr, caption_, 12, 8, kTextHeight, 0x000000);
            drawPopupText(cr, message_, 12, 16 + kTextHeight * 1.5, kTextHeight, 0x202020);
            for (const auto& [button, label] :
                 {std::pair{confirmButton_, &confirmLabel_}, std::pair{cancelButton_, &cancelLabel_}})
            {
                if (label->empty())
                    continue;
                cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
                cairo_rectangle(cr, button.left, button.top, button.width(), button.height());
                cairo_fill(cr);
                drawPopupText(cr, *label, button.left + 8, button.top + 4, kTextHeight, 0x000000);
            }
        });
}

void X11MessageBox::answer(bool confirmed)
{
    if (!answered_)
        return;
    auto answered = std::move(answered_);
    answered_ = nullptr;
    answered(confirmed);
}

} // namespace VexaGuiHosting
