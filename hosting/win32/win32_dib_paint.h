#pragma once
// The drawing layer's Windows form over a child window's back buffer: the one place where window
// hosting on Win32 meets Direct2D. [UI thread]

#include "hosting/win32/win32_child_window.h"

namespace VexaGuiHosting
{

// A context of `factory` drawing into `target` at its scale; null when the drawing layer cannot.
std::unique_ptr<IWindowPaint> makeDibPaint(vexa::drawing::Factory& factory, const DibTarget& target);

} // namespace VexaGuiHosting
