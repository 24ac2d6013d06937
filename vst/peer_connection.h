#pragma once
// PeerConnection: the direct connection a host makes between a processor and its controller, both
// ways, with the first synchronisation a host owes them: the controller reads the processor's
// state. [UI thread]

#include "vst/component.h"
#include "vst/edit_controller.h"
#include "vst/message.h"

namespace vst3
{

class PeerConnection
{
public:
    // Connects the two when both are connection points, then gives the processor's state to the
    // controller's setComponentState.
    void connect(IComponent* component, IEditController* controller);
    // Disconnects both ways, when connected.
    void disconnect();

private:
    Ptr<IConnectionPoint> component_;
    Ptr<IConnectionPoint> controller_;
};

} // namespace vst3
