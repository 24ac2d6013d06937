#pragma once
// "TS Panel Group" (`PanelGroupGui`): a GUI-only module that frames a group of controls on the
// panel and names it ("Bank 1", "LFOs"): a lighter rounded panel with a darker rim and its title at
// the top left. Placed behind the controls it frames, it takes no pointer input. [UI thread]

#include "sdk/mp_gui_base.h"

#include <cstdint>

class PanelGroupGui final : public vexa_gui::MpGuiGfxBase
{
public:
    static constexpr int32_t kTitlePin = 0;
    // The height of the title band at the top of the frame.
    static constexpr float kTitleHeight = 18.0f;

    PanelGroupGui();

    int32_t testHit(MP1_POINT) override { return vexa::MP_FAIL; }
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override;

private:
    void redraw(int32_t voice);

    StringGuiPin title_;
};
