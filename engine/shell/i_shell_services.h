#pragma once
// What the runtime shell asks of the processor that owns it.

class IShellServices
{
public:
    // The DSP-to-controller queue holds bytes to send: wake the message-sender thread. Called after a
    // host block; must not block for longer than a signal. [audio thread]
    virtual void WakeMessageSender() = 0;

protected:
    ~IShellServices() = default;
};
