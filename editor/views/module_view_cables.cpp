// The cable ends of module views: where patch cables attach (the module's patch points) and which
// pin a dragged cable end may snap to.

#include "editor/views/connector_view_base.h"
#include "editor/views/module_view.h"
#include "editor/views/module_view_panel.h"
#include "editor/views/sub_view.h"

namespace Tessorin2
{

namespace
{

// Returns the squared distance from a to (x, y), so callers compare squared values and any best
// distance they pass in must be squared too. For example, a = (3, 4) with x = y = 0 gives 25.
float squaredDistance(MP1_POINT a, float x, float y)
{
    const float dx = a.x - x;
    const float dy = a.y - y;
    return dx * dx + dy * dy;
}

} // namespace

// Finds the patch point with this pin id and shifts its centre by GuiOrigin into view coordinates.
// The cable kind argument is ignored, and an unknown pin yields (0, 0).
MP1_POINT ModuleView::GetPinPoint(int32_t, int32_t pinId)
{
    const MP1_POINT origin = GuiOrigin();
    for (const PatchPointDescription& patch : GetPatchPoints())
        if (patch.pinId == pinId)
            return {static_cast<float>(patch.centerX) + origin.x,
                    static_cast<float>(patch.centerY) + origin.y};
    return {0.0f, 0.0f};
}

void ModuleView::FindPinAt(ConnectorViewBase& cable, MP1_POINT point, float& bestDistance,
                           ModuleView*& bestView, int32_t& bestPin)
{
    // Only patch cables can snap here, and only when the point lies inside this view.
    if (cable.Kind() != kPatchCableKind || !TestHit(point))
        return;
    const MP1_POINT gui = ToGui(point);
    // A view with a sub view passes the search down in GUI coordinates and checks none of its own
    // points.
    if (subView_ != nullptr)
    {
        subView_->FindPinAt(cable, gui, bestDistance, bestView, bestPin);
        return;
    }
    IPresenter* presenter = GetPresenter();
    if (presenter == nullptr)
        return;
    const int32_t fixedModule = cable.FixedEndModule();
    const int32_t fixedPin = cable.FixedEndPin();
    for (const PatchPointDescription& patch : GetPatchPoints())
    {
        const float distance =
            squaredDistance(gui, static_cast<float>(patch.centerX), static_cast<float>(patch.centerY));
        // The test is strictly less-than, so on a tie the pin found first, in an earlier view or
        // an earlier patch point, is kept.
        if (!(distance < bestDistance))
            continue;
        if (fixedModule == GetHandle() && fixedPin == patch.pinId)
            continue; // the cable's own fixed end
        if (!presenter->CanConnectPins(cable.Kind(), fixedModule, fixedPin, GetHandle(), patch.pinId))
            continue;
        // The three out-parameters carry the running best across every view searched with them, so
        // a later view wins only by being strictly nearer.
        bestDistance = distance;
        bestView = this;
        bestPin = patch.pinId;
    }
}

bool ModuleViewPanel::AcceptCableEnd(MP1_POINT point, ConnectorViewBase& cable)
{
    // Outside the view the end is refused; inside, it is taken even when it lands on no patch
    // point.
    if (!TestHit(point))
        return false;
    const MP1_POINT gui = ToGui(point);
    for (const PatchPointDescription& patch : GetPatchPoints())
    {
        const float radius = static_cast<float>(patch.radius);
        // A point counts when it is within the patch point's radius, and one exactly on the rim
        // counts too. The first match in GetPatchPoints order is used.
        if (squaredDistance(gui, static_cast<float>(patch.centerX), static_cast<float>(patch.centerY)) <=
            radius * radius)
        {
            if (IPresenter* presenter = GetPresenter())
                presenter->AddPatchCable(cable.FromModule(), cable.FromPin(), GetHandle(), patch.pinId,
                                         false);
            break;
        }
    }
    return true;
}

} // namespace Tessorin2
