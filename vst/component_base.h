#pragma once
// ComponentBase: what processors and controllers share: the host context from initialize, the
// connection to the peer (processor <-> controller) and messages to it.

#include "vst/message.h"
#include "vst/unknown.h"

#include <mutex>
#include <string_view>

namespace vst3
{

class ComponentBase : public RefCounted, public IPluginBase, public IConnectionPoint
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    // IPluginBase. A second initialize without terminate is refused with kResultFalse. terminate
    // drops the host context and disconnects from a peer the host left connected.
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IConnectionPoint. One peer at a time; connect while connected answers kResultFalse.
    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    // Handles "TextMessage" (attribute "Text") through receiveText; refuses everything else
    // with kResultFalse and a null message with kInvalidArgument.
    tresult notify(IMessage* message) override;

protected:
    ComponentBase() = default;

    // A new message from the host context (one reference for the caller), or null when there is no
    // context or the host makes no messages. [any thread]
    Ptr<IMessage> allocateMessage();
    // Sends to the connected peer; kResultFalse when there is none. [any thread]
    tresult sendMessage(IMessage* message);
    // The host context given to initialize, or null. [any thread]
    Ptr<FUnknown> hostContext();
    // The text of a "TextMessage"; kResultOk by default.
    virtual tresult receiveText(std::u16string_view text);

private:
    std::mutex mutex_; // guards the two links below against a message thread reading them
    Ptr<FUnknown> context_;
    Ptr<IConnectionPoint> peer_;
};

} // namespace vst3
