/*
 * Hosts the top-level view tree. Refresh rebuilds the tree from a layout node in a fixed order:
 * clear, read the skin, build the children, add the cable notifier and wire the connections. It
 * then starts the module GUIs and its own GUI, and finally measures, places and repaints. Wiring
 * follows building so that links can reach any handle in the map, including modules inside
 * containers. Starting comes after wiring so that each GUI receives its values before it starts.
 * Rendering draws the structure background or a plain grey, then the children. An unanswered right
 * press shows the presenter's general menu.
 */
#include "editor/views/container_view.h"

#include "editor/layout/layout_document.h"
#include "editor/menus/context_items_sink.h"
#include "editor/structure/structure_background.h"
#include "sdk/colour_tables.h"

namespace Tessorin2
{

ContainerView::ContainerView(float width, float height)
{
    SetBounds({0.0f, 0.0f, width, height});
}

int32_t ContainerView::tooltipAt(MP1_POINT point, vexa::IString* out)
{
    const std::string text = ToolTipAt(point);
    if (out != nullptr)
        out->assignBytes(text.data(), static_cast<int32_t>(text.size()));
    // An empty tooltip is still assigned, but it is reported as a failure.
    return text.empty() ? vexa::MP_FAIL : vexa::MP_OK;
}

void ContainerView::Refresh(const Json::Value& node, HandleMap& handles)
{
    EventScope scope(*this);
    ClearChildren();
    skin_ = layoutText(node, "skin");
    BuildChildren(node, handles);
    AddCableNotifier(handles);
    WireConnections(node, handles);
    if (IPresenter* presenter = GetPresenter())
        presenter->StartModuleGuis();
    startGui();
    const MP1_RECT bounds = Bounds();
    computeDesiredSize({bounds.right - bounds.left, bounds.bottom - bounds.top}, nullptr);
    placeInRect(&bounds);
    if (GraphicsHost() != nullptr)
        GraphicsHost()->markDirty(nullptr);
}

std::string ContainerView::GetSkinName()
{
    // Only panel mode uses the layout's skin; other modes always use "default2".
    return ViewMode() == kPanelMode ? skin_ : "default2";
}

int32_t ContainerView::computeDesiredSize(MP1_SIZE, MP1_SIZE*)
{
    MeasureChildren();
    return vexa::MP_OK;
}

int32_t ContainerView::placeInRect(const MP1_RECT* rect)
{
    if (rect != nullptr)
        LayoutChildren(*rect);
    return vexa::MP_OK;
}

int32_t ContainerView::renderTo(VexaDrawing_API::IMpDeviceContext* context)
{
    if (context == nullptr)
        return vexa::MP_FAIL;
    EventScope scope(*this);
    if (ViewMode() == kStructureMode)
        DrawStructureBackground(context, Bounds());
    else
    {
        // The grey is converted to a linear value through the table before the clear.
        const float grey = VexaDrawing_API::srgbToLinearTable[211];
        const MP1_COLOR background{grey, grey, grey, 1.0f};
        context->clear(&background);
    }
    RenderChildren(context);
    return vexa::MP_OK;
}

int32_t ContainerView::pointerPressed(int32_t flags, MP1_POINT point)
{
    EventScope scope(*this);
    const int32_t answer = ViewBase::pointerPressed(flags, point);
    // The general menu appears only for right presses that no child answered with 1. It is given
    // handle -1 and node 0.
    if (answer == 1 || (flags & kPointerRightButton) == 0)
        return answer;
    VexaGuiHosting::ContextItemsSink2 sink;
    if (IPresenter* presenter = GetPresenter())
        presenter->AddContextItems(&sink, -1, 0);
    sink.ShowAt(GraphicsHost(), point);
    return 1;
}

} // namespace Tessorin2
