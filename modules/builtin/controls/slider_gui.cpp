/*
 * Maps the "Appearance" pin to a look and a value to a 0 to 1 position and readout text, then
 * draws the title, the readout and a track or knob. A press records the start point and position,
 * captures the pointer and sets grab. Each move turns the distance dragged, divided by
 * `dragLength`, into a new position and writes it to the value pin. A release frees the capture
 * and clears grab. Changes on the value, name, range and look pins mark the view dirty.
 */
#include "modules/builtin/controls/slider_gui.h"

#include "engine/util/utf8.h"
#include "modules/builtin/controls/panel_control_drawing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

using namespace VexaDrawing_API;
using namespace panel_controls;

namespace
{
// Pointer flags of the drawing frame's events.
constexpr int32_t kLeftButton = 0x10;
// Set in the flags while shift is held, and checked by `pointerMoved`.
constexpr int32_t kShift = 0x10000;

constexpr float kRowHeight = 14.0f; // the title and readout rows
constexpr float kTrackWidth = 6.0f;
constexpr float kTrackInset = 6.0f;
constexpr float kHandleThickness = 10.0f;
// The share of a shift drag that counts, so the same movement goes ten times less far.
constexpr float kFineDrag = 0.1f;
// A knob sweeps 270 degrees, from lower left through the top to lower right.
constexpr float kKnobSweep = 1.5f * std::numbers::pi_v<float>;

MP1_POINT onCircle(MP1_POINT centre, float radius, float angleFromTop)
{
    // The angle runs clockwise from the top, and y grows downward, so the cosine is subtracted:
    // angle 0 lands radius units above the centre and pi/2 lands to its right.
    return {centre.x + radius * std::sin(angleFromTop), centre.y - radius * std::cos(angleFromTop)};
}

// An arc as a polyline, from `from` to `to` radians measured clockwise from the top.
void drawArc(ContextHandle& g, MP1_POINT centre, float radius, float from, float to, IMpBrush* ink,
             float width)
{
    // An empty or backward arc draws nothing; for example, the fill arc at position 0.
    if (to <= from)
        return;
    PathGeometryHandle path = g.getFactory().createPathGeometry();
    auto sink = path ? path.open() : ApiHandle<IMpGeometrySink>();
    if (!sink)
        return;
    // 48 straight segments stand in for the curve. The start point goes to `beginFigure`, so the
    // loop begins at step 1.
    constexpr int kSteps = 48;
    std::vector<MP1_POINT> points;
    for (int i = 1; i <= kSteps; ++i)
        points.push_back(onCircle(centre, radius, from + (to - from) * static_cast<float>(i) / kSteps));
    sink->beginFigure(onCircle(centre, radius, from), MP1_FIGURE_BEGIN_HOLLOW);
    sink->addLines(points.data(), static_cast<uint32_t>(points.size()));
    sink->endFigure(MP1_FIGURE_END_OPEN);
    sink->close();
    g->drawGeometry(path.get(), ink, width, nullptr);
}
} // namespace

SliderLook sliderLook(int32_t appearance)
{
    switch (appearance)
    {
    // Only -1, 2, 3 and 7 are singled out; every other value falls to the vertical slider.
    case -1:
        return SliderLook::None;
    case 2:
        return SliderLook::Horizontal;
    case 3:
    case 7:
        return SliderLook::Knob;
    default:
        return SliderLook::Vertical;
    }
}

float sliderPosition(float value, float lo, float hi)
{
    const float span = hi - lo;
    // The negated form also catches a NaN span, because comparisons with NaN are false. A zero,
    // infinite or NaN span, or a non-finite value, gives 0.
    if (!(std::isfinite(span) && span != 0.0f && std::isfinite(value)))
        return 0.0f;
    // With lo 0 and hi 10, a value of 7 gives 0.7. A reversed range, lo 10 and hi 0, gives (7 -
    // 10) / -10 = 0.3. Values outside the range clamp to 0 or 1.
    return std::clamp((value - lo) / span, 0.0f, 1.0f);
}

std::string sliderReadout(float value)
{
    if (!std::isfinite(value))
        return "-";
    const float size = std::fabs(value);
    // Decimals go by magnitude, so 3.14159 gives "3.14", 42.75 gives two digits after the tens
    // with one decimal, and -250.4 gives "-250".
    const int decimals = size < 10.0f ? 2 : size < 100.0f ? 1 : 0;
    std::array<char, 48> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    // A failed conversion shows "-", the same as a non-finite value.
    return error == std::errc() ? std::string(text.data(), end) : std::string("-");
}

SliderGui::SliderGui()
{
    registerPin(kValuePin, value_, &SliderGui::redraw);
    registerPin(kNamePin, name_, &SliderGui::redraw);
    registerPin(kLoPin, lo_, &SliderGui::redraw);
    registerPin(kHiPin, hi_, &SliderGui::redraw);
    registerPin(kAppearancePin, appearance_, &SliderGui::redraw);
    registerPin(kShowReadoutPin, showReadout_, &SliderGui::redraw);
    registerPin(kShowTitlePin, showTitle_, &SliderGui::redraw);
    // Grab has no redraw callback; only the press and release handlers write it.
    registerPin(kGrabPin, grab_);
}

