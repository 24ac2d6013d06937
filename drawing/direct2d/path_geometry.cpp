/*
 * Builds path geometries over Direct2D path geometries and checks the order in which callers
 * describe them. Geometry::open hands out a GeometrySink once. The sink checks each call for
 * figure order and finite coordinates, and passes the good ones to the Direct2D sink. A fault
 * sticks in failed_, and close copies the outcome into the geometry's ready_. Hit tests and bounds
 * go through ready(), so a geometry that has not closed cleanly reports no hit and leaves the
 * bounds untouched. The sink keeps the geometry alive until the sink is destroyed.
 */
#include "drawing/direct2d/path_geometry.h"

#include "drawing/direct2d/stroke_style.h"

#include <cmath>

using namespace VexaDrawing_API;

namespace vexa::drawing
{

using VexaDrawing_API::IMpFactory; // not the module factory of vexa
namespace
{

// Passed to every hit test and bounds query, so curves are flattened to within this distance.
constexpr float kFlatteningTolerance = 0.25f;

D2D1_MATRIX_3X2_F worldOf(const MP1_MATRIX_3X2* transform)
{
    // A null transform means the identity, so callers may leave the world transform out.
    return transform != nullptr ? d2dMatrix(*transform) : D2D1_MATRIX_3X2_F{1, 0, 0, 1, 0, 0};
}

D2D1_POINT_2F d2dPoint(MP1_POINT p)
{
    return {p.x, p.y};
}

} // namespace

Geometry::Geometry(IMpFactory* factory, ID2D1PathGeometry* geometry) : factory_(factory), geometry_(geometry)
{
}

int32_t Geometry::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpPathGeometry}, out);
}

int32_t Geometry::getFactory(IMpFactory** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = factory_;
    return 0;
}

// The null write below comes first, so every failure hands back a null sink. opened_ is set only
// after Direct2D's Open succeeds, and no second sink is ever made.
int32_t Geometry::open(IMpGeometrySink** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    Microsoft::WRL::ComPtr<ID2D1GeometrySink> sink;
    if (opened_ || FAILED(geometry_->Open(sink.GetAddressOf())))
        return vexa::MP_FAIL;
    opened_ = true;
    *out = new GeometrySink(this, sink.Get());
    return 0;
}

int32_t Geometry::strokeContainsPoint(MP1_POINT point, float strokeWidth, IMpStrokeStyle* strokeStyle,
                                      const MP1_MATRIX_3X2* worldTransform, bool* out)
{
    if (out == nullptr)
        return 0;
    BOOL hit = FALSE;
    const D2D1_MATRIX_3X2_F world = worldOf(worldTransform);
    // When the geometry is not ready, Direct2D is never asked and the answer is false. The call
    // still returns 0.
    if (ready() == nullptr ||
        FAILED(geometry_->StrokeContainsPoint(d2dPoint(point), strokeWidth, StrokeStyle::of(strokeStyle),
                                              &world, kFlatteningTolerance, &hit)))
        hit = FALSE;
    *out = hit != FALSE;
    return 0;
}

int32_t Geometry::fillContainsPoint(MP1_POINT point, const MP1_MATRIX_3X2* worldTransform, bool* out)
{
    if (out == nullptr)
        return 0;
    BOOL hit = FALSE;
    const D2D1_MATRIX_3X2_F world = worldOf(worldTransform);
    if (ready() == nullptr ||
        FAILED(geometry_->FillContainsPoint(d2dPoint(point), &world, kFlatteningTolerance, &hit)))
        hit = FALSE;
    *out = hit != FALSE;
    return 0;
}

int32_t Geometry::getWidenedBounds(float strokeWidth, IMpStrokeStyle* strokeStyle,
                                   const MP1_MATRIX_3X2* worldTransform, MP1_RECT* out)
{
    // If the geometry is not ready, or both queries below fail, `out` keeps whatever the caller
    // put in it.
    if (out == nullptr || ready() == nullptr)
        return 0;
    const D2D1_MATRIX_3X2_F world = worldOf(worldTransform);
    D2D1_RECT_F bounds{};
    if (SUCCEEDED(geometry_->GetWidenedBounds(strokeWidth, StrokeStyle::of(strokeStyle), &world,
                                              kFlatteningTolerance, &bounds)))
        *out = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    else if (SUCCEEDED(geometry_->GetBounds(&world, &bounds)))
    {
        // Where the platform cannot widen (Wine does not), the fill's bounds grown by half the
        // stroke: exact but for miter corners, which reach further.
        const float half = std::isfinite(strokeWidth) ? std::fabs(strokeWidth) / 2.0f : 0.0f;
        *out = {bounds.left - half, bounds.top - half, bounds.right + half, bounds.bottom + half};
    }
    return 0;
}

GeometrySink::GeometrySink(Geometry* geometry, ID2D1GeometrySink* sink) : geometry_(geometry), sink_(sink)
{
    // Paired with the release in the destructor, so the geometry outlives any sink still open on
    // it.
    geometry_->addRef();
}

GeometrySink::~GeometrySink()
{
    // A sink dropped without close() still ends the Direct2D description. The geometry's ready_
    // stays false, because only close() sets it.
    if (!closed_)
        sink_->Close();
    geometry_->release();
}

int32_t GeometrySink::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpGeometrySink}, out);
}

// failed_ is never cleared: once a single call is out of order, every later segment is dropped and
// close reports failure.
bool GeometrySink::segmentAllowed(const void* points)
{
    if (!inFigure_ || closed_ || points == nullptr)
        failed_ = true;
    return !failed_;
}

