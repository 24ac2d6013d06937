// What a container's patch manager and parameters ask of its automators.
#include "engine/voices/ug_container.h"

#include "engine/voices/i_container_automators.h"

namespace
{
// Returns null for a null module or for one that does not implement IPatchAutomator, so each
// method below quietly does nothing when the container has no automator.
IPatchAutomator* asAutomator(ug_base* module)
{
    return dynamic_cast<IPatchAutomator*>(module);
}
} // namespace

void ug_container::EnableTransportForwarding()
{
    if (IPatchAutomator* automator = asAutomator(automator_))
        automator->EnableTransportForwarding();
}

void ug_container::SetAutomatorMidiChannel(int32_t channel)
{
    // The automator and the MIDI output both take the same channel. The output takes it narrowed
    // to 16 bits, so it expects small channel numbers.
    if (IPatchAutomator* automator = asAutomator(automator_))
        automator->SetMidiChannel(channel);
    if (IMidiAutomatorOutput* output = automatorOutput_)
        output->SetMidiChannel(static_cast<int16_t>(channel));
}

bool ug_container::HasMidiAutomatorOutput() const
{
    return automatorOutput_ != nullptr;
}

void ug_container::SendProgramChange(int32_t program)
{
    if (IMidiAutomatorOutput* output = automatorOutput_)
        output->SendProgramChange(program);
}

// All arguments pass on unchanged, `lastSent` included. With no MIDI output nothing is sent and
// `lastSent` is left as it was.
void ug_container::SendParameterChange(float normalized, int32_t index, int32_t controllerId,
                                       const std::u16string& sysex, bool fromProgramChange, int32_t* lastSent)
{
    if (IMidiAutomatorOutput* output = automatorOutput_)
        output->SendParameterChange(normalized, index, controllerId, sysex, fromProgramChange, lastSent);
}
