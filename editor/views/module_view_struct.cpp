/*
 * A structure-mode module view draws a box with a title above it and one row per pin, each with a
 * coloured dot and a name, plus an optional GUI object near the bottom. ComputeDesiredSize
 * measures the names and the GUI object. PlaceInRect stores the box, places the GUI object and
 * works out a larger paint rectangle. RenderTo builds the outline when needed and, depending on
 * zoom, draws the fill, the edge, the details and the GUI object. Presses on a pin row toggle the
 * pin or start a structure-line drag, and FindPinAt and AcceptCableEnd snap and connect dropped
 * line ends. One process-wide clock and last-press time detect double presses across all structure
 * views.
 */
#include "editor/views/module_view_struct.h"

#include "editor/cables/cable_geometry.h"
#include "editor/layout/layout_document.h"
#include "editor/structure/struct_box_outline.h"
#include "editor/views/connector_view_base.h"
#include "editor/views/i_editor_presenter.h"
#include "editor/views/resize_adorner.h"
#include "editor/views/transforms.h"
#include "editor/views/view_base.h"
#include "sdk/colour_tables.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace Tessorin2
{

namespace
{

using VexaDrawing_API::ApiHandle;
using VexaDrawing_API::IMpBrush;
using VexaDrawing_API::IMpDeviceContext;
using VexaDrawing_API::IMpFactory;
using VexaDrawing_API::IMpSolidColorBrush;

constexpr float kGuiMargin = 2.0f;
constexpr float kDotInset = 6.0f;
constexpr float kDotRadius = 3.5f;
// Names sit 12 units in from the box's sides, less the text layout's own one-unit margin.
constexpr float kTextInset = 12.0f - 1.0f;
constexpr float kTitleStrip = 16.0f;
constexpr float kPaintMargin = 2.0f;
// What a double press on a box asks the presenter for.
constexpr int32_t kDoublePressCommand = 12;
// X11 has no system-wide double-click time; this is the common desktop default.
constexpr int64_t kDoublePressMilliseconds = 500;

// steady_clock is monotonic, so changes to the wall clock cannot make the interval between presses
// negative.
int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns nanoseconds and can be replaced through SetClock.
ModuleViewStruct::Clock pressClock = steadyNanoseconds;
// The last left press on any structure-mode module view. [UI thread, process-wide]
std::optional<int64_t> lastLeftPress;

MP1_COLOR grey(uint8_t level)
{
    return VexaDrawing_API::colourFromSrgb(level, level, level);
}

// A container shows its contents when its pin 1 defaults to the text "1"; pin ids run through the
// entries as the pin rows' do.
bool containerShowsContents(const Json::Value& entry)
{
    // An entry without an Id takes the previous id plus one, starting from 0. For example, two
    // entries without Id get ids 0 and 1, so the second one is pin 1.
    int32_t id = 0;
    for (const Json::Value& pin : layoutArray(entry, "Pins"))
    {
        if (!layoutMember(pin, "Id").isNull())
            id = layoutInt(pin, "Id");
        if (id == 1)
            return !layoutMember(pin, "default").isNull() && layoutText(pin, "default") == "1";
        // Numbered as the pin rows are: a pin at the top of the range keeps that number for the rest.
        if (id < std::numeric_limits<int32_t>::max())
            ++id;
    }
    // With no pin 1 at all, the contents stay hidden.
    return false;
}

} // namespace

void ModuleViewStruct::SetClock(Clock clock)
{
    // Null brings back the steady clock. The last press is cleared so it is never compared with a
    // time from the new clock.
    pressClock = clock != nullptr ? clock : steadyNanoseconds;
    lastLeftPress.reset();
}

ModuleViewStruct::ModuleViewStruct(const Json::Value& entry, ViewBase& parent, HandleMap& handles)
    : ModuleView(entry, parent)
{
    title_ = layoutText(entry, "title");
    muted_ = layoutBool(entry, "muted");
    rows_ = readStructPinRows(entry, layoutText(entry, "type"));
    // A container builds its sub view only when it shows its contents; otherwise it gets a GUI
    // object like any other module.
    if (IsContainer() && containerShowsContents(entry))
        CreateContainerSubView(entry, handles);
    else
        CreateGuiObject();
    // paintRect_ matches rect_ until PlaceInRect enlarges it.
    paintRect_ = rect_;
}

std::shared_ptr<StructTextFormats> ModuleViewStruct::GetSharedGraphicResources()
{
    // The formats are made once, on first use. If no factory is available the result is empty, and
    // the next call tries again.
    if (!formats_)
    {
        void* factory = nullptr;
        if (obtainDrawingFactory(&factory) == vexa::MP_OK)
            formats_ = SharedStructTextFormats(static_cast<IMpFactory*>(factory));
    }
    return formats_;
}

MP1_SIZE ModuleViewStruct::GuiSizeFor(MP1_SIZE box)
{
    MP1_SIZE gui{0.0f, 0.0f};
    if (Graphics() == nullptr)
        return gui;
    const float margins = 2.0f * kGuiMargin;
    // The space for the GUI object is the box less a margin on each side and one pin-row height
    // across, and less the rows and both margins down.
    const MP1_SIZE available{box.width - (margins + kPinRowHeight), box.height - (RowsHeight() + margins)};
    Graphics()->computeDesiredSize(available, &gui);
    return gui;
}

int32_t ModuleViewStruct::ComputeDesiredSize(MP1_SIZE available, MP1_SIZE* desired)
{
    if (desired == nullptr)
        return vexa::MP_FAIL;
    // The widest pin name is measured with the left-aligned name format. Without formats the width
    // comes from the GUI object alone.
    float widest = 0.0f;
    if (const auto formats = GetSharedGraphicResources())
        for (const StructPinRow& row : rows_)
            widest = std::max(widest, MeasureTextWidth(formats->namesLeft.get(), row.name));
    float guiWidth = 0.0f;
    float guiHeight = 0.0f;
    if (Graphics() != nullptr)
    {
        const MP1_SIZE gui = GuiSizeFor(available);
        const float margins = 2.0f * kGuiMargin;
        // The margins and row height are added back, so structBoxWidth sees the full width that
        // the GUI object needs.
        guiWidth = gui.width + margins + kPinRowHeight;
        guiHeight = gui.height + margins;
    }
    desired->width = structBoxWidth(widest, guiWidth);
    // Without a GUI object the height is the pin rows alone.
    desired->height = RowsHeight() + guiHeight;
    return vexa::MP_OK;
}

void ModuleViewStruct::PlaceInRect(const MP1_RECT& rect)
{
    const float width = rect.right - rect.left;
    const float height = rect.bottom - rect.top;
    // The outline depends only on the box's size, so it is dropped on a resize and kept on a plain
    // move.
    if (width != rect_.right - rect_.left || height != rect_.bottom - rect_.top)
        outline_.reset();
    rect_ = rect;
    if (Graphics() != nullptr)
    {
        const MP1_SIZE gui = GuiSizeFor({width, height});
        // The GUI object is centred across and sits kGuiMargin above the bottom, floored to whole
        // units. For example, width 100 and GUI width 41 give left = floor(29.5) = 29.
        const float left = std::floor((width - gui.width) * 0.5f);
        const float top = std::floor(height - gui.height - kGuiMargin);
        guiRect_ = {left, top, left + gui.width, top + gui.height};
        // The GUI object is placed at its own origin; RenderTo later translates by rect_ plus
        // guiRect_.
        const MP1_RECT placed{0.0f, 0.0f, gui.width, gui.height};
        Graphics()->placeInRect(&placed);
    }

    MP1_RECT paint = rect;
    // The paint area is at least one row tall, grows by kPaintMargin on the sides and bottom, and
    // grows upward by kTitleStrip as well to take in the title.
    paint.bottom = std::max(paint.bottom, paint.top + kPinRowHeight);
    paint.left -= kPaintMargin;
    paint.right += kPaintMargin;
    paint.bottom += kPaintMargin;
    paint.top -= kPaintMargin + kTitleStrip;
    // A title wider than the box overhangs it on both sides.
    void* factory = nullptr;
    if (!title_.empty() && obtainDrawingFactory(&factory) == vexa::MP_OK)
    {
        const auto format = MakeStructTitleFormat(static_cast<IMpFactory*>(factory));
        // extra is half the title's overflow, rounded up. For example, a title 130 wide over a
        // paint width of 104 gives 13 on each side.
        const float extra =
            std::ceil((MeasureTextWidth(format.get(), title_) - (paint.right - paint.left)) * 0.5f);
        if (extra > 0.0f)
        {
            paint.left -= extra;
            paint.right += extra;
        }
    }
    paintRect_ = paint;
}

VexaDrawing_API::PathGeometryHandle ModuleViewStruct::BuildOutline(IMpFactory* factory)
{
    VexaDrawing_API::PathGeometryHandle geometry;
    // A nonzero result from createPathGeometry is a failure. The empty handle returned leaves
    // outline_ empty, so RenderTo tries again on its next call.
    if (factory == nullptr || factory->createPathGeometry(geometry.put()) != 0 || !geometry)
        return {};
    float guiHeight = 0.0f;
    if (Graphics() != nullptr)
    {
        // The GUI margins are added only when the GUI height is positive, so an empty GUI object
        // adds no space.
        guiHeight = guiRect_.bottom - guiRect_.top;
        if (guiHeight > 0.0f)
            guiHeight += 2.0f * kGuiMargin;
    }
    // names_ is refreshed together with the outline, and DrawDetails draws the names from it.
    names_ = structNames(rows_);
    auto sink = geometry.open();
    if (!sink)
        return {};
    describeStructOutline(*sink.get(), outlineRows(rows_, guiHeight), rect_.right - rect_.left);
    sink->close();
    return geometry;
}

void ModuleViewStruct::RenderTo(IMpDeviceContext* context)
{
    if (context == nullptr)
        return;
    // Starts as the identity in case getTransform leaves it unwritten.
    MP1_MATRIX_3X2 transform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    context->getTransform(&transform);
    // The x scale of the current transform serves as the zoom.
    const float zoom = transform._11;
    if (!outline_)
    {
        IMpFactory* factory = nullptr;
        context->getFactory(&factory);
        outline_ = BuildOutline(factory);
    }

    ApiHandle<IMpSolidColorBrush> flat;
    ApiHandle<VexaDrawing_API::IMpLinearGradientBrush> shaded;
    IMpBrush* fill = nullptr;
    // The fill is flat when zoomed out or muted: grey 229 below the flat-fill zoom, otherwise grey
    // 169 when muted.
    if (zoom < kFlatFillBelowZoom || muted_)
    {
        const MP1_COLOR colour = grey(zoom < kFlatFillBelowZoom ? 229 : 169);
        if (context->createSolidColorBrush(&colour, flat.put()) == 0)
            fill = flat.get();
    }
    else
    {
        const auto stops = StructFillStops(rows_, rect_.bottom - rect_.top);
        ApiHandle<VexaDrawing_API::IMpGradientStopCollection> collection;
        const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES line{{0.0f, 0.0f}, {0.0f, rect_.bottom - rect_.top}};
        const MP1_BRUSH_PROPERTIES properties{1.0f, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}};
        // The gradient is used only if both creations succeed; otherwise fill stays null and
        // nothing is filled.
        if (context->createGradientStopCollection(stops.data(), static_cast<uint32_t>(stops.size()),
                                                  collection.put()) == 0 &&
            context->createLinearGradientBrush(&line, &properties, collection.get(), shaded.put()) == 0)
            fill = shaded.get();
    }

    // At or below kRectangleOnlyAtZoom only the plain rectangle is filled, with no outline, edge,
    // dots or text.
    if (zoom <= kRectangleOnlyAtZoom)
    {
        if (fill != nullptr)
            context->fillRectangle(&rect_, fill);
    }
    else
    {
        // The outline is in box-local coordinates, so the transform moves to the box corner. It is
        // restored before DrawDetails, which works in parent coordinates.
        const MP1_MATRIX_3X2 boxed = translatedBefore(transform, rect_.left, rect_.top);
        context->setTransform(&boxed);
        const bool selected = IsSelected() != 0;
        const MP1_COLOR edge = selected ? VexaDrawing_API::colourFromSrgb(30, 144, 255) : grey(124);
        ApiHandle<IMpSolidColorBrush> stroke;
        if (outline_)
        {
            if (fill != nullptr)
                context->fillGeometry(outline_.get(), fill, nullptr);
            if (context->createSolidColorBrush(&edge, stroke.put()) == 0)
                context->drawGeometry(outline_.get(), stroke.get(), selected ? 2.0f : 1.0f, nullptr);
        }
        context->setTransform(&transform);
        if (zoom > kDetailAboveZoom)
            DrawDetails(context);
    }

    // The GUI object is drawn last, on top, at every zoom.
    if (Graphics() != nullptr)
    {
        const MP1_MATRIX_3X2 moved =
            translatedBefore(transform, rect_.left + guiRect_.left, rect_.top + guiRect_.top);
        context->setTransform(&moved);
        Graphics()->renderTo(context);
        context->setTransform(&transform);
    }
}

