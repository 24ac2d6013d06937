#pragma once
// "TS CPU Meter" (`CpuMeterGui`): a bar and its value, repainted every 20 ms. Nothing in the system
// raises the level, so the bar stays empty and the text reads 0.0. [UI thread]

#include "platform/timer_manager.h"
#include "sdk/mp_gui_base.h"

class CpuMeterGui : public vexa_gui::MpGuiGfxBase, public TimerClient
{
public:
    CpuMeterGui();
    ~CpuMeterGui() override;

    // Asks the graphics host to repaint the whole part; keeps ticking.
    bool OnTimer() override;
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext* context) override;

private:
    float level_ = 0.0f;
};
