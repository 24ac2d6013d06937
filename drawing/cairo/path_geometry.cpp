/*
 * Keeps path geometries as lists of figures made of lines and cubic curves, which a sink fills in
 * and Cairo replays for hit tests and bounds. GeometrySink appends to its Geometry's figures as
 * calls arrive and tracks the current point, so that quadratics and arcs can become cubics that
 * start from it. Any call made out of order, or with a point that is not finite, sets failed_.
 * close() then clears the figures and leaves ready_ false. Each query builds a throwaway context
 * that carries the world transform, appends the figures through appendTo, and asks Cairo in user
 * space.
 */
#include "drawing/cairo/path_geometry.h"

#include "drawing/cairo/stroke_style.h"

#include <cmath>
#include <numbers>

namespace vexa::drawing
{

using namespace VexaDrawing_API;
using VexaDrawing_API::IMpFactory; // not the module factory of vexa

namespace
{

// Cairo flattens curves to within this many device units: a smaller value is more exact but costs
// more segments.
constexpr double kTolerance = 0.25; // flattening tolerance of hit tests and bounds

// A scratch context for hit tests and bounds, with `transform` as its matrix; null when the
// transform cannot be inverted (the geometry collapses and nothing hits).
cairo_t* scratchContext(const MP1_MATRIX_3X2* transform)
{
    cairo_matrix_t m = cairoMatrix(transform);
    cairo_matrix_t inverse = m;
    // The inverse is only a test: a singular matrix, such as all zeros, maps every point onto one
    // spot, so the query reports no hit.
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // The 1×1 alpha surface exists only to host a context, which keeps its own reference, so it is
    // released at once.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_destroy(surface);
    cairo_set_tolerance(cr, kTolerance);
    cairo_set_matrix(cr, &m);
    return cr;
}

// Signed angle from u to v in (-π, π]: from (1, 0) to (0, 1) it gives π/2.
double vectorAngle(double ux, double uy, double vx, double vy)
{
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

} // namespace

cairo_matrix_t cairoMatrix(const MP1_MATRIX_3X2* t)
{
    cairo_matrix_t m;
    if (t == nullptr)
        cairo_matrix_init_identity(&m);
    else
        cairo_matrix_init(&m, t->_11, t->_12, t->_21, t->_22, t->_31, t->_32);
    return m;
}

int32_t Geometry::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpPathGeometry}, out);
}

int32_t Geometry::getFactory(IMpFactory** out)
{
    *out = factory_;
    return 0;
}

int32_t Geometry::open(IMpGeometrySink** out)
{
    *out = nullptr;
    // A geometry takes one description only: a second open fails and leaves *out null.
    if (opened_)
        return vexa::MP_FAIL;
    opened_ = true;
    *out = new GeometrySink(this);
    return 0;
}

void Geometry::appendTo(cairo_t* cr, bool forStroke) const
{
    // The fill rule is set on every append, because the context may be shared with other paths.
    cairo_set_fill_rule(cr, fillMode_ == MP1_FILL_MODE_WINDING ? CAIRO_FILL_RULE_WINDING
                                                               : CAIRO_FILL_RULE_EVEN_ODD);
    for (const PathFigure& f : figures_)
    {
        // Hollow figures still stroke but add nothing to a fill.
        if (!forStroke && !f.filled)
            continue;
        // Each figure opens its own subpath, so figures never join each other.
        cairo_move_to(cr, f.start.x, f.start.y);
        for (const PathFigure::Segment& s : f.segments)
        {
            if (s.curve)
                cairo_curve_to(cr, s.x[0], s.y[0], s.x[1], s.y[1], s.x[2], s.y[2]);
            else
                cairo_line_to(cr, s.x[2], s.y[2]);
        }
        if (f.closed)
            cairo_close_path(cr);
    }
}

