#pragma once
// The DSP side of the parameter-bound panel controls. The patch binds each one's "patchValue" input
// to a patch parameter; the module passes the value on:
//   "Slider" (`ug_slider`): "Signal Out" moves linearly to the value / 10 (volts units) over about
//     30 ms (trunc(sample rate) / 32 samples), over 4 samples for the button appearances, and jumps
//     for a value at time 0. It streams only while moving, writes the value for one more block and
//     sleeps.
//   "List Entry" (`ug_combobox`): "Choice" takes the value and sends it, also when it is unchanged.
//   "Text Entry" (`ug_text_entry`): "Text Out" takes a copy of the text and sends it.
// All three begin with the six pins of `ug_control`; their "patchValue" output and "Hint" are
// panel-side pins without a DSP plug, so plug indexes count only the pins before them.
//
// [audio thread, except DescribePins and Start on the building thread]

#include "modules/builtin/common/output_ramp.h"
#include "modules/builtin/common/ug_control.h"

#include <cstdint>
#include <string>

class ug_slider : public ug_control
{
public:
    // "Appearance" values.
    enum Appearance : int16_t
    {
        kNone = -1,
        kPlainSlider = 0,
        kVertSlider = 1,
        kHorizSlider = 2,
        kKnob = 3,
        kButton = 4,
        kButtonToggle = 5,
        kPlainButton = 6,
        kSmallKnob = 7,
        kSmallButton = 8,
        kSmallButtonToggle = 9,
    };

    ug_slider();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // Sleeps until a value comes; the ramp starts at 0.
    int32_t Start() override;
    // Only "patchValue" (plug 12) moves the output.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // A value on a line (host automation) is followed along the line, over at least the move length
    // of the appearance.
    void InputRamped(int64_t time, UPlug* input, int32_t samples) override;
    // A resumed voice writes its value for one whole block again.
    void Resume() override;

private:
    void RenderRamp(int32_t start, int32_t count);
    // Samples a move to a new value takes (0: a jump, for a value at time 0).
    int32_t MoveSamples(int64_t time) const;

    float patchValue_ = 0.0f; // volts
    float hiValue_ = 10.0f;   // kept for the panel; the DSP side does not use them
    float loValue_ = 0.0f;
    int16_t appearance_ = kVertSlider;
    OutputRamp ramp_; // drives "Signal Out"; its buffer member takes the output's buffer
};

class ug_combobox : public ug_control
{
public:
    ug_combobox();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // "patchValue" (plug 9) becomes "Choice" and is sent.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    int16_t choice_ = 0;
    int16_t patchValue_ = 0;
};

class ug_text_entry : public ug_control
{
public:
    ug_text_entry();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    // "patchValue" (plug 8) is copied to "Text Out" and sent. Both texts have room for
    // kReservedTextLength characters from construction, so a text up to that long (a shape drawn in
    // the editor) passes through without allocating; a longer one grows them once.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    static constexpr size_t kReservedTextLength = 2048;

private:
    std::u16string textOut_;
    std::u16string patchValue_;
};