void ModuleViewStruct::DrawDetails(IMpDeviceContext* context)
{
    if (!rows_.empty())
    {
        ApiHandle<IMpSolidColorBrush> dot;
        // The brush colour changes only when a row's datatype differs from the previous row's, so
        // a run of rows of one type reuses the colour.
        int32_t shown = PinDatatype(0);
        const MP1_COLOR first = StructDatatypeColour(shown);
        if (context->createSolidColorBrush(&first, dot.put()) == 0)
        {
            for (size_t i = 0; i < rows_.size(); ++i)
            {
                const int32_t datatype = PinDatatype(static_cast<int32_t>(i));
                if (datatype != shown)
                {
                    const MP1_COLOR colour = StructDatatypeColour(datatype);
                    dot->setColor(&colour);
                    shown = datatype;
                }
                const MP1_ELLIPSE circle{GetPinPoint(1, static_cast<int32_t>(i)), kDotRadius, kDotRadius};
                context->fillEllipse(&circle, dot.get());
            }
        }
    }

    const auto formats = GetSharedGraphicResources();
    if (!formats)
        return;
    const MP1_COLOR black{0.0f, 0.0f, 0.0f, 1.0f};
    ApiHandle<IMpSolidColorBrush> ink;
    if (context->createSolidColorBrush(&black, ink.put()) != 0)
        return;
    // The text runs kTextInset in from both sides and starts one unit above the box top.
    const MP1_RECT text{rect_.left + kTextInset, rect_.top - 1.0f, rect_.right - kTextInset, rect_.bottom};
    const auto draw = [&](const std::string& what, VexaDrawing_API::IMpTextFormat* format, const MP1_RECT& in)
    {
        if (!what.empty() && format != nullptr)
            context->drawText(what.data(), static_cast<int32_t>(what.size()), format, &in, ink.get(), 0);
    };
    draw(names_.inputs, formats->namesLeft.get(), text);
    draw(names_.outputs, formats->namesRight.get(), text);
    // overhang is half of the amount by which the title is wider than the text rect, plus one
    // unit.
    const float overhang =
        std::max(0.0f, MeasureTextWidth(formats->title.get(), title_) - (text.right - text.left)) * 0.5f +
        1.0f;
    const MP1_RECT title{text.left - overhang, rect_.top - kTitleStrip - 1.0f, text.right + overhang,
                         rect_.bottom};
    draw(title_, formats->title.get(), title);
}

