#include "hosting/native_window.h"

#include "hosting/win32/win32_dib_paint.h"
#include "hosting/win32/win32_swap_chain_paint.h"
#include "hosting/win32/win32_window_backend.h"

#include "platform/windows/window_timer_backend.h"

#include <string>

namespace VexaGuiHosting
{

namespace
{
// Wine's ntdll exports its version; Windows' does not.
bool runsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The value of an environment variable of at most a few characters; empty when unset or longer.
std::wstring shortSetting(const wchar_t* name)
{
    wchar_t value[8] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 8);
    return length > 0 && length < 8 ? std::wstring(value, length) : std::wstring();
}
} // namespace

std::unique_ptr<IWindowBackend> openNativeWindowBackend()
{
    // TS_DRAW_THROUGH_GDI=1 keeps the editor on the DIB road where a swap chain can be made but does
    // not show (a remote session, a driver at fault), and lets tests look at that road.
    if (shortSetting(L"TS_DRAW_THROUGH_GDI") == L"1")
        return std::make_unique<Win32WindowBackend>(&makeDibPaint);
    // TS_DRAW_THROUGH_SWAP_CHAIN=1 takes the swap chain even under Wine, in the form the device
    // offers; =srgb with an sRGB buffer whatever the device answers (the form Windows 8 and later
    // take, which Wine's device does not offer): for a look at those roads.
    const std::wstring swapChain = shortSetting(L"TS_DRAW_THROUGH_SWAP_CHAIN");
    if (swapChain == L"srgb")
        return std::make_unique<Win32WindowBackend>(&makeDibPaint, &makeSrgbSwapChainRoad);
    // Wine presents a child window's swap chain through OpenGL where the X screen never shows it
    // (Wine 8 on X: the panel stays empty), and a plug-in's view is always a child window. Its DIB
    // road is shown.
    if (swapChain != L"1" && runsUnderWine())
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
