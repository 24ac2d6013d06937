/*
 * Implements the lifecycle that processor and controller share. initialize stores one host
 * context, connect and disconnect hold at most one peer, and messages go out to that peer or
 * arrive through notify. A mutex guards both links, but every outgoing call to the peer or the
 * host works on a copy taken under the lock and runs after the lock is released. terminate clears
 * the context and breaks the peer link from both sides.
 */
#include "vst/component_base.h"

#include "vst/host_application.h"
#include "vst/text.h"

#include <cstring>

namespace vst3
{

tresult ComponentBase::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IPluginBase, IConnectionPoint>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult ComponentBase::initialize(FUnknown* context)
{
    std::lock_guard lock(mutex_);
    if (context_)
    {
        return kResultFalse;
    }
    context_ = Ptr<FUnknown>::share(context);
    return kResultOk;
}

tresult ComponentBase::terminate()
{
    Ptr<FUnknown> old;
    Ptr<IConnectionPoint> peer;
    {
        std::lock_guard lock(mutex_);
        // The swap moves the context out under the lock; old releases it at scope end, after
        // unlocking.
        std::swap(old, context_);
        peer = peer_;
    }
    // A host may release both sides without disconnecting them; each would keep the other alive
    // (and its threads running) for ever. Both links go here, each side's through its own
    // disconnect.
    if (peer)
    {
        // These calls run unlocked: disconnect below locks mutex_ again, and a held std::mutex
        // would deadlock.
        peer->disconnect(this);
        // This clears peer_ only if it still holds this peer; otherwise it returns kResultFalse.
        disconnect(peer.get());
    }
    return kResultOk;
}

tresult ComponentBase::connect(IConnectionPoint* other)
{
    if (!other)
    {
        return kInvalidArgument;
    }
    std::lock_guard lock(mutex_);
    if (peer_)
    {
        return kResultFalse;
    }
    peer_ = Ptr<IConnectionPoint>::share(other);
    return kResultOk;
}

tresult ComponentBase::disconnect(IConnectionPoint* other)
{
    Ptr<IConnectionPoint> old;
    {
        std::lock_guard lock(mutex_);
        // Disconnecting from anything but the current peer, or with no peer, is refused and leaves
        // the link intact.
        if (!peer_ || peer_.get() != other)
        {
            return kResultFalse;
        }
        // The reference leaves peer_ under the lock but is released after unlocking, when old goes
        // out of scope.
        std::swap(old, peer_);
    }
    return kResultOk;
}

tresult ComponentBase::notify(IMessage* message)
{
    if (!message)
    {
        return kInvalidArgument;
    }
    const char* id = message->getMessageID();
    IAttributeList* attributes = message->getAttributes();
    if (id && attributes && std::strcmp(id, "TextMessage") == 0)
    {
        // 256 zeroed UTF-16 units; getString is given sizeof(text), which is 512 bytes.
        TChar text[256] = {};
        if (attributes->getString("Text", text, sizeof(text)) == kResultOk)
        {
            // The view points into this stack buffer and is valid only during receiveText.
            return receiveText(textView(text));
        }
    }
    return kResultFalse;
}

Ptr<IMessage> ComponentBase::allocateMessage()
{
    const Ptr<FUnknown> context = hostContext();
    // Unlike share, adopt takes over the reference that queryFace returns instead of adding one.
    const auto host = Ptr<IHostApplication>::adopt(queryFace<IHostApplication>(context.get()));
    if (!host)
    {
        return {};
    }
    TUID iid;
    // The message interface id serves as both the class id and the interface id.
    copyUid(iid, IMessage::iid);
    void* obj = nullptr;
    if (host->createInstance(iid, iid, &obj) != kResultOk)
    {
        return {};
    }
    return Ptr<IMessage>::adopt(static_cast<IMessage*>(obj));
}

tresult ComponentBase::sendMessage(IMessage* message)
{
    Ptr<IConnectionPoint> peer;
    {
        std::lock_guard lock(mutex_);
        // The copy lets notify run unlocked and keeps the peer referenced even if disconnect runs
        // meanwhile.
        peer = peer_;
    }
    return peer ? peer->notify(message) : kResultFalse;
}

Ptr<FUnknown> ComponentBase::hostContext()
{
    std::lock_guard lock(mutex_);
    return context_;
}

tresult ComponentBase::receiveText(std::u16string_view)
{
    // The default ignores the text but reports it as handled.
    return kResultOk;
}

} // namespace vst3
