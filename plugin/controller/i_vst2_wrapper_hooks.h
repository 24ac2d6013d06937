#pragma once
// IStupidWrapper: what the controller asks of the VST 2.4 wrapper while it applies a preset: hold
// off the host's parameter writes, which would otherwise overwrite the preset's values. The
// controller reaches it from the wrapper's IVst3ToVst2Wrapper face by a run-time type cast; no
// reference counting, no interface id. [UI thread]

class IStupidWrapper
{
public:
    // Drops the parameter changes the host has queued and refuses new ones until unblocked.
    virtual void discardAndBlockParameterChanges() = 0;
    // Accepts the host's parameter changes again after 25 wrapper timer ticks.
    virtual void scheduleParameterUnblock() = 0;

protected:
    ~IStupidWrapper() = default;
};