int32_t Geometry::strokeContainsPoint(MP1_POINT point, float strokeWidth, IMpStrokeStyle* strokeStyle,
                                      const MP1_MATRIX_3X2* worldTransform, bool* out)
{
    *out = false;
    // A geometry whose sink has not closed cleanly reports no hit and still returns 0.
    cairo_t* cr = ready_ ? scratchContext(worldTransform) : nullptr;
    if (cr == nullptr)
        return 0;
    appendTo(cr, true);
    StrokeStyle::apply(dynamic_cast<StrokeStyle*>(strokeStyle), cr, strokeWidth);
    double x = point.x, y = point.y;
    // The point arrives in device space, and the path was built in user space under the transform.
    cairo_device_to_user(cr, &x, &y);
    *out = cairo_in_stroke(cr, x, y) != 0;
    cairo_destroy(cr);
    return 0;
}

int32_t Geometry::fillContainsPoint(MP1_POINT point, const MP1_MATRIX_3X2* worldTransform, bool* out)
{
    *out = false;
    cairo_t* cr = ready_ ? scratchContext(worldTransform) : nullptr;
    if (cr == nullptr)
        return 0;
    appendTo(cr, false);
    double x = point.x, y = point.y;
    cairo_device_to_user(cr, &x, &y);
    *out = cairo_in_fill(cr, x, y) != 0;
    cairo_destroy(cr);
    return 0;
}

int32_t Geometry::getWidenedBounds(float strokeWidth, IMpStrokeStyle* strokeStyle,
                                   const MP1_MATRIX_3X2* worldTransform, MP1_RECT* out)
{
    cairo_t* cr = ready_ ? scratchContext(worldTransform) : nullptr;
    if (cr == nullptr)
        return 0;
    appendTo(cr, true);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // A width of zero or less measures the bare path: the test circle of radius 10 gives 0..20.
    if (strokeWidth > 0.0f)
    {
        StrokeStyle::apply(dynamic_cast<StrokeStyle*>(strokeStyle), cr, strokeWidth);
        // Stroke extents include half the width on each side, measured in user space.
        cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
    }
    else
        cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    // The box of the four user-space corners in device space.
    double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
    // Under a rotation the user box is not axis-aligned in device space, so all four corners are
    // mapped and the extremes are taken.
    for (int32_t i = 0; i < 4; ++i)
        cairo_user_to_device(cr, &xs[i], &ys[i]);
    cairo_destroy(cr);
    *out = {static_cast<float>(std::fmin(std::fmin(xs[0], xs[1]), std::fmin(xs[2], xs[3]))),
            static_cast<float>(std::fmin(std::fmin(ys[0], ys[1]), std::fmin(ys[2], ys[3]))),
            static_cast<float>(std::fmax(std::fmax(xs[0], xs[1]), std::fmax(xs[2], xs[3]))),
            static_cast<float>(std::fmax(std::fmax(ys[0], ys[1]), std::fmax(ys[2], ys[3])))};
    return 0;
}

GeometrySink::GeometrySink(Geometry* geometry) : geometry_(geometry)
{
    // The reference keeps the geometry alive while a sink still writes into it.
    geometry_->addRef();
}

GeometrySink::~GeometrySink()
{
    geometry_->release();
}

int32_t GeometrySink::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpGeometrySink}, out);
}

PathFigure* GeometrySink::figure()
{
    // A segment outside a figure, or after close, marks the whole description failed.
    if (!inFigure_ || closed_)
    {
        failed_ = true;
        return nullptr;
    }
    return &geometry_->figures_.back();
}

void GeometrySink::beginFigure(MP1_POINT start, int32_t figureBegin)
{
    // A figure that starts inside another one fails as well.
    if (inFigure_ || closed_ || !std::isfinite(start.x) || !std::isfinite(start.y))
    {
        failed_ = true;
        return;
    }
    inFigure_ = true;
    PathFigure& f = geometry_->figures_.emplace_back();
    f.start = start;
    // Any value other than FILLED makes the figure hollow.
    f.filled = figureBegin == MP1_FIGURE_BEGIN_FILLED;
    x_ = start.x;
    y_ = start.y;
}

