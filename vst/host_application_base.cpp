/*
 * Implements the host context: it gives plug-ins the stored host name and makes host messages and
 * attribute lists for them.
 */
#include "vst/host_application_base.h"

#include "vst/host_message.h"
#include "vst/text.h"

#include <utility>

namespace vst3
{

HostApplication::HostApplication(std::u16string name) : name_(std::move(name)) {}

tresult HostApplication::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IHostApplication>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult HostApplication::getName(String128 name)
{
    copyText(name, 128, name_);
    return kResultOk;
}

tresult HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    *obj = nullptr;
    FUnknown* made = nullptr;
    if (uidEqual(cid, IMessage::iid))
    {
        made = static_cast<IMessage*>(new HostMessage);
    }
    else if (uidEqual(cid, IAttributeList::iid))
    {
        made = static_cast<IAttributeList*>(new HostAttributeList);
    }
    if (!made)
    {
        return kResultFalse;
    }
    // On success the caller holds the reference that queryInterface gave. The local reference in
    // made is dropped either way. When iid is refused, obj stays null.
    const tresult result = made->queryInterface(iid, obj);
    made->release();
    return result == kResultOk ? kResultOk : kNoInterface;
}

} // namespace vst3
