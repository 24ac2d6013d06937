#pragma once
// ModuleViewStruct: the module view of a structure view (view mode 256). It draws its module as a
// box: the title above it, input pins as bumps down the left edge and outputs down the right, each
// with its name inside the box and a dot in its datatype's colour, and the module's GUI object in
// a band at the bottom. A press on a pin's dot starts a connection line, a press on its name toggles
// the pin, and a quick second press asks the presenter to open the module. Zoomed out, the box is
// drawn more simply (see editor/structure/struct_box_style.h). Everything else (the GUI object, its host
// calls, pin values) is ModuleView's. [UI thread]

#include "editor/structure/i_structure_pins.h"
#include "editor/structure/struct_box_outline.h"
#include "editor/structure/struct_box_style.h"
#include "editor/structure/struct_pin_rows.h"
#include "editor/views/module_view.h"
#include "sdk/drawing_holders.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tessorin2
{

class ModuleViewStruct final : public ModuleView, public IStructurePins
{
public:
    // From a layout entry (rectangle "sl", "st", "sr", "sb"): "title", "muted", the pin rows of
    // "Pins"; a "Container" whose pin 1 entry has the "default" "1" shows its contents through a
    // sub view, every other module its GUI object.
    ModuleViewStruct(const Json::Value& entry, ViewBase& parent, HandleMap& handles);

    // 12 per row plus the GUI part (with its margins); the width fits the widest pin name and the
    // GUI part, on the 12-unit grid.
    int32_t ComputeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override;
    // Places the GUI part centred at the bottom of the box; the paint rectangle takes in the title
    // strip above the box.
    void PlaceInRect(const MP1_RECT& rect) override;
    MP1_RECT GetPaintRect() override { return paintRect_; }
    void RenderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    int32_t PointerPressed(int32_t flags, MP1_POINT point) override;
    bool IsMuted() const override { return muted_; }
    std::unique_ptr<IViewChild> CreateAdorner(ViewBase& parent) override;

    // Cable ends. Structure lines (kind 1) meet a row's dot; patch cables (kind 0) a patch point of
    // the GUI object, as on the panel.
    MP1_POINT GetPinPoint(int32_t cableKind, int32_t pin) override;
    // A dragged line's end is offered the row dots within the running best that the presenter lets
    // the line's fixed end join; a patch cable's end looks for patch points as on the panel.
    void FindPinAt(ConnectorViewBase& cable, MP1_POINT point, float& bestDistance, ModuleView*& bestView,
                   int32_t& bestPin) override;
    // A line whose dragged end lies on a dot (not a name) of this box is connected from its from end
    // through the presenter. The end is never taken: every box below is offered it too.
    bool AcceptCableEnd(MP1_POINT point, ConnectorViewBase& cable) override;

    // The row under `point`: a dot within 12 units before a name.
    PinRowHit HitPinRow(MP1_POINT point) const;
    // The row's datatype (read as a signed byte) and GUI-pin flag; 0 and false past the last row.
    int32_t PinDatatype(int32_t pin) const override;
    bool PinIsGuiPin(int32_t pin) const override;
    const std::vector<StructPinRow>& Rows() const { return rows_; }
    const std::string& Title() const { return title_; }
    // The text formats of the view's drawing factory (null without one).
    std::shared_ptr<StructTextFormats> GetSharedGraphicResources();

    // The clock that tells a double press, in nanoseconds; a steady clock unless a test sets one.
    using Clock = int64_t (*)();
    static void SetClock(Clock clock);

private:
    // The outline in box coordinates through `factory`, with the names texts; empty on failure.
    VexaDrawing_API::PathGeometryHandle BuildOutline(VexaDrawing_API::IMpFactory* factory);
    // The GUI part's desired size for a box of `size`, or (0, 0) without one.
    MP1_SIZE GuiSizeFor(MP1_SIZE box);
    float RowsHeight() const { return kPinRowHeight * static_cast<float>(rows_.size()); }
    bool IsDoublePress();
    void DrawDetails(VexaDrawing_API::IMpDeviceContext* context);

    std::string title_;
    bool muted_ = false;
    std::vector<StructPinRow> rows_;
    StructNames names_;
    VexaDrawing_API::PathGeometryHandle outline_;
    std::shared_ptr<StructTextFormats> formats_;
    MP1_RECT paintRect_{};
};

} // namespace Tessorin2
