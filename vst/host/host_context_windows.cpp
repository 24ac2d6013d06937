// The Windows wait of the host's run loop: the main thread is a GUI thread whose window messages
// (the editor's frame, the plug-in's own timers) must be dispatched, and there are no descriptors.

#include "vst/host/host_context.h"

#include <windows.h>

namespace host
{
namespace
{
void dispatchWindowMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
} // namespace

bool HostContext::pollHandlers(int timeoutMs)
{
    // MWMO_INPUTAVAILABLE: messages already in the queue wake the wait too, not only new ones.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeoutMs), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    dispatchWindowMessages();
    return false;
}

bool HostContext::pollNow()
{
    dispatchWindowMessages();
    return false;
}

void HostContext::takeReadyHandlers(std::vector<vst3::IEventHandler*>&) {}

} // namespace host
