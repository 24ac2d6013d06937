#pragma once
// Path geometries and the sinks that describe them, as Direct2D path geometries. [UI thread]

#include "drawing/counted.h"

#include <d2d1.h>
#include <wrl/client.h>

namespace vexa::drawing
{

class Geometry final : public RefCounted<VexaDrawing_API::IMpPathGeometry>
{
public:
    Geometry(VexaDrawing_API::IMpFactory* factory, ID2D1PathGeometry* geometry);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override;
    // 0 with a sink the first time; -1 once the geometry has been opened.
    int32_t open(VexaDrawing_API::IMpGeometrySink** out) override;
    // A platform failure reads as no hit; hit tests and bounds flatten curves to a quarter DIP.
    int32_t strokeContainsPoint(MP1_POINT point, float strokeWidth,
                                VexaDrawing_API::IMpStrokeStyle* strokeStyle,
                                const MP1_MATRIX_3X2* worldTransform, bool* out) override;
    int32_t fillContainsPoint(MP1_POINT point, const MP1_MATRIX_3X2* worldTransform, bool* out) override;
    int32_t getWidenedBounds(float strokeWidth, VexaDrawing_API::IMpStrokeStyle* strokeStyle,
                             const MP1_MATRIX_3X2* worldTransform, MP1_RECT* out) override;

    // The platform geometry once its sink closed without error, else null (it draws and hits nothing).
    ID2D1PathGeometry* ready() const { return ready_ ? geometry_.Get() : nullptr; }

private:
    friend class GeometrySink;

    VexaDrawing_API::IMpFactory* factory_;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> geometry_;
    bool opened_ = false;
    bool ready_ = false;
};

// Forwards each description to the Direct2D sink. Direct2D takes a description out of order badly
// (a segment outside a figure, a figure left open), so the sink keeps the order itself: such a
// description fails at close and the geometry stays empty.
class GeometrySink final : public RefCounted<VexaDrawing_API::IMpGeometrySink>
{
public:
    GeometrySink(Geometry* geometry, ID2D1GeometrySink* sink); // holds a reference to both

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    void beginFigure(MP1_POINT start, int32_t figureBegin) override;
    void addLines(const MP1_POINT* points, uint32_t count) override;
    void addBeziers(const MP1_BEZIER_SEGMENT* beziers, uint32_t count) override;
    void endFigure(int32_t figureEnd) override;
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
    // Whether a segment may be added now (inside a figure, not closed, points given); notes a fault.
    bool segmentAllowed(const void* points);
    bool finite(std::initializer_list<float> values);

    Geometry* geometry_;
    Microsoft::WRL::ComPtr<ID2D1GeometrySink> sink_;
    bool inFigure_ = false;
    bool failed_ = false;
    bool closed_ = false;
};

// The Direct2D matrix of a drawing transform.
inline D2D1_MATRIX_3X2_F d2dMatrix(const MP1_MATRIX_3X2& m)
{
    return {m._11, m._12, m._21, m._22, m._31, m._32};
}

} // namespace vexa::drawing