PinRowHit ModuleViewStruct::HitPinRow(MP1_POINT point) const
{
    return hitPinRow(rows_, rect_, point);
}

int32_t ModuleViewStruct::PinDatatype(int32_t pin) const
{
    // A pin out of range reports datatype 0.
    if (pin < 0 || pin >= static_cast<int32_t>(rows_.size()))
        return 0;
    // The stored datatype is read as a signed 8-bit value, so values above 127 come out negative.
    return static_cast<int8_t>(rows_[static_cast<size_t>(pin)].datatype);
}

bool ModuleViewStruct::PinIsGuiPin(int32_t pin) const
{
    return pin >= 0 && pin < static_cast<int32_t>(rows_.size()) && rows_[static_cast<size_t>(pin)].guiPin;
}

bool ModuleViewStruct::IsDoublePress()
{
    const int64_t now = pressClock();
    // Elapsed nanoseconds are divided down to whole milliseconds, so 499.9 ms counts as 499 and is
    // a double press. Presses on two different boxes within the limit also pair up.
    const bool isDouble =
        lastLeftPress.has_value() && (now - *lastLeftPress) / 1'000'000 < kDoublePressMilliseconds;
    // Every press is recorded, so a triple press yields two double presses.
    lastLeftPress = now;
    return isDouble;
}

