#pragma once
// An instance of a bundle's first class made as a host makes one before its first block: created,
// connected, set up, activated and processing; it stops processing and is deactivated as it goes.

#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"

struct ActiveInstance
{
    ActiveInstance(host::Vst3Module& bundle, host::HostContext& context, const vst3::ProcessSetup& setup)
        : instance(bundle.factory(), context, &setup)
    {
        instance.processor()->setupProcessing(const_cast<vst3::ProcessSetup&>(setup));
        instance.component()->setActive(1);
        instance.processor()->setProcessing(1);
    }
    ~ActiveInstance()
    {
        instance.processor()->setProcessing(0);
        instance.component()->setActive(0);
    }
    ActiveInstance(const ActiveInstance&) = delete;
    ActiveInstance& operator=(const ActiveInstance&) = delete;

    host::PluginInstance instance;
};
