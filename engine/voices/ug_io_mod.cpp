/*
 * Gives the IO Mod its flags, a single auto-duplicated "Spare" input that gets no plug of its own,
 * and a start that puts the module to sleep after queuing one notification.
 */
#include "engine/voices/ug_io_mod.h"

#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

ug_io_mod::ug_io_mod()
{
    flags |= module_flags::kTiedPlugs | module_flags::kPolyphonicAggregator;
}

void ug_io_mod::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Spare", DIR_IN, DT_VOLTS, u"0", u"",
                      PF_CONTAINER_IO | PF_NO_PLUG | PF_AUTO_DUPLICATE | PF_AUTO_RENAME,
                      u"Connection to modules outside (at higher level of structure)", nullptr);
}

int32_t ug_io_mod::Start()
{
    ug_base::Start();
    processRoutine = &ug_base::SleepWhenIdle;
    // The notification is queued before any processing, so the outputs already marked changed go
    // out in the first slice; after that the module only sleeps.
    QueueEvent(new TimedEvent(clock, event_kind::kNotification, 1, 0));
    return 0;
}
