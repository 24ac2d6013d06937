/*
 * Shows a modal-looking message box as one grabbing X11 popup and answers the caller once with
 * true or false. The constructor measures the wrapped caption and message to size the popup,
 * centres it on `over` and keeps it on the screen, then places one or two buttons and takes the
 * grab. handle turns exposes into paint and button releases or keys into answer. answer moves the
 * callback out before calling it, so only the first answer is delivered.
 */
#include "hosting/x11/x11_message_box.h"

#include <X11/keysym.h>

#include <algorithm>

namespace VexaGuiHosting
{
namespace
{
// The box's measures in DIPs.
constexpr double kTextHeight = 14;
// Every measure is converted with popupPixels at the box's scale, except the paint offsets, which
// multiply by scale_ directly.
constexpr double kMinTextWidth = 200;
// Longer text wraps: a line a reader takes in at a glance, and a box that fits a narrow screen.
constexpr double kMaxTextWidth = 400;
constexpr double kMargin = 12;
constexpr double kButtonWidth = 70;
constexpr double kButtonHeight = 24;
constexpr double kButtonGap = 20;
constexpr double kButtonsFromBottom = 32;
} // namespace

X11MessageBox::X11MessageBox(X11WindowBackend& backend, const PixelRect& over, double scale,
                             std::string caption, std::string message, std::string confirmLabel,
                             std::string cancelLabel, std::function<void(bool)> answered)
    : caption_(std::move(caption)), message_(std::move(message)), confirmLabel_(std::move(confirmLabel)),
      cancelLabel_(std::move(cancelLabel)), answered_(std::move(answered)), scale_(scale),
      textHeight_(popupPixels(kTextHeight, scale)),
      wrapWidth_(std::max(popupPixels(kMinTextWidth, scale),
                          std::min(popupPixels(kMaxTextWidth, scale),
                                   DisplayWidth(backend.display(), DefaultScreen(backend.display())) -
                                       2 * popupPixels(kMargin, scale)))),
      popup_(
          backend,
          [&]
          {
              // Runs before the constructor body, but after wrapWidth_ and textHeight_, which are
              // declared before popup_.
              const PopupTextSize caption = popupTextSize(caption_, textHeight_, wrapWidth_);
              const PopupTextSize message = popupTextSize(message_, textHeight_, wrapWidth_);
              const int32_t line = popupTextSize("X", textHeight_).height;
              // The height beyond one line, which wrapping adds and which pushes the message and
              // the box's bottom down.
              captionExtra_ = std::max(0, caption.height - line);
              messageExtra_ = std::max(0, message.height - line);
              const int32_t width =
                  std::max({caption.width, message.width, popupPixels(kMinTextWidth, scale)}) +
                  2 * popupPixels(kMargin, scale);
              // Four text heights and 40 DIPs of fixed space, plus the lines gained by wrapping.
              const int32_t height = 4 * textHeight_ + popupPixels(40, scale) + captionExtra_ + messageExtra_;
              // Centred, and moved to stay on the screen.
              Display* display = backend.display();
              const int32_t screenWidth = DisplayWidth(display, DefaultScreen(display));
              const int32_t screenHeight = DisplayHeight(display, DefaultScreen(display));
              const int32_t left =
                  std::max(0, std::min(over.left + (over.width() - width) / 2, screenWidth - width));
              const int32_t top =
                  std::max(0, std::min(over.top + (over.height() - height) / 2, screenHeight - height));
              return PixelRect{left, top, left + width, top + height};
          }(),
          [this](XEvent& e) { handle(e); })
{
    const int32_t middle = popup_.rect().width() / 2;
    const int32_t top = popup_.rect().height() - popupPixels(kButtonsFromBottom, scale);
    const int32_t bottom = top + popupPixels(kButtonHeight, scale);
    const int32_t width = popupPixels(kButtonWidth, scale);
    const int32_t half = popupPixels(kButtonGap / 2, scale);
    // With one button it is centred; with two, they sit either side of the middle with kButtonGap
    // between them. With middle 150, width 70 and half 10: confirm spans 70–140, cancel 160–230.
    if (cancelLabel_.empty())
        confirmButton_ = {middle - width / 2, top, middle - width / 2 + width, bottom};
    else
    {
        confirmButton_ = {middle - half - width, top, middle - half, bottom};
        cancelButton_ = {middle + half, top, middle + half + width, bottom};
    }
    // The grab is taken once the buttons are placed, so the first paint and events see their
    // rectangles.
    popup_.grab();
    paint();
}

void X11MessageBox::handle(XEvent& e)
{
    if (e.type == Expose)
        paint();
    else if (e.type == ButtonRelease && e.xbutton.button == Button1)
    {
        // The grab reports the pointer relative to the box wherever it is.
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
}

void X11MessageBox::paint()
{
    popup_.paint(
        [&](cairo_t* cr)
        {
            const double margin = kMargin * scale_;
            drawPopupText(cr, caption_, margin, 8 * scale_, textHeight_, 0x000000, wrapWidth_);
            // The message starts below the caption and any lines the caption wrapped onto.
            drawPopupText(cr, message_, margin, 16 * scale_ + textHeight_ * 1.5 + captionExtra_, textHeight_,
                          0x202020, wrapWidth_);
            for (const auto& [button, label] :
                 {std::pair{confirmButton_, &confirmLabel_}, std::pair{cancelButton_, &cancelLabel_}})
            {
                // The cancel button is skipped when there is only one.
                if (label->empty())
                    continue;
                cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
                cairo_rectangle(cr, button.left, button.top, button.width(), button.height());
                cairo_fill(cr);
                drawPopupText(cr, *label, button.left + 8 * scale_, button.top + 4 * scale_, textHeight_,
                              0x000000);
            }
        });
}

void X11MessageBox::answer(bool confirmed)
{
    // Already answered: the callback was moved out and cleared.
    if (!answered_)
        return;
    auto answered = std::move(answered_);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly before the
    // call.
    answered_ = nullptr;
    answered(confirmed);
}

} // namespace VexaGuiHosting
