/*
 * A panel-mode module view holds either a container sub view or a GUI object, and forwards sizing,
 * placement and drawing to the GUI object when there is one. The view's rectangle is kept in
 * parent coordinates while the GUI object works in a rectangle based at its own origin. Rendering
 * therefore shifts the device transform to the view's corner and puts it back afterwards.
 */
#include "editor/views/module_view_panel.h"

#include "editor/layout/layout_document.h"
#include "editor/views/transforms.h"
#include "editor/views/view_base.h"

namespace Tessorin2
{

ModuleViewPanel::ModuleViewPanel(const Json::Value& entry, ViewBase& parent, HandleMap& handles)
    : ModuleView(entry, parent)
{
    ignoreMouse_ = layoutHas(entry, "ignoremouse");
    if (IsContainer())
        CreateContainerSubView(entry, handles);
    else
        CreateGuiObject();
}

ModuleViewPanel::ModuleViewPanel(const std::u16string& moduleId, ViewBase& parent, int32_t handle)
    : ModuleView(moduleId, parent, handle)
{
    CreateGuiObject();
}

int32_t ModuleViewPanel::ComputeDesiredSize(MP1_SIZE available, MP1_SIZE* desired)
{
    if (desired == nullptr)
        return vexa::MP_FAIL;
    if (Graphics() != nullptr)
        return Graphics()->computeDesiredSize(available, desired);
    *desired = available;
    return vexa::MP_OK;
}

void ModuleViewPanel::PlaceInRect(const MP1_RECT& rect)
{
    rect_ = rect;
    if (Graphics() != nullptr)
    {
        // guiRect_ is a member, so the pointer handed to placeInRect stays valid after this call.
        guiRect_ = {0.0f, 0.0f, rect.right - rect.left, rect.bottom - rect.top};
        Graphics()->placeInRect(&guiRect_);
    }
}

void ModuleViewPanel::RenderTo(VexaDrawing_API::IMpDeviceContext* context)
{
    if (Graphics() == nullptr || context == nullptr)
        return;
    // The saved transform is restored after the GUI object draws, so later views draw with the
    // transform unchanged.
    MP1_MATRIX_3X2 saved{};
    context->getTransform(&saved);
    const MP1_MATRIX_3X2 moved = translatedBefore(saved, rect_.left, rect_.top);
    context->setTransform(&moved);
    Graphics()->renderTo(context);
    context->setTransform(&saved);
}

bool ModuleViewPanel::IsVisible()
{
    return Parent().IsShownInParent();
}

} // namespace Tessorin2