int32_t ModuleViewStruct::PointerPressed(int32_t flags, MP1_POINT point)
{
    const bool left = (flags & kPointerLeftButton) != 0;
    // A double press first goes to the presenter as a command, and only a result of 1 consumes it.
    // Otherwise normal press handling follows.
    if (left && IsDoublePress())
    {
        if (IPresenter* presenter = GetPresenter();
            presenter != nullptr && presenter->DoModuleCommand(kDoublePressCommand, GetHandle()) == 1)
            return 1;
    }
    // The base class handles the press before the pin rows get it.
    if (ModuleView::PointerPressed(flags, point) == 1)
        return 1;
    if (!left)
        return 0;
    const PinRowHit hit = HitPinRow(point);
    if (hit.pin < 0)
        return 0;
    // A hit on the label toggles the pin. A hit elsewhere in the row starts a structure-line drag
    // from the pin's dot.
    if (hit.onLabel)
    {
        if (IPresenter* presenter = GetPresenter())
            presenter->TogglePin(GetHandle(), hit.pin);
    }
    else
        Parent().BeginCableDrag(*this, hit.pin, GetPinPoint(kStructureLineKind, hit.pin),
                                (flags & kPointerAlt) != 0, true);
    // Returns 0 even after a toggle or a drag start.
    return 0;
}

