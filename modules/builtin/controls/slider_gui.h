#pragma once
// The GUI part of "Slider" (`SliderGui`): the control a musician drags. Its pins are bound to the
// slider's parameter (value, name, range and grab), so the editor's patch automator joins it to the
// controller; the look pins come from the layout document. A vertical or horizontal track, or a
// knob, with the parameter's name above and its value below. [UI thread]
//
// A press starts a drag (the parameter is grabbed, so a host records one gesture); moving the
// pointer by the track's length (a knob: kKnobDragLength units) sweeps the whole range, up or
// right raising it; shift drags ten times finer.

#include "sdk/mp_gui_base.h"

#include <cstdint>
#include <string>

// The "Appearance" values the slider draws; the rest (the button kinds) are drawn as a vertical
// slider, and "None" draws nothing.
enum class SliderLook
{
    None,
    Vertical,
    Horizontal,
    Knob,
};
SliderLook sliderLook(int32_t appearance);

// Where a value sits between `lo` and `hi`, 0 to 1 (0 when the range is empty or not a number).
float sliderPosition(float value, float lo, float hi);
// The readout text of a value: two decimals below 10, one below 100, none above.
std::string sliderReadout(float value);

class SliderGui final : public vexa_gui::MpGuiGfxBase
{
public:
    // Pin ids, in the order of the type's GUI description.
    static constexpr int32_t kValuePin = 0;
    static constexpr int32_t kNamePin = 1;
    static constexpr int32_t kLoPin = 2;
    static constexpr int32_t kHiPin = 3;
    static constexpr int32_t kAppearancePin = 4;
    static constexpr int32_t kShowReadoutPin = 5;
    static constexpr int32_t kShowTitlePin = 6;
    static constexpr int32_t kGrabPin = 7;

    static constexpr float kKnobDragLength = 150.0f;

    SliderGui();

    int32_t testHit(MP1_POINT point) override;
    int32_t pointerPressed(int32_t flags, MP1_POINT point) override;
    int32_t pointerMoved(int32_t flags, MP1_POINT point) override;
    int32_t pointerReleased(int32_t flags, MP1_POINT point) override;
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override;

    // The rectangle the track or knob takes in GUI coordinates (between the title and readout rows).
    MP1_RECT ControlRect() const;
    float Value() const { return value_.getValue(); }

private:
    void redraw(int32_t voice);
    // The drag length that sweeps the whole range.
    float dragLength() const;
    void setPosition(float position);

    MpGuiPin<float> value_;
    StringGuiPin name_;
    MpGuiPin<float> lo_;
    MpGuiPin<float> hi_;
    MpGuiPin<int32_t> appearance_;
    MpGuiPin<bool> showReadout_;
    MpGuiPin<bool> showTitle_;
    MpGuiPin<bool> grab_;

    bool dragging_ = false;
    MP1_POINT dragFrom_{};
    float positionFrom_ = 0.0f;
};
