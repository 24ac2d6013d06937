#include "engine/voices/voice_module_types.h"

#include "engine/master/feedback_delay.h"
#include "engine/voices/poly_to_mono_a.h"
#include "engine/voices/ug_io_mod.h"
#include "engine/voices/ug_poly_to_mono.h"
#include "engine/voices/ug_voice_combiner.h"
#include "engine/voices/ug_voice_monitor.h"
#include "engine/voices/ug_voice_splitter.h"
#include "engine/util/datatypes.h"
#include "engine/voices/voice_mute.h"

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

ug_base* CreateFeedbackDelayVolts()
{
    return new ug_feedback_delay();
}

template <int Datatype> ug_base* CreateFeedbackDelay()
{
    return new ug_feedback_delay_base<Datatype, 0>();
}
template ug_base* CreateFeedbackDelay<DT_MIDI>();
template ug_base* CreateFeedbackDelay<DT_FLOAT>();
template ug_base* CreateFeedbackDelay<DT_INT>();
template ug_base* CreateFeedbackDelay<DT_TEXT>();
template ug_base* CreateFeedbackDelay<DT_DOUBLE>();
template ug_base* CreateFeedbackDelay<DT_BOOL>();
template ug_base* CreateFeedbackDelay<DT_INT64>();
template ug_base* CreateFeedbackDelay<DT_BLOB>();

vexa::IMpUnknown* CreateVoiceMute()
{
    return static_cast<vexa::IMpPlugin*>(new VoiceMute());
}

vexa::IMpUnknown* CreatePolyToMonoA()
{
    return static_cast<vexa::IMpPlugin2*>(new PolyToMonoA());
}