void GeometrySink::addLine(MP1_POINT point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        failed_ = true;
    else if (PathFigure* f = figure())
    {
        // The two zero slots are unused for lines.
        f->segments.push_back({false, {0, 0, point.x}, {0, 0, point.y}});
        x_ = point.x;
        y_ = point.y;
    }
}

void GeometrySink::addLines(const MP1_POINT* points, uint32_t count)
{
    // A null array adds nothing. Each point goes through addLine, so each one is checked on its
    // own.
    for (uint32_t i = 0; points != nullptr && i < count; ++i)
        addLine(points[i]);
}

void GeometrySink::curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) &&
          std::isfinite(x3) && std::isfinite(y3)))
        failed_ = true;
    else if (PathFigure* f = figure())
    {
        f->segments.push_back({true, {x1, x2, x3}, {y1, y2, y3}});
        x_ = x3;
        y_ = y3;
    }
}

void GeometrySink::addBezier(const MP1_BEZIER_SEGMENT* b)
{
    if (b != nullptr)
        curveTo(b->point1.x, b->point1.y, b->point2.x, b->point2.y, b->point3.x, b->point3.y);
}

void GeometrySink::addBeziers(const MP1_BEZIER_SEGMENT* beziers, uint32_t count)
{
    for (uint32_t i = 0; beziers != nullptr && i < count; ++i)
        addBezier(&beziers[i]);
}

void GeometrySink::addQuadraticBezier(const MP1_QUADRATIC_BEZIER_SEGMENT* q)
{
    if (q == nullptr)
        return;
    // The cubic with the same curve: controls two thirds of the way to the quadratic's control.
    const double cx = q->point1.x, cy = q->point1.y, ex = q->point2.x, ey = q->point2.y;
    // With start (0, 0), control (10, 20) and end (20, 0), the controls come out as (6.667,
    // 13.333) and (13.333, 13.333).
    curveTo(x_ + 2.0 / 3.0 * (cx - x_), y_ + 2.0 / 3.0 * (cy - y_), ex + 2.0 / 3.0 * (cx - ex),
            ey + 2.0 / 3.0 * (cy - ey), ex, ey);
}

void GeometrySink::addQuadraticBeziers(const MP1_QUADRATIC_BEZIER_SEGMENT* beziers, uint32_t count)
{
    for (uint32_t i = 0; beziers != nullptr && i < count; ++i)
        addQuadraticBezier(&beziers[i]);
}

