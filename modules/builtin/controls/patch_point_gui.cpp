/*
 * Draws a patch socket in a fixed 20 x 20 box: a disc, a hole, a rim and a hexagon whose turn
 * comes from the host's module handle. `testHit` accepts points within the disc's radius of the
 * centre.
 */
#include "modules/builtin/controls/patch_point_gui.h"

#include "sdk/colour_tables.h"

#include <cmath>
#include <numbers>

using namespace VexaDrawing_API;

namespace
{
// The middle of the 20 x 20 box that `computeDesiredSize` asks for.
constexpr float kCentre = 10.0f;
} // namespace

std::array<MP1_POINT, 6> patchPointHexagon(int32_t handle)
{
    std::array<MP1_POINT, 6> corners{};
    for (int i = 0; i < 6; ++i)
    {
        // Corners are 60 degrees apart, with x from sine and y from cosine, so with handle 0
        // corner 0 sits at (10, 19), straight below the centre; a handle of 1000 turns the hexagon
        // by 0.1 radians.
        const double angle = i * std::numbers::pi / 3.0 + handle * 0.0001;
        corners[static_cast<std::size_t>(i)] = {
            static_cast<float>(kCentre + PatchPointsGui::kRadius * std::sin(angle)),
            static_cast<float>(kCentre + PatchPointsGui::kRadius * std::cos(angle))};
    }
    return corners;
}

int32_t PatchPointsGui::computeDesiredSize(MP1_SIZE, MP1_SIZE* desired)
{
    *desired = {20.0f, 20.0f};
    return vexa::MP_OK;
}

int32_t PatchPointsGui::testHit(MP1_POINT point)
{
    const double dx = point.x - kCentre;
    const double dy = point.y - kCentre;
    // Point (1, 1) gives dx = dy = -9 and a squared distance of 162, which is more than 81, so the
    // corners of the box miss.
    return dx * dx + dy * dy <= kRadius * kRadius ? vexa::MP_OK : vexa::MP_FAIL;
}

int32_t PatchPointsGui::renderTo(IMpDeviceContext* context)
{
    ContextHandle g(context);
    if (!g)
    {
        return vexa::MP_FAIL;
    }
    auto white = g.createSolidColorBrush(colourFromSrgb(255, 255, 255));
    auto black = g.createSolidColorBrush(colourFromSrgb(0, 0, 0));
    auto rim = g.createSolidColorBrush(colourFromSrgb(128, 128, 128));
    auto edge = g.createSolidColorBrush(colourFromSrgb(100, 100, 100));

    const MP1_ELLIPSE disc{{kCentre, kCentre}, 9.0f, 9.0f};
    const MP1_ELLIPSE hole{{kCentre, kCentre}, 5.0f, 5.0f};
    // A radius of 9.5 drawn 1 unit wide spans 9 to 10, so the rim rings the disc's edge.
    const MP1_ELLIPSE outline{{kCentre, kCentre}, 9.5f, 9.5f};
    g->fillEllipse(&disc, white.get());
    g->fillEllipse(&hole, black.get());
    g->drawEllipse(&outline, rim.get(), 1.0f, nullptr);

    // With no host the handle stays 0 and the hexagon is not turned.
    int32_t handle = 0;
    if (getHost())
    {
        getHost()->queryHandle(&handle);
    }
    const auto corners = patchPointHexagon(handle);
    PathGeometryHandle path = g.getFactory().createPathGeometry();
    // If the path or its sink cannot be made, the hexagon is skipped, but the render still
    // succeeds.
    if (auto sink = path ? path.open() : ApiHandle<IMpGeometrySink>())
    {
        sink->beginFigure(corners[0], MP1_FIGURE_BEGIN_HOLLOW);
        // Five lines run from corner 0 through corner 5, and the closed figure ends back at corner
        // 0.
        sink->addLines(corners.data() + 1, 5);
        sink->endFigure(MP1_FIGURE_END_CLOSED);
        sink->close();
        g->drawGeometry(path.get(), edge.get(), 1.0f, nullptr);
    }
    return vexa::MP_OK;
}
