#include "hosting/native_window.h"

#include "hosting/win32/win32_dib_paint.h"
#include "hosting/win32/win32_swap_chain_paint.h"
#include "hosting/win32/win32_window_backend.h"

#include "platform/windows/window_timer_backend.h"

namespace VexaGuiHosting
{

std::unique_ptr<IWindowBackend> openNativeWindowBackend()
{
    // TS_DRAW_THROUGH_GDI=1 keeps the editor on the DIB road where a swap chain can be made but does
    // not show (a remote session, a driver at fault), and lets tests look at that road.
    wchar_t forced[4] = {};
    if (GetEnvironmentVariableW(L"TS_DRAW_THROUGH_GDI", forced, 4) == 1 && forced[0] == L'1')
        return std::make_unique<Win32WindowBackend>(&makeDibPaint);
    return std::make_unique<Win32WindowBackend>(&makeDibPaint, &makeSwapChainRoad);
}

double nativeScreenDpi()
{
    return static_cast<double>(systemDpi());
}

std::shared_ptr<TimerBackend> makeNativeUiTimers()
{
    auto timers = std::make_shared<platform::windows::WindowTimerBackend>();
    return timers->isReady() ? timers : nullptr;
}

} // namespace VexaGuiHosting
