#pragma once
// The hidden module that holds the default values of unconnected inputs of its container and sends
// them once when the graph starts. It has no pins of its own: UPlug::ApplyDefaultText adds one output
// per unconnected input with a default (audio inputs with the same value share one).

#include "engine/core/ug_base.h"

class ug_default_setter : public ug_base
{
public:
    // Module flags: tied plugs, polyphonic aggregator, default setter.
    ug_default_setter();

    ug_base* CreateInstance() override { return new ug_default_setter(); }
    // The clone's plugs are made like the prototype's and take its values.
    ug_base* Clone() override;
    // Every plug gets storage, not only audio plugs.
    void AllocateAudioBuffers() override { CreateAllPlugStorage(); }
    // Starts asleep-on-idle and queues a notification that sends every default once, at its clock.
    int32_t Start() override;
    // When the graph starts, the defaults are sent for time 0 already here, so that the first block
    // only delivers them (its notification then has nothing left to send). [building thread]
    void PrepareFirstBlock() override
    {
        SendChangedOutputs();
        NoteWhetherOutputsChanged();
    }
};