void SliderGui::redraw(int32_t)
{
    if (vexa_gui::IMpGraphicsHost* host = getGraphicsHost())
        host->markDirty(nullptr);
}

MP1_RECT SliderGui::ControlRect() const
{
    const MP1_RECT& r = getRect();
    // In local coordinates, starting from 0, 0 and as large as the view.
    MP1_RECT control{0.0f, 0.0f, r.right - r.left, r.bottom - r.top};
    if (showTitle_.getValue())
        control.top += kRowHeight;
    if (showReadout_.getValue())
        control.bottom -= kRowHeight;
    // This keeps the rectangle from turning inside out when the view is shorter than both rows;
    // with a height of 20 and both rows shown, top is 14 and bottom would be 6, so bottom becomes
    // 14.
    control.bottom = std::max(control.bottom, control.top);
    return control;
}

int32_t SliderGui::testHit(MP1_POINT point)
{
    if (sliderLook(appearance_.getValue()) == SliderLook::None)
        return vexa::MP_FAIL;
    const MP1_RECT& r = getRect();
    const bool inside =
        point.x >= 0.0f && point.y >= 0.0f && point.x < r.right - r.left && point.y < r.bottom - r.top;
    return inside ? vexa::MP_OK : vexa::MP_FAIL;
}

float SliderGui::dragLength() const
{
    const MP1_RECT c = ControlRect();
    switch (sliderLook(appearance_.getValue()))
    {
    case SliderLook::Horizontal:
        // The track's length less both insets, at least 1, so the division in `pointerMoved` never
        // divides by zero; a control 100 wide gives 88.
        return std::max(c.right - c.left - 2.0f * kTrackInset, 1.0f);
    case SliderLook::Knob:
        return kKnobDragLength;
    default:
        return std::max(c.bottom - c.top - 2.0f * kTrackInset, 1.0f);
    }
}

void SliderGui::setPosition(float position)
{
    const float lo = lo_.getValue();
    const float hi = hi_.getValue();
    // The clamped position maps linearly onto lo to hi, and the view is repainted right away.
    value_.setValue(lo + std::clamp(position, 0.0f, 1.0f) * (hi - lo));
    redraw(0);
}

int32_t SliderGui::pointerPressed(int32_t flags, MP1_POINT point)
{
    const int32_t hit = testHit(point);
    // A press with another button, or outside the view, only reports the hit and starts no drag.
    if ((flags & kLeftButton) == 0 || hit != vexa::MP_OK)
        return hit;
    dragging_ = true;
    dragFrom_ = point;
    // The drag is measured from the value's current position, so a press alone does not make the
    // value jump to the pointer.
    positionFrom_ = sliderPosition(value_.getValue(), lo_.getValue(), hi_.getValue());
    if (vexa_gui::IMpGraphicsHost* host = getGraphicsHost())
        host->setCapture();
    grab_.setValue(true);
    return 1;
}

int32_t SliderGui::pointerMoved(int32_t flags, MP1_POINT point)
{
    if (!dragging_)
        return testHit(point);
    const bool horizontal = sliderLook(appearance_.getValue()) == SliderLook::Horizontal;
    // Only the horizontal look uses x. For the vertical track and the knob, moving up gives a
    // positive distance, because y grows downward.
    const float moved = horizontal ? point.x - dragFrom_.x : dragFrom_.y - point.y;
    const float scale = (flags & kShift) != 0 ? kFineDrag : 1.0f;
    // On an 88-long track, starting at 0.5, moving up 22 gives 0.75; with shift held it gives
    // 0.525.
    const float position = std::clamp(positionFrom_ + scale * moved / dragLength(), 0.0f, 1.0f);
    // A fine drag goes on from where the pointer is now, so the next coarse move does not jump.
    if ((flags & kShift) != 0)
    {
        dragFrom_ = point;
        positionFrom_ = position;
    }
    // Every move writes the value pin, not only the release.
    setPosition(position);
    return 1;
}

int32_t SliderGui::pointerReleased(int32_t, MP1_POINT point)
{
    // With no drag in progress, a release only hit-tests.
    if (!dragging_)
        return testHit(point);
    dragging_ = false;
    if (vexa_gui::IMpGraphicsHost* host = getGraphicsHost())
        host->releaseCapture();
    grab_.setValue(false);
    return 1;
}

