/*
 * Connects a processor to its controller in both directions and passes the processor's state to
 * the controller.
 */
#include "vst/peer_connection.h"

#include "vst/memory_stream.h"

namespace vst3
{

void PeerConnection::connect(IComponent* component, IEditController* controller)
{
    // Either pointer is null when that object offers no IConnectionPoint; then neither connect
    // call runs, and disconnect later skips both as well.
    component_ = Ptr<IConnectionPoint>::adopt(queryFace<IConnectionPoint>(component));
    controller_ = Ptr<IConnectionPoint>::adopt(queryFace<IConnectionPoint>(controller));
    if (component_ && controller_)
    {
        component_->connect(controller_.get());
        controller_->connect(component_.get());
    }
    auto state = Ptr<MemoryStream>::adopt(new MemoryStream);
    if (component->getState(state.get()) == kResultOk)
    {
        // Writing the state advanced the position to its end; rewinding lets setComponentState
        // read it from the start.
        state->seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(state.get());
    }
}

void PeerConnection::disconnect()
{
    if (component_ && controller_)
    {
        component_->disconnect(controller_.get());
        controller_->disconnect(component_.get());
    }
    component_.reset();
    controller_.reset();
}

} // namespace vst3
