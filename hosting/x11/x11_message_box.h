#pragma once
// A message box that does not hold the run loop: an X11 popup with a caption, a message and one or
// two buttons, answered by a click on a button (or Return and Escape when it has the keyboard
// focus). The answer arrives through the backend's event dispatch. [UI thread]

#include "hosting/x11/x11_popup.h"

#include <functional>
#include <string>

namespace VexaGuiHosting
{

class X11MessageBox
{
public:
    // Shows the box centred on `over` (screen pixels). `cancelLabel` empty gives one button.
    // `answered` hears true for the first button (or Return), false for Cancel (or Escape); once.
    X11MessageBox(X11WindowBackend& backend, const PixelRect& over, std::string caption, std::string message,
                  std::string confirmLabel, std::string cancelLabel, std::function<void(bool)> answered);

private:
    void paint();
    void answer(bool confirmed);

    std::string caption_, message_, confirmLabel_, cancelLabel_;
    std::function<void(bool)> answered_;
    PixelRect confirmButton_{}, cancelButton_{}; // in the box's own pixels
    X11Popup popup_;
};

} // namespace VexaGuiHosting
