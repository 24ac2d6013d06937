// Engine modules of the module SDK types compiled into the runtime.

#include "modules/registry/module_info.h"
#include "modules/sdk_adapter/ug_plugin3.h"

ug_base* Module_Info3_internal::CreateModule()
{
    vexa::IMpUnknown* object = CreateSdkObject(vexa::MP_SUBTYPE_DSP);
    if (!object)
        return nullptr;
    void* found = nullptr;
    if (object->queryInterface(vexa::IID_IMpPlugin2, &found) != vexa::MP_OK || !found)
    {
        object->release();
        return nullptr;
    }
    auto* part = static_cast<vexa::IMpPlugin2*>(found);
    auto* adapter = new ug_plugin3<vexa::IMpPlugin2>();
    adapter->StampType(*this);
    adapter->AttachSdkObject(part);
    part->attachHost(adapter->AsVexaHost());
    part->release();
    object->release();
    return adapter;
}
