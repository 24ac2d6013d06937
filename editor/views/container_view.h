#pragma once
// ContainerView: the root view of the editor's panel. The drawing frame makes it, attaches itself
// as its host and the document presenter, and drives it as its drawing client. [UI thread]

#include "editor/views/view_base.h"

#include <string>

namespace Tessorin2
{

class ContainerView final : public ViewBase
{
public:
    // Bounds (0, 0, width, height); the frame makes it 7968 x 7968.
    ContainerView(float width = 7968.0f, float height = 7968.0f);

    // The tooltip of the front-most child at `point`; -1 when there is none.
    int32_t tooltipAt(MP1_POINT point, vexa::IString* out) override;

    // Clears the children, reads the skin, builds, wires, starts every module GUI, lays out and
    // repaints.
    void Refresh(const Json::Value& node, HandleMap& handles) override;
    // "skin" in panel mode, "default2" in structure mode.
    std::string GetSkinName() override;
    bool IsShownInParent() override { return true; }
    ViewBase& Root() override { return *this; }

    // Every child measures itself; the root keeps its size. 0.
    int32_t computeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override;
    int32_t placeInRect(const MP1_RECT* rect) override;
    // The background (light grey; in structure mode darker, with the grid), then the children.
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override;
    // A right press that no child handled opens the background menu (the presenter's entries).
    int32_t pointerPressed(int32_t flags, MP1_POINT point) override;

private:
    std::string skin_;
};

} // namespace Tessorin2
