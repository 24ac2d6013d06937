#pragma once
// "IO Mod": a pass-through whose plugs mirror plugs of its container. Each of its plugs and the
// container plug it belongs to are each other's proxy; the proxies are bypassed at the end of the
// build, so signals flow straight from source to target and the module itself carries nothing. The
// engine uses it to carry MIDI across container levels. [building thread, audio thread at start]

#include "engine/core/ug_base.h"

class ug_io_mod : public ug_base
{
public:
    // Module flags: tied plugs (its "Plug" elements name the container plug they mirror) and
    // polyphonic aggregator.
    ug_io_mod();

    ug_base* CreateInstance() override { return new ug_io_mod(); }
    // "Spare": an auto-duplicated audio input that gets no plug of its own; its plugs come from the
    // patch document or from the container.
    void DescribePins(PinDescriptionList& pins) override;
    // Sleeps when idle and sends every output marked changed at its first slice.
    int32_t Start() override;
    void PrepareFirstBlock() override { NoteWhetherOutputsChanged(); }
};