void GeometrySink::addArc(const MP1_ARC_SEGMENT* arc)
{
    // An arc outside a figure marks the failure through figure().
    if (arc == nullptr || figure() == nullptr)
        return;
    // An elliptical arc from the current point to arc->point, turned into cubics of at most a
    // quarter turn each (centre parameterisation of an endpoint arc).
    const double x0 = x_, y0 = y_, x1 = arc->point.x, y1 = arc->point.y;
    double rx = std::fabs(arc->size.width), ry = std::fabs(arc->size.height);
    // Coinciding end points add nothing, whatever the radii are.
    if (x0 == x1 && y0 == y1)
        return;
    // A zero or non-finite radius falls back to a straight line to the end point.
    if (rx == 0.0 || ry == 0.0 || !std::isfinite(rx) || !std::isfinite(ry))
    {
        addLine(arc->point);
        return;
    }
    const double phi = arc->rotationAngle * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx2 = (x0 - x1) / 2.0, dy2 = (y0 - y1) / 2.0;
    // Half the chord, rotated into the ellipse's own axes.
    const double x1p = cosPhi * dx2 + sinPhi * dy2, y1p = -sinPhi * dx2 + cosPhi * dy2;
    // Radii too small to reach the end point grow just enough.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // With radius 1 and a chord of 20, x1p is -10 and lambda is 100, so both radii grow tenfold to
    // 10.
    if (lambda > 1.0)
    {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const bool clockwise = arc->sweepDirection == MP1_SWEEP_DIRECTION_CLOCKWISE;
    const bool large = arc->arcSize == MP1_ARC_SIZE_LARGE;
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // Of the two possible centres, the sign picks the one that fits the size and direction flags.
    // fmax keeps rounding from taking the root of a negative number.
    const double coef = (large == clockwise ? -1.0 : 1.0) * std::sqrt(std::fmax(0.0, num / den));
    const double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (x0 + x1) / 2.0;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y0 + y1) / 2.0;
    // Unit-circle directions from the centre to the start point and to the end point.
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry, vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double theta = vectorAngle(1.0, 0.0, ux, uy);
    double sweep = vectorAngle(ux, uy, vx, vy);
    // With y pointing down, a clockwise sweep has a positive angle, so the sweep is wrapped to the
    // sign that the direction asks for.
    if (!clockwise && sweep > 0.0)
        sweep -= 2.0 * std::numbers::pi;
    else if (clockwise && sweep < 0.0)
        sweep += 2.0 * std::numbers::pi;

    // A sweep that is not a number (from non-finite points) must not reach the conversion: one piece,
    // whose non-finite points the drawing then refuses.
    const double quarterTurns = std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9;
    const int32_t pieces =
        quarterTurns > 1.0 ? static_cast<int32_t>(std::ceil(std::fmin(quarterTurns, 4.0))) : 1;
    // k scales the tangents for the usual cubic approximation of a circular arc: about 0.5523 for
    // a quarter turn.
    const double step = sweep / pieces, k = 4.0 / 3.0 * std::tan(step / 4.0);
    // The point at ellipse angle a, and its derivative with respect to a, which the control points
    // follow.
    auto at = [&](double a, double& px, double& py, double& tx, double& ty)
    {
        px = cx + rx * std::cos(a) * cosPhi - ry * std::sin(a) * sinPhi;
        py = cy + rx * std::cos(a) * sinPhi + ry * std::sin(a) * cosPhi;
        tx = -rx * std::sin(a) * cosPhi - ry * std::cos(a) * sinPhi;
        ty = -rx * std::sin(a) * sinPhi + ry * std::cos(a) * cosPhi;
    };
    for (int32_t i = 0; i < pieces; ++i)
    {
        double ax, ay, atx, aty, bx, by, btx, bty;
        at(theta + i * step, ax, ay, atx, aty);
        at(theta + (i + 1) * step, bx, by, btx, bty);
        // The last piece ends exactly at arc->point, so the next segment starts from it without
        // drift.
        if (i + 1 == pieces)
        {
            bx = x1;
            by = y1;
        }
        curveTo(ax + k * atx, ay + k * aty, bx - k * btx, by - k * bty, bx, by);
    }
}

void GeometrySink::endFigure(int32_t figureEnd)
{
    if (PathFigure* f = figure())
    {
        // Any value other than CLOSED leaves the figure open.
        f->closed = figureEnd == MP1_FIGURE_END_CLOSED;
        inFigure_ = false;
    }
}

void GeometrySink::setFillMode(int32_t fillMode)
{
    // After close this is ignored. Unknown modes become alternate.
    if (!closed_)
        geometry_->fillMode_ =
            fillMode == MP1_FILL_MODE_WINDING ? MP1_FILL_MODE_WINDING : MP1_FILL_MODE_ALTERNATE;
}

// Segment flags (unstroked segments, forced round joins) have no Cairo counterpart; figures are
// stroked whole.
void GeometrySink::setSegmentFlags(int32_t) {}

int32_t GeometrySink::close()
{
    if (closed_)
        return vexa::MP_FAIL;
    closed_ = true;
    // A figure still open at close counts as a failure.
    failed_ = failed_ || inFigure_;
    geometry_->ready_ = !failed_;
    // Clearing the figures makes a failed geometry draw and hit nothing.
    if (failed_)
        geometry_->figures_.clear();
    return failed_ ? vexa::MP_FAIL : 0;
}

} // namespace vexa::drawing
