/*
 * Draws the CPU meter as a vertical bar with its value printed. The constructor starts a 20 ms
 * timer, and each tick asks the host to repaint the whole part. renderTo fills the bar from the
 * bottom by the clamped level, drawing it red when over full, and prints the level. The destructor
 * leaves all timers before the part goes away.
 */
#include "modules/builtin/controls/cpu_meter_gui.h"

#include "sdk/colour_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace VexaDrawing_API;

namespace
{
constexpr int32_t kRepaintMs = 20;
} // namespace

CpuMeterGui::CpuMeterGui()
{
    StartTimer(kRepaintMs);
}

CpuMeterGui::~CpuMeterGui()
{
    // Ticks come from the UI thread's run loop or a timer thread; none may reach a half-destroyed
    // meter.
    LeaveAllTimers();
}

bool CpuMeterGui::OnTimer()
{
    if (vexa_gui::IMpGraphicsHost* host = getGraphicsHost())
    {
        // A null rectangle marks the whole part dirty.
        host->markDirty(nullptr);
    }
    return true;
}

int32_t CpuMeterGui::renderTo(IMpDeviceContext* context)
{
    ContextHandle g(context);
    if (!g)
    {
        return vexa::MP_FAIL;
    }
    const MP1_RECT& r = getRect();
    const float w = r.right - r.left;
    const float h = r.bottom - r.top;
    auto format = g.getFactory().createTextFormat(12.0f, "Arial", 400, MP1_FONT_STYLE_NORMAL, 5);

    // The level is capped at 2, lowered by 0.011 and floored at 0. A level of 0 gives 0 and 1.0
    // gives a green 0.989. A level of 1.5 gives 1.489, which is over and is drawn as a full red
    // bar.
    float level = std::max(std::min(level_, 2.0f) - 0.001f - 0.01f, 0.0f);
    const bool over = level > 1.0f;
    if (over)
    {
        level = 1.0f;
    }
    auto bar = g.createSolidColorBrush(over ? colourFromSrgb(255, 0, 0) : colourFromSrgb(0, 128, 0));
    // The bar's top is (1 - level) * h, so a level of 0 gives an empty rectangle at the bottom.
    const MP1_RECT filled{0.0f, (1.0f - level) * h, w, h};
    g->fillRectangle(&filled, bar.get());

    char text[32];
    // The text shows the clamped level, so it never reads above 1.0.
    std::snprintf(text, sizeof(text), "%0.1f", static_cast<double>(level));
    auto black = g.createSolidColorBrush(colourFromSrgb(0, 0, 0));
    const MP1_RECT where{10.0f, h - 20.0f, 10010.0f, h - 20.0f + 10000.0f};
    // Text is skipped when the format could not be made.
    if (format)
    {
        g->drawText(text, static_cast<int32_t>(std::strlen(text)), format.get(), &where, black.get(), 0);
    }
    return vexa::MP_OK;
}
