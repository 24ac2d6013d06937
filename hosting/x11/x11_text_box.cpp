#include "hosting/x11/x11_popup.h"
#include "hosting/x11/x11_window_backend.h"

#include <X11/keysym.h>

#include <optional>

namespace VexaGuiHosting
{
namespace
{
// Removes the last UTF-8 character.
void eraseLast(std::string& text)
{
    while (!text.empty())
    {
        const unsigned char c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}
} // namespace

bool X11WindowBackend::runTextBox(IChildWindow&, const TextBoxRequest& request, std::string& text,
                                  const ModalTick& tick)
{
    std::string edited = text;
    bool allSelected = true; // the box opens with its whole text selected
    bool needsPaint = true;
    std::optional<bool> answer;
    const PixelRect box = request.screenRect;
    X11Popup popup(*this, box,
                   [&](XEvent& e)
                   {
                       if (answer)
                           return;
                       switch (e.type)
                       {
                       case Expose:
                           needsPaint = true;
                           break;
                       case ButtonPress:
                       {
                           const int x = e.xbutton.x_root;
                           const int y = e.xbutton.y_root;
                           if (x < box.left || x >= box.right || y < box.top || y >= box.bottom)
                               answer = true; // a click elsewhere confirms the edit
                           else
                               allSelected = false;
                           break;
                       }
                       case KeyPress:
                       {
                           unsigned long sym = 0;
                           const std::string typed = typedText(e.xkey, &sym);
                           if (sym == XK_Escape)
                               answer = false;
                           else if (sym == XK_Return || sym == XK_KP_Enter)
                           {
                               if (!request.multiLine)
                                   answer = true;
                               else
                               {
                                   if (allSelected)
                                       edited.clear();
                                   edited += '\n';
                               }
                           }
                           else if (sym == XK_BackSpace)
                               allSelected ? edited.clear() : eraseLast(edited);
                           else if (!typed.empty() && (e.xkey.state & ControlMask) == 0)
                           {
                               if (allSelected)
                                   edited.clear();
                               edited += typed;
                           }
                           else
                               break;
                           allSelected = false;
                           needsPaint = true;
                           break;
                       }
                       default:
                           break;
                       }
                   });
    popup.grab();
    runModal(
        [&]
        {
            if (needsPaint && !answer)
            {
                needsPaint = false;
                popup.paint(
                    [&](cairo_t* cr)
                    {
                        const int32_t width = popupTextWidth(edited, request.fontPixelHeight);
                        double x = 3;
                        if (request.alignment == 1)
                            x = box.width() - width - 3;
                        else if (request.alignment == 2)
                            x = (box.width() - width) / 2.0;
                        if (allSelected && !edited.empty())
                        {
                            cairo_set_source_rgb(cr, 0.25, 0.45, 0.8);
                            cairo_rectangle(cr, x, 1, width, box.height() - 2);
                            cairo_fill(cr);
                        }
                        drawPopupText(cr, edited, x, 1, request.fontPixelHeight,
                                      allSelected ? 0xFFFFFF : 0x000000);
                    });
            }
            return answer.has_value();
        },
        tick);
    popup.ungrab();
    if (*answer)
        text = std::move(edited);
    return *answer;
}

} // namespace VexaGuiHosting
