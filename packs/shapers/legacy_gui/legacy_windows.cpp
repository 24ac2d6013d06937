/*
 * Models a window system in process: named window classes and windows owned through unique
 * pointers, where a window's handle is its own address. Messages are delivered synchronously to
 * the class's procedure. destroy sends kMessageDestroy before it drops capture and frees the
 * window, so the procedure still sees a live window.
 */
#include "packs/shapers/legacy_gui/legacy_windows.h"

LegacyWindows& LegacyWindows::instance()
{
    // The instance is never deleted, so it can still be reached while other statics are destroyed.
    static LegacyWindows* windows = new LegacyWindows();
    return *windows;
}

bool LegacyWindows::registerClass(const LegacyWindowClass& windowClass)
{
    // A duplicate name answers false and keeps the first record.
    return classes_.emplace(windowClass.name, windowClass).second;
}

bool LegacyWindows::unregisterClass(const std::string& name, const void* module)
{
    const auto found = classes_.find(name);
    if (found == classes_.end() || found->second.module != module)
        return false;
    classes_.erase(found);
    return true;
}

LegacyWindowHandle LegacyWindows::create(const std::string& className, uint32_t style, int32_t x, int32_t y,
                                         int32_t width, int32_t height, LegacyWindowHandle parent)
{
    // An unregistered class name gives a null handle and creates no window.
    if (!isRegistered(className))
        return nullptr;
    auto window = std::make_unique<LegacyWindow>();
    *window = LegacyWindow{className, style, x, y, width, height, parent};
    LegacyWindowHandle handle = window.get();
    windows_.emplace(handle, std::move(window));
    return handle;
}

void LegacyWindows::destroy(LegacyWindowHandle window)
{
    if (!isWindow(window))
        return;
    send(window, kMessageDestroy, 0, 0);
    if (capture_ == window)
        capture_ = nullptr;
    windows_.erase(window);
}

intptr_t LegacyWindows::send(LegacyWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!isWindow(window))
        return 0;
    const auto windowClass = classes_.find(window->className);
    // A window whose class is gone, or has no procedure, gets the default procedure.
    if (windowClass == classes_.end() || windowClass->second.procedure == nullptr)
        return defaultProcedure(window, message, wParam, lParam);
    return windowClass->second.procedure(window, message, wParam, lParam);
}

void LegacyWindows::invalidate(LegacyWindowHandle window)
{
    if (isWindow(window))
        ++window->invalidations;
}
