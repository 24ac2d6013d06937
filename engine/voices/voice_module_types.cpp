/*
 * Create routines for the voice and container module types. Each returns a new heap object that
 * the caller owns: the first six return engine modules as ug_base, and the last two return DSP
 * parts through the plug-in interface.
 */
#include "engine/voices/voice_module_types.h"

#include "engine/util/datatypes.h"
#include "engine/voices/poly_to_mono_a.h"
#include "engine/voices/ug_adder2.h"
#include "engine/voices/ug_io_mod.h"
#include "engine/voices/ug_poly_to_mono.h"
#include "engine/voices/ug_voice_combiner.h"
#include "engine/voices/ug_voice_monitor.h"
#include "engine/voices/ug_voice_splitter.h"
#include "engine/voices/voice_mute.h"

ug_base* CreateFloatAdder2()
{
    return new ug_adder2();
}

ug_base* CreateVoiceCombiner()
{
    return new ug_voice_combiner();
}

ug_base* CreatePolyToMono()
{
    return new ug_poly_to_monoB();
}

ug_base* CreateIoMod()
{
    return new ug_io_mod();
}

ug_base* CreateVoiceMonitor()
{
    return new ug_voice_monitor();
}

ug_base* CreateVoiceSplitter()
{
    return new ug_voice_splitter();
}

vexa::IMpUnknown* CreateVoiceMute()
{
    // Casting first to the plug-in interface fixes the base class through which the IMpUnknown
    // pointer is reached.
    return static_cast<vexa::IMpPlugin*>(new VoiceMute());
}

vexa::IMpUnknown* CreatePolyToMonoA()
{
    return static_cast<vexa::IMpPlugin2*>(new PolyToMonoA());
}
