/*
 * Switches the process routine according to the input's stream state, forwarding that state to
 * Signal Out first.
 */
#include "modules/builtin/common/ug_generic_1_1.h"

#include "modules/builtin/common/block_countdown.h"

#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

void ug_generic_1_1::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Signal in", DIR_IN, DT_VOLTS, u"0", u"", PF_NONLINEAR_AUDIO_INPUT, u"",
                      &input_);
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
}

int32_t ug_generic_1_1::Start()
{
    // ProcessRange is set before any state arrives, so the module processes until its input
    // announces otherwise.
    processRoutine = static_cast<ProcessRoutine>(&ug_generic_1_1::ProcessRange);
    return ug_base::Start();
}

void ug_generic_1_1::InputStateChanged(int64_t time, UPlug* /*input*/, int32_t state)
{
    plugs[1]->SendStreamState(time, state);
    if (state == stream_state::kStreaming)
    {
        processRoutine = static_cast<ProcessRoutine>(&ug_generic_1_1::ProcessRange);
    }
    else
    {
        RefreshBlockSize();
        processRoutine = static_cast<ProcessRoutine>(&ug_generic_1_1::RunOnceThenSleep);
    }
}

void ug_generic_1_1::RunOnceThenSleep(int32_t start, int32_t count)
{
    ProcessRange(start, count);
    // Processing comes first, so the range is written even in the call that puts the module to
    // sleep.
    countDownBlockThenSleep(*this, count);
}
