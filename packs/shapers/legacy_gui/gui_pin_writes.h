#pragma once
// Writes of the pack's GUI modules into their own pins. The SDK's GUI pins send every value they are
// given; the pack's modules send a value only when it differs from the pin's present one, so that a
// value coming back through the host does not start the same reaction again. [UI thread]

#include "sdk/mp_gui_pins.h"

// Sets the pin and sends the value when it differs from the pin's present value; true when sent.
template <typename T> bool setWhenChanged(MpGuiPin<T>& pin, const T& value)
{
    if (pin.getValue() == value)
        return false;
    pin.setValue(value);
    return true;
}
