#pragma once
// IHostApplication: the host context handed to IPluginBase::initialize.

#include "vst/unknown.h"

namespace vst3
{

struct IHostApplication : FUnknown
{
    virtual tresult PLUGIN_API getName(String128 name) = 0;
    // Creates a host object; a plug-in asks for messages with cid = iid = IMessage::iid.
    virtual tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) = 0;

    static constexpr Uid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

} // namespace vst3
