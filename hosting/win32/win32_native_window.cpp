#include "hosting/native_window.h"

#include "hosting/win32/win32_dib_paint.h"
#include "hosting/win32/win32_window_backend.h"

#include "platform/windows/window_timer_backend.h"

namespace VexaGuiHosting
{

std::unique_ptr<IWindowBackend> openNativeWindowBackend()
{
    return std::make_unique<Win32WindowBackend>(&makeDibPaint);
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
