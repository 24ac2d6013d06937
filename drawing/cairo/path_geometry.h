#pragma once
// Path geometries and the sinks that describe them: figures of lines and cubic curves (quadratics
// and arcs are turned into cubics as they arrive), replayed into Cairo to draw and to hit-test.
// [UI thread]

#include "drawing/counted.h"

#include <cairo.h>

#include <vector>

namespace vexa::drawing
{

class StrokeStyle;

struct PathFigure
{
    MP1_POINT start{};
    bool filled = true;
    bool closed = false;
    // Each segment ends at (x[2], y[2]); curves use the first two points as controls.
    struct Segment
    {
        bool curve;
        double x[3];
        double y[3];
    };
    std::vector<Segment> segments;
};

class Geometry final : public RefCounted<VexaDrawing_API::IMpPathGeometry>
{
public:
    explicit Geometry(VexaDrawing_API::IMpFactory* factory) : factory_(factory) {}

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override;
    // 0 with a sink the first time; -1 once the geometry has been opened.
    int32_t open(VexaDrawing_API::IMpGeometrySink** out) override;
    int32_t strokeContainsPoint(MP1_POINT point, float strokeWidth,
                                VexaDrawing_API::IMpStrokeStyle* strokeStyle,
                                const MP1_MATRIX_3X2* worldTransform, bool* out) override;
    int32_t fillContainsPoint(MP1_POINT point, const MP1_MATRIX_3X2* worldTransform, bool* out) override;
    int32_t getWidenedBounds(float strokeWidth, VexaDrawing_API::IMpStrokeStyle* strokeStyle,
                             const MP1_MATRIX_3X2* worldTransform, MP1_RECT* out) override;

    // Whether its sink closed without error; an unfinished geometry draws and hits nothing.
    bool ready() const { return ready_; }
    // Appends the figures to the path of `cr` (hollow figures only when stroking) and sets the fill
    // rule.
    void appendTo(cairo_t* cr, bool forStroke) const;

private:
    friend class GeometrySink;

    VexaDrawing_API::IMpFactory* factory_;
    std::vector<PathFigure> figures_;
    int32_t fillMode_ = MP1_FILL_MODE_ALTERNATE;
    bool opened_ = false;
    bool ready_ = false;
};

class GeometrySink final : public RefCounted<VexaDrawing_API::IMpGeometrySink>
{
public:
    explicit GeometrySink(Geometry* geometry); // holds a reference

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    void beginFigure(MP1_POINT start, int32_t figureBegin) override;
    void addLines(const MP1_POINT* points, uint32_t count) override;
    void addBeziers(const MP1_BEZIER_SEGMENT* beziers, uint32_t count) override;
    void endFigure(int32_t figureEnd) override;
    // 0; -1 when the description was out of order (a segment outside a figure, a figure left open,
    // a second close) or held a point that is not finite; the geometry then stays empty.
    int32_t close() override;
    void addLine(MP1_POINT point) override;
    void addBezier(const MP1_BEZIER_SEGMENT* bezier) override;
    void addQuadraticBezier(const MP1_QUADRATIC_BEZIER_SEGMENT* bezier) override;
    void addQuadraticBeziers(const MP1_QUADRATIC_BEZIER_SEGMENT* beziers, uint32_t count) override;
    void addArc(const MP1_ARC_SEGMENT* arc) override;
    void setFillMode(int32_t fillMode) override;
    void setSegmentFlags(int32_t flags) override;

private:
    ~GeometrySink() override;
    PathFigure* figure();
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);

    Geometry* geometry_;
    bool inFigure_ = false;
    bool failed_ = false;
    bool closed_ = false;
    double x_ = 0.0, y_ = 0.0; // the current point
};

// The Cairo matrix of a drawing transform (null: identity).
cairo_matrix_t cairoMatrix(const MP1_MATRIX_3X2* transform);

} // namespace vexa::drawing
