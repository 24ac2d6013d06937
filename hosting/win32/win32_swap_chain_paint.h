#pragma once
// The drawing road through Direct3D 11: the drawing layer's swap chain on a child window, its
// paints drawn by a context of the drawing layer. [UI thread]

#include "hosting/win32/win32_child_window.h"

namespace VexaGuiHosting
{

// The road for `window` at `dpi`, drawing with `factory` (whose colour form it sets: sRGB where the
// swap chain's buffer is); null where no Direct3D 11 device can be made.
std::unique_ptr<SwapChainRoad> makeSwapChainRoad(vexa::drawing::Factory& factory, HWND window, double dpi);
// The same road with an sRGB buffer whatever the device answers about that format.
std::unique_ptr<SwapChainRoad> makeSrgbSwapChainRoad(vexa::drawing::Factory& factory, HWND window,
                                                     double dpi);

} // namespace VexaGuiHosting
