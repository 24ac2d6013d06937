#pragma once
// HostApplication: a host context that names the host and makes messages and attribute lists
// for the plug-ins it hosts.

#include "vst/host_application.h"

#include <string>

namespace vst3
{

class HostApplication : public RefCounted, public IHostApplication
{
public:
    explicit HostApplication(std::u16string name);

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    tresult getName(String128 name) override;
    // Makes a HostMessage for cid IMessage::iid and a HostAttributeList for cid
    // IAttributeList::iid, answering their `iid` face; anything else: kResultFalse and null.
    tresult createInstance(TUID cid, TUID iid, void** obj) override;

private:
    std::u16string name_;
};

} // namespace vst3