MP1_POINT ModuleViewStruct::GetPinPoint(int32_t cableKind, int32_t pin)
{
    if (cableKind == kPatchCableKind)
    {
        for (const PatchPointDescription& patch : GetPatchPoints())
            if (patch.pinId == pin)
            {
                const MP1_POINT origin = GuiOrigin();
                return {static_cast<float>(patch.centerX) + origin.x,
                        static_cast<float>(patch.centerY) + origin.y};
            }
        return {0.0f, 0.0f};
    }
    const auto count = static_cast<int32_t>(rows_.size());
    if (pin < 0 || pin >= count)
        return {rect_.right, rect_.top + kDotInset + kPinRowHeight * static_cast<float>(count)};
    const bool output = rows_[static_cast<size_t>(pin)].direction != 0;
    // Output dots sit kDotInset in from the right edge and input dots kDotInset in from the left.
    // For example, input pin 2 sits at left + 6 and top + 6 + 2·kPinRowHeight.
    return {output ? rect_.right - kDotInset : rect_.left + kDotInset,
            rect_.top + kDotInset + kPinRowHeight * static_cast<float>(pin)};
}

void ModuleViewStruct::FindPinAt(ConnectorViewBase& cable, MP1_POINT point, float& bestDistance,
                                 ModuleView*& bestView, int32_t& bestPin)
{
    if (cable.Kind() != kStructureLineKind)
    {
        ModuleView::FindPinAt(cable, point, bestDistance, bestView, bestPin);
        return;
    }
    IPresenter* presenter = GetPresenter();
    if (presenter == nullptr)
        return;
    const float l = rect_.left + kDotInset;
    const float r = rect_.right - kDotInset;
    // centreY starts 5.5 below the top and moves down one row per entry. Rows are placed in list
    // order, while bestPin takes each row's own index.
    float centreY = rect_.top + 5.5f;
    for (const StructPinRow& row : rows_)
    {
        const float dx = point.x - (row.direction != 0 ? r : l);
        const float dy = point.y - centreY;
        const float d = dx * dx + dy * dy;
        // The distance is compared first, so the presenter is asked only about candidates that are
        // nearer.
        if (d < bestDistance && presenter->CanConnectPins(cable.Kind(), cable.FixedEndModule(),
                                                          cable.FixedEndPin(), GetHandle(), row.index))
        {
            bestDistance = d;
            bestView = this;
            bestPin = row.index;
        }
        centreY += kPinRowHeight;
    }
}

bool ModuleViewStruct::AcceptCableEnd(MP1_POINT, ConnectorViewBase& cable)
{
    // The dragged end has snapped to its pin by now, while the pointer may lie beside it.
    const MP1_POINT point = cable.DraggedPoint();
    // Only structure lines are handled here, and the result is false in every case, even after a
    // connection.
    if (cable.Kind() != kStructureLineKind || !TestHit(point))
        return false;
    const PinRowHit hit = HitPinRow(point);
    // A hit on a label makes no connection.
    if (hit.pin >= 0 && !hit.onLabel)
        if (IPresenter* presenter = GetPresenter())
            presenter->ConnectPins(cable.FromModule(), cable.FromPin(), GetHandle(), hit.pin, 0);
    return false;
}

std::unique_ptr<IViewChild> ModuleViewStruct::CreateAdorner(ViewBase& parent)
{
    // Each structure box gets its own resize adorner, bound to this view.
    return std::make_unique<ResizeAdornerStructure>(parent, *this);
}

} // namespace Tessorin2
