// What a container's patch manager and parameters ask of its automators.
#include "engine/voices/ug_container.h"

#include "engine/automation/ug_patch_automator.h"
#include "engine/automation/ug_patch_automator_out.h"

namespace
{
ug_patch_automator* asAutomator(ug_base* module)
{
    return dynamic_cast<ug_patch_automator*>(module);
}

ug_patch_automator_out* asAutomatorOutput(ug_base* module)
{
    return dynamic_cast<ug_patch_automator_out*>(module);
}
} // namespace

void ug_container::EnableTransportForwarding()
{
    if (ug_patch_automator* automator = asAutomator(automator_))
        automator->EnableTransportForwarding();
}

void ug_container::SetAutomatorMidiChannel(int32_t channel)
{
    if (ug_patch_automator* automator = asAutomator(automator_))
        automator->SetMidiChannel(channel);
    if (ug_patch_automator_out* output = asAutomatorOutput(midiAutomatorOutput_))
        output->SetMidiChannel(static_cast<int16_t>(channel));
}

bool ug_container::HasMidiAutomatorOutput() const
{
    return asAutomatorOutput(midiAutomatorOutput_) != nullptr;
}

void ug_container::SendProgramChange(int32_t program)
{
    if (ug_patch_automator_out* output = asAutomatorOutput(midiAutomatorOutput_))
        output->SendProgramChange(program);
}

void ug_container::SendParameterChange(float normalized, int32_t index, int32_t controllerId,
                                       const std::u16string& sysex, bool fromProgramChange, int32_t* lastSent)
{
    if (ug_patch_automator_out* output = asAutomatorOutput(midiAutomatorOutput_))
        output->SendParameterChange(normalized, index, controllerId, sysex, fromProgramChange, lastSent);
}
