#pragma once
// The Linux host's run loop: a plug-in registers file descriptors and timers that the host
// services on its UI thread. Hosts offer IRunLoop through their plug frame or host context.

#include "vst/unknown.h"

namespace vst3
{

using FileDescriptor = int;
using TimerInterval = uint64; // milliseconds

struct IEventHandler : FUnknown
{
    virtual void PLUGIN_API onFDIsSet(FileDescriptor fd) = 0;

    static constexpr Uid iid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

struct ITimerHandler : FUnknown
{
    virtual void PLUGIN_API onTimer() = 0;

    static constexpr Uid iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

struct IRunLoop : FUnknown
{
    virtual tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;

    static constexpr Uid iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};

} // namespace vst3
