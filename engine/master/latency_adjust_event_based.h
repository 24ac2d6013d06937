#pragma once
// "TS LatencyAdjust-eventbased2": delays the values (and MIDI) of one non-audio connection by a
// fixed number of samples. Latency compensation inserts it on an input that arrives earlier than
// the module's latest one (ug_base::ComputeLatency).
//
// It has no pins of its own: the engine gives it two plugs of the connection's datatype, plug 0 the
// input and plug 1 the output (AddPlugs). Its delay is its own latency (ug_base::latency). Every
// event it receives leaves it in the same slice, restamped by the delay, for each module fed by the
// output; values stamped 0 (the initial values) stay at 0. Stream-state changes of the input are
// not passed on. It sleeps between events. Audio thread, except the set-up.

#include "engine/core/ug_base.h"

#include <cstdint>

class LatencyAdjustEventBased2 : public ug_base
{
public:
    LatencyAdjustEventBased2() { routineRunsSlice = false; } // every slice forwards its events
    ug_base* CreateInstance() override { return new LatencyAdjustEventBased2(); }
    // The base clone, which takes the delay and the datatype along.
    ug_base* Clone() override;
    void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) override;

    // Gives the module its two plugs of `datatype` (0 input, 1 output), with storage, and remembers
    // the datatype. [building thread]
    void AddPlugs(int32_t datatype);
    int32_t Datatype() const { return datatype_; }

private:
    int32_t datatype_ = 0;
};
