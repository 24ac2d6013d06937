/*
 * Fake drawing objects that record what a test needs to inspect and draw nothing. Counted objects
 * keep their reference count public and never delete themselves, and answer() gives each one the
 * same interface lookup, so a test can check that references taken and released balance. The
 * Factory owns one text format and one path geometry and hands out their addresses. It also
 * records the arguments of its last text format request and fails on demand through
 * textFormatFails and PathGeometry::openFails. Bitmap and stroke style requests always fail, as do
 * font name lookups.
 */
#pragma once
// Small fakes of drawing objects for tests of the holders and of drawing GUI modules.

#include "sdk/drawing_api.h"

#include <cstdint>
#include <string>

namespace fake_drawing
{

using namespace VexaDrawing_API;

// A counted object: born with one reference, counts queries and releases; never deletes itself so
// tests can look at the count afterwards.
template <class Interface> class Counted : public Interface
{
public:
    // Starts at 1 for the owner's reference; addRef and release return the count after the change,
    // and a release past 0 makes it negative instead of freeing anything.
    int32_t refs = 1;
    int32_t addRef() override { return ++refs; }
    int32_t release() override { return --refs; }
};

// Shared lookup: the object's own interface id or IMpUnknown yields self with one reference added,
// matching the release the caller owes; any other id clears *out and reports MP_NOSUPPORT.
template <class Interface>
int32_t answer(Interface* self, const vexa::MpGuid& iid, const vexa::MpGuid& own, void** out)
{
    if (iid == own || iid == vexa::IID_IMpUnknown)
    {
        *out = self;
        self->addRef();
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

class TextFormat : public Counted<IMpTextFormat>
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        return answer(this, iid, IID_IMpTextFormat, out);
    }
    int32_t setTextAlignment(int32_t) override { return 0; }
    int32_t setParagraphAlignment(int32_t) override { return 0; }
    int32_t setWordWrapping(int32_t) override { return 0; }
    void measureText(const char*, int32_t, MP1_SIZE*) override {}
    int32_t queryFontMetrics(MP1_FONT_METRICS*) override { return 0; }
    int32_t setLineSpacing(float, float) override { return 0; }
};

class GeometrySink : public Counted<IMpGeometrySink>
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        return answer(this, iid, IID_IMpGeometrySink, out);
    }
    void beginFigure(MP1_POINT, int32_t) override {}
    void addLines(const MP1_POINT*, uint32_t) override {}
    void addBeziers(const MP1_BEZIER_SEGMENT*, uint32_t) override {}
    void endFigure(int32_t) override {}
    int32_t close() override { return 0; }
    void addLine(MP1_POINT) override {}
    void addBezier(const MP1_BEZIER_SEGMENT*) override {}
    void addQuadraticBezier(const MP1_QUADRATIC_BEZIER_SEGMENT*) override {}
    void addQuadraticBeziers(const MP1_QUADRATIC_BEZIER_SEGMENT*, uint32_t) override {}
    void addArc(const MP1_ARC_SEGMENT*) override {}
    void setFillMode(int32_t) override {}
    void setSegmentFlags(int32_t) override {}
};

class PathGeometry : public Counted<IMpPathGeometry>
{
public:
    // open() hands out this member's address without adding a reference to it.
    GeometrySink sink;
    bool openFails = false;
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        return answer(this, iid, IID_IMpPathGeometry, out);
    }
    int32_t getFactory(IMpFactory** out) override
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    int32_t open(IMpGeometrySink** out) override
    {
        *out = openFails ? nullptr : &sink;
        return openFails ? vexa::MP_FAIL : vexa::MP_OK;
    }
    int32_t strokeContainsPoint(MP1_POINT, float, IMpStrokeStyle*, const MP1_MATRIX_3X2*, bool*) override
    {
        return 0;
    }
    int32_t fillContainsPoint(MP1_POINT, const MP1_MATRIX_3X2*, bool*) override { return 0; }
    int32_t getWidenedBounds(float, IMpStrokeStyle*, const MP1_MATRIX_3X2*, MP1_RECT*) override { return 0; }
};

// The drawing factory is not counted; it records how often it was counted anyway.
class Factory : public IMpFactory2
{
public:
    // Counts of addRef and release calls; both return 1 and nothing is freed, so the counts only
    // show whether a caller balanced them.
    int32_t addRefs = 0;
    int32_t releases = 0;
    TextFormat format;
    PathGeometry geometry;
    bool textFormatFails = false;
    std::string family;
    int32_t weight = -1;
    int32_t style = -1;
    int32_t stretch = -1;
    float size = 0.0f;
    bool nullsPassed = false;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        // Unlike answer(), a successful lookup here adds no reference and leaves addRefs
        // unchanged.
        if (iid == IID_IMpFactory || iid == IID_IMpFactory2 || iid == vexa::IID_IMpUnknown)
        {
            *out = this;
            return vexa::MP_OK;
        }
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override
    {
        ++addRefs;
        return 1;
    }
    int32_t release() override
    {
        ++releases;
        return 1;
    }
    int32_t createPathGeometry(IMpPathGeometry** out) override
    {
        *out = &geometry;
        return vexa::MP_OK;
    }
    int32_t createTextFormat(const char* fontFamily, void* collection, int32_t w, int32_t s, int32_t st,
                             float sz, void* locale, IMpTextFormat** out) override
    {
        // Arguments are recorded before the failure check, so a failing request still shows what
        // was asked for.
        family = fontFamily;
        weight = w;
        style = s;
        stretch = st;
        size = sz;
        // True only when both the font collection and the locale were null.
        nullsPassed = collection == nullptr && locale == nullptr;
        *out = textFormatFails ? nullptr : &format;
        return textFormatFails ? vexa::MP_FAIL : vexa::MP_OK;
    }
    int32_t createBitmap(uint32_t, uint32_t, IMpBitmap** out) override
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    int32_t loadBitmapFromFile(const char*, IMpBitmap** out) override
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    int32_t createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES*, const float*, int32_t,
                              IMpStrokeStyle** out) override
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    int32_t fontFamilyNameAt(int32_t, vexa::IString*) override { return vexa::MP_FAIL; }
};

} // namespace fake_drawing
