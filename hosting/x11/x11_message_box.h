#pragma once
// A message box that does not hold the run loop: an X11 popup with a caption, a message and one or
// two buttons, drawn at the frame's scale, owning the pointer and keyboard while open as a platform
// box does. Answered by a click on a button, Return or Escape. The answer arrives through the
// backend's event dispatch. [UI thread]

#include "hosting/x11/x11_popup.h"

#include <functional>
#include <string>

namespace VexaGuiHosting
{

class X11MessageBox
{
public:
    // Shows the box centred on `over` (screen pixels), its sizes in DIPs times `scale` (the
    // frame's DPI / 96). `cancelLabel` empty gives one button. `answered` hears true for the first
    // button (or Return), false for Cancel (or Escape; with one button Escape is the first
    // button); once.
    X11MessageBox(X11WindowBackend& backend, const PixelRect& over, double scale, std::string caption,
                  std::string message, std::string confirmLabel, std::string cancelLabel,
                  std::function<void(bool)> answered);

private:
    void handle(XEvent& e);
    void paint();
    void answer(bool confirmed);

    std::string caption_, message_, confirmLabel_, cancelLabel_;
    std::function<void(bool)> answered_;
    double scale_;
    int32_t textHeight_;                          // pixels
    int32_t wrapWidth_;                           // the text's widest line, pixels
    int32_t captionExtra_ = 0, messageExtra_ = 0; // pixels below each one's first line
    PixelRect confirmButton_{}, cancelButton_{};  // in the box's own pixels
    X11Popup popup_;
};

} // namespace VexaGuiHosting