int32_t SliderGui::renderTo(IMpDeviceContext* context)
{
    ContextHandle g(context);
    if (!g)
        return vexa::MP_FAIL;
    const SliderLook look = sliderLook(appearance_.getValue());
    // A hidden slider draws nothing but still reports success.
    if (look == SliderLook::None)
        return vexa::MP_OK;
    const MP1_RECT& r = getRect();
    const float width = r.right - r.left;
    const float height = r.bottom - r.top;
    const MP1_RECT c = ControlRect();
    const float position = sliderPosition(value_.getValue(), lo_.getValue(), hi_.getValue());

    if (showTitle_.getValue())
        drawText(g, encodeUtf8(name_.getValue()), {0.0f, 0.0f, width, kRowHeight}, kTextColour);
    if (showReadout_.getValue())
        drawText(g, sliderReadout(value_.getValue()), {0.0f, height - kRowHeight, width, height},
                 kTextColour);

    auto track = brush(g, kTrackColour);
    auto fill = brush(g, kFillColour);
    auto handle = brush(g, kHandleColour);
    auto outline = brush(g, kOutlineColour);
    // If a brush fails, the render fails after the text has already been drawn.
    if (!track || !fill || !handle || !outline)
        return vexa::MP_FAIL;

    if (look == SliderLook::Knob)
    {
        const MP1_POINT centre{(c.left + c.right) * 0.5f, (c.top + c.bottom) * 0.5f};
        // The radius is half the smaller side less 3, at least 2; the knob's body takes 0.72 of
        // it.
        const float radius = std::max(std::min(c.right - c.left, c.bottom - c.top) * 0.5f - 3.0f, 2.0f);
        // The start is -135 degrees, at the lower left; position 0.5 gives `at` = 0, pointing
        // straight up.
        const float start = -0.5f * kKnobSweep;
        const float at = start + position * kKnobSweep;
        const MP1_ELLIPSE body{centre, radius * 0.72f, radius * 0.72f};
        g->fillEllipse(&body, handle.get());
        g->drawEllipse(&body, outline.get(), 1.0f, nullptr);
        // The whole track arc, from start to its mirror, is drawn first; the fill arc up to `at`
        // then goes over it.
        drawArc(g, centre, radius, start, -start, track.get(), 3.0f);
        drawArc(g, centre, radius, start, at, fill.get(), 3.0f);
        // The pointer runs along the angle `at`, from 0.2 to 0.68 of the radius.
        g->drawLine(onCircle(centre, radius * 0.2f, at), onCircle(centre, radius * 0.68f, at), outline.get(),
                    2.0f, nullptr);
        return vexa::MP_OK;
    }

    if (look == SliderLook::Horizontal)
    {
        const float middle = (c.top + c.bottom) * 0.5f;
        const float left = c.left + kTrackInset;
        // `right` is kept from falling below `left`, so a narrow control does not invert the
        // track.
        const float right = std::max(c.right - kTrackInset, left);
        const float x = left + position * (right - left);
        const MP1_ROUNDED_RECT groove{
            {left, middle - kTrackWidth * 0.5f, right, middle + kTrackWidth * 0.5f}, 3.0f, 3.0f};
        // The filled part runs from the track's left end to the handle.
        const MP1_ROUNDED_RECT filled{{left, groove.rect.top, x, groove.rect.bottom}, 3.0f, 3.0f};
        // The handle's half height is at most 10, or half the control's height if that is less.
        const float half = std::min((c.bottom - c.top) * 0.5f, 10.0f);
        const MP1_ROUNDED_RECT knob{
            {x - kHandleThickness * 0.5f, middle - half, x + kHandleThickness * 0.5f, middle + half},
            2.0f,
            2.0f};
        g->fillRoundedRectangle(&groove, track.get());
        g->fillRoundedRectangle(&filled, fill.get());
        g->fillRoundedRectangle(&knob, handle.get());
        g->drawRoundedRectangle(&knob, outline.get(), 1.0f, nullptr);
        return vexa::MP_OK;
    }

    const float centre = (c.left + c.right) * 0.5f;
    const float top = c.top + kTrackInset;
    const float bottom = std::max(c.bottom - kTrackInset, top);
    // Measured up from the bottom, so position 1 is at the top; with top 20, bottom 80 and
    // position 0.25, y is 65.
    const float y = bottom - position * (bottom - top);
    const MP1_ROUNDED_RECT groove{
        {centre - kTrackWidth * 0.5f, top, centre + kTrackWidth * 0.5f, bottom}, 3.0f, 3.0f};
    // The filled part runs from the handle down to the bottom.
    const MP1_ROUNDED_RECT filled{{groove.rect.left, y, groove.rect.right, bottom}, 3.0f, 3.0f};
    const float half = std::min((c.right - c.left) * 0.5f - 2.0f, 12.0f);
    const MP1_ROUNDED_RECT knob{
        {centre - half, y - kHandleThickness * 0.5f, centre + half, y + kHandleThickness * 0.5f}, 2.0f, 2.0f};
    g->fillRoundedRectangle(&groove, track.get());
    g->fillRoundedRectangle(&filled, fill.get());
    g->fillRoundedRectangle(&knob, handle.get());
    g->drawRoundedRectangle(&knob, outline.get(), 1.0f, nullptr);
    return vexa::MP_OK;
}
