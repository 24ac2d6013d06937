#pragma once
// ModuleViewPanel: the module view of the plug-in's panel (view mode 128). It draws its GUI object
// at the view's corner, with nothing of its own, and sizes itself by the object's measurement.
// [UI thread]

#include "editor/views/module_view.h"

namespace Tessorin2
{

class ModuleViewPanel final : public ModuleView
{
public:
    // From a layout entry: "ignoremouse"; a "Container" entry gets a sub view built from the
    // entry, every other module its GUI object.
    ModuleViewPanel(const Json::Value& entry, ViewBase& parent, HandleMap& handles);
    // A module view the editor adds itself (the patch automator).
    ModuleViewPanel(const std::u16string& moduleId, ViewBase& parent, int32_t handle);

    // The GUI object's desired size; without one, the available size.
    int32_t ComputeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override;
    // Stores the rectangle; the GUI object gets (0, 0, width, height).
    void PlaceInRect(const MP1_RECT& rect) override;
    void RenderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    bool HasVisual() override { return Graphics() != nullptr; }
    // Visible while the parent view is shown.
    bool IsVisible() override;
    // A structure line's end dropped on the module: taken; on a patch point, a patch cable from the
    // line's from end to that point is stored.
    bool AcceptCableEnd(MP1_POINT point, ConnectorViewBase& cable) override;
};

} // namespace Tessorin2
