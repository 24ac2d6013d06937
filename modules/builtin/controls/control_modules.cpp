/*
 * Turns a patch parameter's value, arriving on each control's "patchValue" input, into that
 * control's DSP output. Each control describes the shared control pins first, then its own pins,
 * then the three patchValue pins, and the plug-index constants below depend on that order. Each
 * one starts asleep and reacts only when the changed plug is its patchValue. The list and text
 * entries copy the value and send it at once. The slider hands a target to its OutputRamp and runs
 * RenderRamp until the ramp reports it has settled.
 */
#include "modules/builtin/controls/control_modules.h"

#include "engine/util/float_to_int.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>

namespace
{
// Pin flags of the panel-bound pins every control shares.
constexpr int32_t kPatchValueIn = PF_PATCH_PARAMETER | PF_PRIVATE;           // 0x10100
constexpr int32_t kPatchValueOut = PF_PATCH_PARAMETER | PF_GUI | PF_PRIVATE; // 0x10500
constexpr int32_t kHint = PF_MINIMISED | PF_GUI | PF_PRIVATE;                // 0x40500

// Plug indexes of "patchValue" (panel-side pins after it have no plug).
constexpr int32_t kSliderOutputPlug = 6;
// Slider plugs are 0-5 for the control pins, then 6 Signal Out, 7 Lo Value, 8 Hi Value, 9
// Appearance, 10 Show Readout, 11 Show Title On Panel and 12 patchValue. The list entry has 6
// Choice, 7 Appearance, 8 Show Title and 9 patchValue. The text entry has 6 Text Out, 7 Show Title
// and 8 patchValue. Adding or moving a pin shifts these numbers.
constexpr int32_t kSliderPatchValuePlug = 12;
constexpr int32_t kChoicePlug = 6;
constexpr int32_t kComboPatchValuePlug = 9;
constexpr int32_t kTextOutPlug = 6;
constexpr int32_t kTextPatchValuePlug = 8;

// Move lengths of the slider, in samples.
constexpr int32_t kButtonMove = 4;
// At 48 kHz the default move is 48000 / 32 = 1500 samples, which is 31.25 ms.
constexpr int32_t kSmoothingDivisor = 32; // sample rate / 32: about 30 ms

// The pins every control ends with: the parameter's value in, and the panel-side "patchValue" out
// and "Hint", which get no plug.
void describePatchValuePins(PinDescriptionList& pins, void* patchValue, int8_t datatype)
{
    ug_base::AddPinDescription(pins, patchValue, u"patchValue", DIR_IN, datatype, u"0", u"", kPatchValueIn,
                               u"", nullptr);
    // A null value pointer here and in the next call leaves these pins without a DSP-side member.
    ug_base::AddPinDescription(pins, nullptr, u"patchValue", DIR_OUT, datatype, u"", u"", kPatchValueOut, u"",
                               nullptr);
    ug_base::AddPinDescription(pins, nullptr, u"Hint", DIR_OUT, DT_TEXT, u"", u"", kHint, u"", nullptr);
}
} // namespace

// --- "Slider" ---------------------------------------------------------------------------------

ug_slider::ug_slider()
{
    // Nothing is rendered until a patchValue arrives and switches the routine to RenderRamp.
    processRoutine = &ug_base::SleepWhenIdle;
}

ug_base* ug_slider::CreateInstance()
{
    return new ug_slider();
}

void ug_slider::DescribePins(PinDescriptionList& pins)
{
    DescribeControlPins(pins);
    // "Signal Out" has no value member. Its buffer pointer goes to the ramp, which writes the
    // output samples directly.
    AddPinDescription(pins, nullptr, u"Signal Out", DIR_OUT, DT_VOLTS, u"", u"", PF_AUTO_CONFIGURE_PARAMETER,
                      u"", &ramp_.buffer);
    AddPinDescription(pins, &loValue_, u"Lo Value", DIR_IN, DT_FLOAT, u"0", u"", PF_PRIVATE, u"", nullptr);
    AddPinDescription(pins, &hiValue_, u"Hi Value", DIR_IN, DT_FLOAT, u"10", u"", PF_PRIVATE, u"", nullptr);
    AddPinDescription(
        pins, &appearance_, u"Appearance", DIR_IN, DT_ENUM, u"1",
        u"None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, "
        u"Small Knob, Small Button, Small Button (Toggle)",
        PF_MINIMISED, u"Sets the appearance of the control", nullptr);
    // Both panel options write into the shared panelOnlyValue, and nothing in this file reads it.
    AddPinDescription(pins, &panelOnlyValue, u"Show Readout", DIR_IN, DT_BOOL, u"1", u"", PF_MINIMISED,
                      u"Adds text readout of value", nullptr);
    AddPinDescription(pins, &panelOnlyValue, u"Show Title On Panel", DIR_IN, DT_BOOL, u"1", u"", PF_MINIMISED,
                      u"Leaves control's title blank on Control Panel", nullptr);
    describePatchValuePins(pins, &patchValue_, DT_FLOAT);
}

int32_t ug_slider::Start()
{
    ug_base::Start();
    ramp_.output = plugs[kSliderOutputPlug];
    // The output starts at zero, so samples before the first value read 0.
    ramp_.StartLinearAtZero(audioMaster->BlockSize());
    if (UPlug* patchValue = PlugAt(kSliderPatchValuePlug))
        patchValue->flags |= plug_flags::kFollowsRamps;
    return 0;
}

