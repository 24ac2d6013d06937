#pragma once
// "Voice Combiner": an adder that sums the voices of whatever feeds it. As a polyphonic aggregator
// it stops the voice propagation and the polyphony walk. [building thread, audio thread]

#include "engine/voices/ug_adder2.h"

class ug_voice_combiner : public ug_adder2
{
public:
    ug_voice_combiner();
    ug_base* CreateInstance() override { return new ug_voice_combiner(); }
};
