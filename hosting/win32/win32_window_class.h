#pragma once
// The window classes of this module's windows, registered with the module that holds this code
// (not process-wide: two copies of the plug-in in one process, or a plug-in and a host built from
// these sources, each keep their own) and unregistered when the last window of the class goes.
// [UI thread]

#include <windows.h>

#include <string>

namespace VexaGuiHosting
{

// The module (DLL or EXE) this code lives in.
HINSTANCE ownModule();

// One use of a window class: registered on the first use in the process, unregistered at the
// last. `name` is made unique to the module; windows are made with name().
class WindowClassUse
{
public:
    // `role` names the class among this module's; `procedure` is its window procedure.
    WindowClassUse(const wchar_t* role, WNDPROC procedure);
    ~WindowClassUse();
    WindowClassUse(const WindowClassUse&) = delete;
    WindowClassUse& operator=(const WindowClassUse&) = delete;

    const wchar_t* name() const { return name_.c_str(); }
    // False when the class could not be registered (no window can be made with it).
    bool registered() const { return registered_; }

private:
    std::wstring name_;
    bool registered_ = false;
};

// How many uses the class of `role` has now (0: not registered); for tests.
int windowClassUses(const wchar_t* role);

} // namespace VexaGuiHosting
