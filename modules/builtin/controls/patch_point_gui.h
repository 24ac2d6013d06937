#pragma once
// The GUI part of both patch points (`PatchPointsGui`): a 20 x 20 socket, a white disc with a
// black centre and a grey rim, and a grey hexagon turned a little by the module's handle so that
// neighbouring sockets do not look stamped. A press within the rim hits it. [UI thread]

#include "sdk/mp_gui_base.h"

#include <array>

class PatchPointsGui : public vexa_gui::MpGuiGfxBase
{
public:
    static constexpr double kRadius = 9.0;

    int32_t computeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override;
    int32_t testHit(MP1_POINT point) override;
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override;
};

// The hexagon's corners for a module handle: angles i * pi/3 + handle * 0.0001, around (10, 10).
std::array<MP1_POINT, 6> patchPointHexagon(int32_t handle);