int32_t ug_slider::MoveSamples(int64_t time) const
{
    // A value at time 0 gets a zero-length move, so the output holds the target from its first
    // sample.
    if (time == 0)
        return 0;
    // kSmallButtonToggle is not among the button cases. Like kNone and the slider and knob kinds,
    // it takes the sample-rate move.
    switch (appearance_)
    {
    case kButton:
    case kButtonToggle:
    case kPlainButton:
    case kSmallButton:
        return kButtonMove;
    default:
        // The rate is truncated before the integer division, so 44100 / 32 gives 1378.
        return truncToInt32(audioMaster->SampleRate()) / kSmoothingDivisor;
    }
}

void ug_slider::InputStateChanged(int64_t time, UPlug* input, int32_t /*state*/)
{
    if (input != PlugAt(kSliderPatchValuePlug))
        return;
    // The value is scaled by 0.1, so 7.5 becomes 0.75. The move starts at the current clock and
    // lands exactly on the target on its last sample.
    ramp_.SetTarget(clock, patchValue_ * 0.1f, MoveSamples(time));
    processRoutine = static_cast<ProcessRoutine>(&ug_slider::RenderRamp);
}

void ug_slider::InputRamped(int64_t time, UPlug* input, int32_t samples)
{
    if (input != PlugAt(kSliderPatchValuePlug))
        return;
    // A line is stretched to the appearance's move when that is longer. At 48 kHz a 32-sample line
    // takes 1500 samples on a knob but keeps its 32 on a button.
    ramp_.FollowLine(clock, patchValue_ * 0.1f, std::max(samples, MoveSamples(time)));
    processRoutine = static_cast<ProcessRoutine>(&ug_slider::RenderRamp);
}

void ug_slider::RenderRamp(int32_t start, int32_t count)
{
    // The ramp reports true only once it has reached the target and held it; then the module
    // sleeps again.
    if (ramp_.RenderAndHold(start, count))
        processRoutine = &ug_base::SleepWhenIdle;
}

void ug_slider::Resume()
{
    ug_base::Resume();
    // Restarting the hold makes the output be written for one more block after the resume.
    ramp_.RestartHold(audioMaster->BlockSize());
}

// --- "List Entry" -----------------------------------------------------------------------------

ug_combobox::ug_combobox()
{
    processRoutine = &ug_base::SleepWhenIdle;
}

ug_base* ug_combobox::CreateInstance()
{
    return new ug_combobox();
}

void ug_combobox::DescribePins(PinDescriptionList& pins)
{
    DescribeControlPins(pins);
    AddPinDescription(pins, &choice_, u"Choice", DIR_OUT, DT_ENUM, u"", u"", PF_AUTO_CONFIGURE_PARAMETER,
                      u"Connect this to any input needing a list of values", nullptr);
    AddPinDescription(pins, &panelOnlyValue, u"Appearance", DIR_IN, DT_ENUM, u"0",
                      u"Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, "
                      u"Rotary (No Text), Up/Down Select",
                      PF_MINIMISED, u"", nullptr);
    AddPinDescription(pins, &panelOnlyValue, u"Show Title On Panel", DIR_IN, DT_BOOL, u"1", u"", PF_MINIMISED,
                      u"", nullptr);
    describePatchValuePins(pins, &patchValue_, DT_ENUM);
}

void ug_combobox::InputStateChanged(int64_t /*time*/, UPlug* input, int32_t /*state*/)
{
    if (input != PlugAt(kComboPatchValuePlug))
        return;
    // The new value is not compared with the previous choice, so a repeated value is sent again.
    choice_ = patchValue_;
    // Plug 6 is "Choice", and the value goes out at the current clock.
    SendPlugValue(this, clock, plugs[kChoicePlug]);
}

// --- "Text Entry" -----------------------------------------------------------------------------

ug_text_entry::ug_text_entry()
{
    processRoutine = &ug_base::SleepWhenIdle;
    textOut_.reserve(kReservedTextLength);
    patchValue_.reserve(kReservedTextLength);
}

ug_base* ug_text_entry::CreateInstance()
{
    return new ug_text_entry();
}

void ug_text_entry::DescribePins(PinDescriptionList& pins)
{
    DescribeControlPins(pins);
    AddPinDescription(pins, &textOut_, u"Text Out", DIR_OUT, DT_TEXT, u"0", u"", PF_AUTO_CONFIGURE_PARAMETER,
                      u"", nullptr);
    AddPinDescription(pins, &panelOnlyValue, u"Show Title On Panel", DIR_IN, DT_BOOL, u"1", u"", PF_MINIMISED,
                      u"", nullptr);
    describePatchValuePins(pins, &patchValue_, DT_TEXT);
}

void ug_text_entry::InputStateChanged(int64_t /*time*/, UPlug* input, int32_t /*state*/)
{
    if (input != PlugAt(kTextPatchValuePlug))
        return;
    // The assignment copies into textOut_'s reserved buffer and leaves patchValue_ as it is.
    textOut_ = patchValue_;
    SendPlugValue(this, clock, plugs[kTextOutPlug]);
}
