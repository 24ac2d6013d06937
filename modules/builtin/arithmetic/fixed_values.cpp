/*
 * Modules whose only pins are output plugs of one datatype, chosen by each subclass's constructor.
 * The document lists these plugs through the auto-duplicating "Spare Value" description. At Start
 * every plug announces its fixed value once, and the module then sleeps for good. Clone copies the
 * plug values so a copy starts with the same outputs.
 */
#include "modules/builtin/arithmetic/fixed_values.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

namespace
{
// autoRename, autoDuplicate, and no automatic plug: the document lists each plug.
constexpr int32_t kSpareValueFlags = PF_AUTO_RENAME | PF_AUTO_DUPLICATE | 0x20 | PF_NO_PLUG;
} // namespace

ug_fixed_values_base::ug_fixed_values_base(int8_t datatype) : datatype_(datatype)
{
    processRoutine = &ug_base::SleepWhenIdle;
}

// Only the volts variant gets a "0" default and a "Pre-Set Voltage" entry; the other types leave
// both empty.
void ug_fixed_values_base::DescribePins(PinDescriptionList& pins)
{
    const bool volts = datatype_ == DT_VOLTS;
    AddPinDescription(pins, nullptr, u"Spare Value", DIR_OUT, datatype_, volts ? u"0" : u"", u"",
                      kSpareValueFlags, volts ? u"Pre-Set Voltage" : u"", nullptr);
}

void ug_fixed_values_base::AllocateAudioBuffers()
{
    CreateAllPlugStorage();
}

ug_base* ug_fixed_values_base::Clone()
{
    ug_base* clone = ug_base::Clone();
    // Storage must exist before values are copied into it. The loop stops at the shorter of the
    // two plug lists.
    clone->CreateAllPlugStorage();
    for (size_t i = 0; i < plugs.size() && i < clone->plugs.size(); ++i)
        clone->plugs[i]->CopyValueFrom(*plugs[i]);
    return clone;
}

int32_t ug_fixed_values_base::Start()
{
    ug_base::Start();
    processRoutine = &ug_base::SleepWhenIdle;
    for (UPlug* plug : plugs)
    {
        // Volts plugs announce their held level as a single-value stream state, while other types
        // send their stored value as an event.
        if (plug->datatype == DT_VOLTS)
            plug->SendStreamState(clock, stream_state::kSingleValue);
        else
            SendPlugValue(this, clock, plug);
    }
    return 0;
}

ug_fixed_values::ug_fixed_values() : ug_fixed_values_base(DT_VOLTS) {}
ug_base* ug_fixed_values::CreateInstance()
{
    return new ug_fixed_values();
}

ug_fixed_values_bool::ug_fixed_values_bool() : ug_fixed_values_base(DT_BOOL) {}
ug_base* ug_fixed_values_bool::CreateInstance()
{
    return new ug_fixed_values_bool();
}

ug_fixed_values_float::ug_fixed_values_float() : ug_fixed_values_base(DT_FLOAT) {}
ug_base* ug_fixed_values_float::CreateInstance()
{
    return new ug_fixed_values_float();
}

ug_fixed_values_int::ug_fixed_values_int() : ug_fixed_values_base(DT_INT) {}
ug_base* ug_fixed_values_int::CreateInstance()
{
    return new ug_fixed_values_int();
}

ug_fixed_values_text::ug_fixed_values_text() : ug_fixed_values_base(DT_TEXT) {}
ug_base* ug_fixed_values_text::CreateInstance()
{
    return new ug_fixed_values_text();
}
