#include "engine/voices/ug_default_setter.h"

#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"

ug_default_setter::ug_default_setter()
{
    flags |= module_flags::kTiedPlugs | module_flags::kPolyphonicAggregator | module_flags::kDefaultSetter;
}

ug_base* ug_default_setter::Clone()
{
    ug_base* clone = ug_base::Clone();
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        UPlug* plug = clone->plugs[i];
        if (plug->datatype != DT_VOLTS)
            plug->CreateStorage();
        plug->CopyValueFrom(*plugs[i]);
    }
    return clone;
}

int32_t ug_default_setter::Start()
{
    ug_base::Start();
    processRoutine = &ug_base::SleepWhenIdle;
    // Code 1 sends the changed outputs: each default reaches its input once, audio as a single value.
    QueueEvent(new TimedEvent(clock, event_kind::kNotification, 1, 0));
    return 0;
}