bool GeometrySink::finite(std::initializer_list<float> values)
{
    // NaN or either infinity in any value marks the whole description failed.
    for (float v : values)
        failed_ = failed_ || !std::isfinite(v);
    return !failed_;
}

void GeometrySink::beginFigure(MP1_POINT start, int32_t figureBegin)
{
    if (inFigure_ || closed_)
        failed_ = true;
    // After a fault inFigure_ stays false, so later segments keep failing instead of reaching
    // Direct2D.
    if (failed_ || !finite({start.x, start.y}))
        return;
    inFigure_ = true;
    // Any value other than hollow gives a filled figure.
    sink_->BeginFigure(d2dPoint(start), figureBegin == MP1_FIGURE_BEGIN_HOLLOW ? D2D1_FIGURE_BEGIN_HOLLOW
                                                                               : D2D1_FIGURE_BEGIN_FILLED);
}

void GeometrySink::addLines(const MP1_POINT* points, uint32_t count)
{
    // segmentAllowed is tested before the count, so a null array fails the description even when
    // the count is 0. The loop also stops at the first point that faults.
    for (uint32_t i = 0; segmentAllowed(points) && i < count; ++i)
        addLine(points[i]);
}

void GeometrySink::addBeziers(const MP1_BEZIER_SEGMENT* beziers, uint32_t count)
{
    for (uint32_t i = 0; segmentAllowed(beziers) && i < count; ++i)
        addBezier(&beziers[i]);
}

void GeometrySink::endFigure(int32_t figureEnd)
{
    if (!inFigure_)
        failed_ = true;
    // Once failed, the Direct2D figure is left as it is. close() then turns the description into
    // an empty geometry.
    if (failed_)
        return;
    inFigure_ = false;
    // Any value other than closed ends the figure open.
    sink_->EndFigure(figureEnd == MP1_FIGURE_END_CLOSED ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
}

int32_t GeometrySink::close()
{
    // A second close leaves the geometry's state as the first close set it.
    if (closed_)
        return vexa::MP_FAIL;
    closed_ = true;
    if (inFigure_)
        failed_ = true;
    // A failed description is still closed, so that the platform geometry is left in a known state,
    // but it stays empty for us: nothing drawn, nothing hit.
    const bool closedWell = SUCCEEDED(sink_->Close());
    // Both conditions must hold: a Direct2D close that succeeds cannot rescue a description that
    // already faulted.
    geometry_->ready_ = closedWell && !failed_;
    return geometry_->ready_ ? 0 : vexa::MP_FAIL;
}

void GeometrySink::addLine(MP1_POINT point)
{
    if (segmentAllowed(&point) && finite({point.x, point.y}))
        sink_->AddLine(d2dPoint(point));
}

void GeometrySink::addBezier(const MP1_BEZIER_SEGMENT* b)
{
    if (!segmentAllowed(b) ||
        !finite({b->point1.x, b->point1.y, b->point2.x, b->point2.y, b->point3.x, b->point3.y}))
        return;
    const D2D1_BEZIER_SEGMENT segment{d2dPoint(b->point1), d2dPoint(b->point2), d2dPoint(b->point3)};
    sink_->AddBezier(&segment);
}

void GeometrySink::addQuadraticBezier(const MP1_QUADRATIC_BEZIER_SEGMENT* b)
{
    if (!segmentAllowed(b) || !finite({b->point1.x, b->point1.y, b->point2.x, b->point2.y}))
        return;
    const D2D1_QUADRATIC_BEZIER_SEGMENT segment{d2dPoint(b->point1), d2dPoint(b->point2)};
    sink_->AddQuadraticBezier(&segment);
}

void GeometrySink::addQuadraticBeziers(const MP1_QUADRATIC_BEZIER_SEGMENT* beziers, uint32_t count)
{
    for (uint32_t i = 0; segmentAllowed(beziers) && i < count; ++i)
        addQuadraticBezier(&beziers[i]);
}

void GeometrySink::addArc(const MP1_ARC_SEGMENT* arc)
{
    if (!segmentAllowed(arc) ||
        !finite({arc->point.x, arc->point.y, arc->size.width, arc->size.height, arc->rotationAngle}))
        return;
    const D2D1_ARC_SEGMENT segment{
        d2dPoint(arc->point),
        {arc->size.width, arc->size.height},
        arc->rotationAngle,
        arc->sweepDirection == MP1_SWEEP_DIRECTION_CLOCKWISE ? D2D1_SWEEP_DIRECTION_CLOCKWISE
                                                             : D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE,
        arc->arcSize == MP1_ARC_SIZE_LARGE ? D2D1_ARC_SIZE_LARGE : D2D1_ARC_SIZE_SMALL};
    sink_->AddArc(&segment);
}

void GeometrySink::setFillMode(int32_t fillMode)
{
    // Only checked against close, not against figure order, so a fill mode may be set inside a
    // figure.
    if (!closed_)
        sink_->SetFillMode(fillMode == MP1_FILL_MODE_WINDING ? D2D1_FILL_MODE_WINDING
                                                             : D2D1_FILL_MODE_ALTERNATE);
}

void GeometrySink::setSegmentFlags(int32_t flags)
{
    // Only the two lowest bits reach Direct2D, and the other bits are dropped.
    if (!closed_)
        sink_->SetSegmentFlags(static_cast<D2D1_PATH_SEGMENT>(flags & 3));
}

} // namespace vexa::drawing
