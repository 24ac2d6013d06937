/*
 * Counts the uses of each window class per module. Each WindowClassUse looks up a record keyed by
 * a name built from its role and this module's handle. It registers the class on the first use and
 * unregisters it when the last use goes. The record map is a function-local static shared by every
 * use in the module.
 */
#include "hosting/win32/win32_window_class.h"

#include "platform/windows/own_module.h"

#include <cwchar>
#include <map>

namespace VexaGuiHosting
{
namespace
{
struct ClassRecord
{
    int uses = 0;
    bool registered = false;
};

// Touched on the UI thread only, like every window of the module.
std::map<std::wstring, ClassRecord>& records()
{
    static std::map<std::wstring, ClassRecord> all;
    return all;
}

std::wstring classNameOf(const wchar_t* role)
{
    wchar_t name[96];
    // The module handle printed into the name keeps the classes of two modules loaded in one
    // process apart.
    std::swprintf(name, 96, L"TsHosting.%ls.%p", role, static_cast<void*>(ownModule()));
    return name;
}
} // namespace

HINSTANCE ownModule()
{
    return platform::windows::ownModuleHandle();
}

WindowClassUse::WindowClassUse(const wchar_t* role, WNDPROC procedure) : name_(classNameOf(role))
{
    ClassRecord& record = records()[name_];
    // The count rises even when registration fails, so the destructor still balances it. Later
    // uses see the same failed result until the last use goes.
    if (record.uses++ == 0)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ownModule();
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = name_.c_str();
        // A class left behind by a copy of this module that went without unregistering is ours.
        record.registered =
            RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    registered_ = record.registered;
}

WindowClassUse::~WindowClassUse()
{
    auto found = records().find(name_);
    if (found == records().end() || --found->second.uses > 0)
        return;
    // A class that failed to register is not unregistered, but its record is still erased, so a
    // later first use tries to register it again.
    if (found->second.registered)
        UnregisterClassW(name_.c_str(), ownModule());
    records().erase(found);
}

int windowClassUses(const wchar_t* role)
{
    const auto found = records().find(classNameOf(role));
    return found == records().end() ? 0 : found->second.uses;
}

} // namespace VexaGuiHosting
