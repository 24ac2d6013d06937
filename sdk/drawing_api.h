/*
 * Declares the binary contract in four layers: fixed-layout value records whose sizes and field
 * offsets are pinned by static assertions, int32 constants for every enumerated argument, the
 * identifiers that queryInterface compares against, and the abstract interfaces. Every interface
 * derives from vexa::IMpUnknown and has a protected destructor, so holders cannot delete an object
 * and end its life only through release. A caller starts from the factory or a device context,
 * creates resources through them, and passes those resources back as arguments to the drawing and
 * hit-testing operations.
 */
#pragma once
// The drawing API that the editor and every GUI module draw through. It follows the binary rules
// written at the top of mp_api.h. Coordinates and sizes are floats in device-independent pixels
// (96 per inch). Colours are linear-light floats 0..1 with straight (not premultiplied) alpha.
// Text is UTF-8. Images in memory are 32 bits per pixel, bytes blue, green, red, alpha, colour
// premultiplied. Enumerated arguments are std::int32_t with the values of the corresponding public
// Direct2D and DirectWrite enumerations; records have the layouts of the corresponding Direct2D
// records. Objects passed as arguments must come from the same implementation.
//
// Counting: the factory and the on-screen device context are not counted (addRef/release answer 1);
// every other object is born with one reference that its creating operation hands to the caller.
// All operations: [UI thread].

#include "sdk/mp_api.h"

#include <cstddef>
#include <cstdint>

// ---- Value records (all fields 32 bits, packed without gaps) ----

struct MP1_POINT
{
    float x;
    float y;
};

// Also the type IMpBitmap::getSize returns, where it holds pixel counts as floats rather than
// DIPs.
struct MP1_SIZE
{
    float width;
    float height;
};

// Filled by IMpBitmap::getPixelSize; the unsigned counterpart of getSize's float pair.
struct MP1_SIZE_U // pixels
{
    std::uint32_t width;
    std::uint32_t height;
};

// Given by edges rather than origin and size: a 10 by 20 area whose top-left is (5, 5) is {5, 5,
// 15, 25}.
struct MP1_RECT
{
    float left;
    float top;
    float right;
    float bottom;
};

struct MP1_ROUNDED_RECT
{
    // The bounding rectangle; its corners are rounded within it by the two radii that follow.
    MP1_RECT rect;
    float radiusX;
    float radiusY;
};

// Centre plus half-extents: the ellipse filling the rectangle {0, 0, 40, 20} is center (20, 10),
// radiusX 20, radiusY 10.
struct MP1_ELLIPSE
{
    MP1_POINT center;
    float radiusX;
    float radiusY;
};

// Linear-light, so 8-bit sRGB values go through colourFromSrgb in sdk/colour_tables.h first; code
// 10, for example, becomes about 0.003, not 10/255.
struct MP1_COLOR
{
    float r;
    float g;
    float b;
    // Straight alpha: {1, 0, 0, 0.5} is full red at half opacity, not a premultiplied value.
    float a;
};

// A point (x, y) maps to (x * _11 + y * _21 + _31, x * _12 + y * _22 + _32).
struct MP1_MATRIX_3X2
{
    float _11;
    float _12;
    float _21;
    float _22;
    // _31 and _32 are the translation: with {1, 0, 0, 1, 10, 5} the point (2, 3) maps to (2 + 10,
    // 3 + 5) = (12, 8).
    float _31;
    float _32;
};

// An array of these goes to IMpDeviceContext::createGradientStopCollection.
struct MP1_GRADIENT_STOP
{
    float position;
    MP1_COLOR color;
};

// A cubic segment starting at the figure's current point: point1 and point2 are the control points
// and point3 the end, which becomes the new current point.
struct MP1_BEZIER_SEGMENT
{
    MP1_POINT point1;
    MP1_POINT point2;
    MP1_POINT point3;
};

// point1 is the single control point and point2 the end point.
struct MP1_QUADRATIC_BEZIER_SEGMENT
{
    MP1_POINT point1;
    MP1_POINT point2;
};

// Starts at the figure's current point; point is the end and size holds the x and y radii.
struct MP1_ARC_SEGMENT
{
    MP1_POINT point;
    MP1_SIZE size;
    float rotationAngle;
    std::int32_t sweepDirection; // MP1_SWEEP_DIRECTION_*
    std::int32_t arcSize;        // MP1_ARC_SIZE_*
};

// opacity scales the whole brush; transform maps the brush's own space into the context's space.
struct MP1_BRUSH_PROPERTIES
{
    float opacity;
    MP1_MATRIX_3X2 transform;
};

// Each field takes one of the constants named in its trailing comment, not a bool or a platform
// handle.
struct MP1_BITMAP_BRUSH_PROPERTIES
{
    std::int32_t extendModeX;       // MP1_EXTEND_MODE_*
    std::int32_t extendModeY;       // MP1_EXTEND_MODE_*
    std::int32_t interpolationMode; // MP1_BITMAP_INTERPOLATION_MODE_*
};

// Where the gradient's first and last stops land, in the brush's space.
struct MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES
{
    MP1_POINT startPoint;
    MP1_POINT endPoint;
};

// gradientOriginOffset is relative to center, so {0, 0} puts the gradient's origin at the centre.
struct MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES
{
    MP1_POINT center;
    MP1_POINT gradientOriginOffset;
    float radiusX;
    float radiusY;
};

// The seven fields come first, then createStrokeStyle takes the dash array separately, since a
// record of fixed size cannot carry it.
struct MP1_STROKE_STYLE_PROPERTIES
{
    std::int32_t startCap; // MP1_CAP_STYLE_*
    std::int32_t endCap;
    std::int32_t dashCap;
    std::int32_t lineJoin; // MP1_LINE_JOIN_*
    float miterLimit;
    std::int32_t dashStyle; // MP1_DASH_STYLE_*
    float dashOffset;
};

// DIPs at the text format's size.
struct MP1_FONT_METRICS
{
    // Filled by IMpTextFormat::queryFontMetrics; a line's natural height is ascent + descent +
    // lineGap.
    float ascent;
    float descent;
    float lineGap;
    float capHeight;
    float xHeight;
    float underlinePosition;
    float underlineThickness;
    float strikethroughPosition;
    float strikethroughThickness;
};

// Each assertion pins a record's total size and the offset of every field after the first, so a
// compiler that inserted padding or a reordered field fails the build instead of silently breaking
// binaries that exchange these records.
static_assert(sizeof(MP1_POINT) == 8 && offsetof(MP1_POINT, y) == 4);
static_assert(sizeof(MP1_SIZE) == 8 && offsetof(MP1_SIZE, height) == 4);
static_assert(sizeof(MP1_SIZE_U) == 8 && offsetof(MP1_SIZE_U, height) == 4);
static_assert(sizeof(MP1_RECT) == 16 && offsetof(MP1_RECT, top) == 4 && offsetof(MP1_RECT, right) == 8 &&
              offsetof(MP1_RECT, bottom) == 12);
static_assert(sizeof(MP1_ROUNDED_RECT) == 24 && offsetof(MP1_ROUNDED_RECT, radiusX) == 16 &&
              offsetof(MP1_ROUNDED_RECT, radiusY) == 20);
static_assert(sizeof(MP1_ELLIPSE) == 16 && offsetof(MP1_ELLIPSE, radiusX) == 8 &&
              offsetof(MP1_ELLIPSE, radiusY) == 12);
static_assert(sizeof(MP1_COLOR) == 16 && offsetof(MP1_COLOR, g) == 4 && offsetof(MP1_COLOR, b) == 8 &&
              offsetof(MP1_COLOR, a) == 12);
static_assert(sizeof(MP1_MATRIX_3X2) == 24 && offsetof(MP1_MATRIX_3X2, _12) == 4 &&
              offsetof(MP1_MATRIX_3X2, _21) == 8 && offsetof(MP1_MATRIX_3X2, _22) == 12 &&
              offsetof(MP1_MATRIX_3X2, _31) == 16 && offsetof(MP1_MATRIX_3X2, _32) == 20);
// 20 bytes: the 4-byte position followed directly by the 16-byte colour, with no alignment gap.
static_assert(sizeof(MP1_GRADIENT_STOP) == 20 && offsetof(MP1_GRADIENT_STOP, color) == 4);
static_assert(sizeof(MP1_BEZIER_SEGMENT) == 24 && offsetof(MP1_BEZIER_SEGMENT, point2) == 8 &&
              offsetof(MP1_BEZIER_SEGMENT, point3) == 16);
static_assert(sizeof(MP1_QUADRATIC_BEZIER_SEGMENT) == 16 &&
              offsetof(MP1_QUADRATIC_BEZIER_SEGMENT, point2) == 8);
// 28 = 8 (point) + 8 (size) + three 4-byte fields; the two enumerations are int32 rather than C++
// enums so their width cannot vary by compiler.
static_assert(sizeof(MP1_ARC_SEGMENT) == 28 && offsetof(MP1_ARC_SEGMENT, size) == 8 &&
              offsetof(MP1_ARC_SEGMENT, rotationAngle) == 16 &&
              offsetof(MP1_ARC_SEGMENT, sweepDirection) == 20 && offsetof(MP1_ARC_SEGMENT, arcSize) == 24);
// The 4-byte opacity followed by the 24-byte matrix gives 28.
static_assert(sizeof(MP1_BRUSH_PROPERTIES) == 28 && offsetof(MP1_BRUSH_PROPERTIES, transform) == 4);
static_assert(sizeof(MP1_BITMAP_BRUSH_PROPERTIES) == 12 &&
              offsetof(MP1_BITMAP_BRUSH_PROPERTIES, extendModeY) == 4 &&
              offsetof(MP1_BITMAP_BRUSH_PROPERTIES, interpolationMode) == 8);
static_assert(sizeof(MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES) == 16 &&
              offsetof(MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES, endPoint) == 8);
static_assert(sizeof(MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES) == 24 &&
              offsetof(MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES, gradientOriginOffset) == 8 &&
              offsetof(MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES, radiusX) == 16 &&
              offsetof(MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES, radiusY) == 20);
static_assert(sizeof(MP1_STROKE_STYLE_PROPERTIES) == 28 &&
              offsetof(MP1_STROKE_STYLE_PROPERTIES, endCap) == 4 &&
              offsetof(MP1_STROKE_STYLE_PROPERTIES, dashCap) == 8 &&
              offsetof(MP1_STROKE_STYLE_PROPERTIES, lineJoin) == 12 &&
              offsetof(MP1_STROKE_STYLE_PROPERTIES, miterLimit) == 16 &&
              offsetof(MP1_STROKE_STYLE_PROPERTIES, dashStyle) == 20 &&
              offsetof(MP1_STROKE_STYLE_PROPERTIES, dashOffset) == 24);
// Nine floats, 36 bytes.
static_assert(sizeof(MP1_FONT_METRICS) == 36 && offsetof(MP1_FONT_METRICS, descent) == 4 &&
              offsetof(MP1_FONT_METRICS, lineGap) == 8 && offsetof(MP1_FONT_METRICS, capHeight) == 12 &&
              offsetof(MP1_FONT_METRICS, xHeight) == 16 &&
              offsetof(MP1_FONT_METRICS, underlinePosition) == 20 &&
              offsetof(MP1_FONT_METRICS, underlineThickness) == 24 &&
              offsetof(MP1_FONT_METRICS, strikethroughPosition) == 28 &&
              offsetof(MP1_FONT_METRICS, strikethroughThickness) == 32);

// ---- Enumerated values (those of the public Direct2D / DirectWrite enumerations) ----

// D2D1_SWEEP_DIRECTION
inline constexpr std::int32_t MP1_SWEEP_DIRECTION_COUNTER_CLOCKWISE = 0;
// Used in MP1_ARC_SEGMENT together with arcSize: of the arcs that join the two points with the
// given radii, sweep direction and arc size together select one.
inline constexpr std::int32_t MP1_SWEEP_DIRECTION_CLOCKWISE = 1;
// D2D1_ARC_SIZE
inline constexpr std::int32_t MP1_ARC_SIZE_SMALL = 0;
inline constexpr std::int32_t MP1_ARC_SIZE_LARGE = 1;
// D2D1_EXTEND_MODE
inline constexpr std::int32_t MP1_EXTEND_MODE_CLAMP = 0;
// CLAMP repeats the edge pixels beyond the bitmap, WRAP tiles it, MIRROR tiles it with every other
// copy flipped.
inline constexpr std::int32_t MP1_EXTEND_MODE_WRAP = 1;
inline constexpr std::int32_t MP1_EXTEND_MODE_MIRROR = 2;
// D2D1_BITMAP_INTERPOLATION_MODE
inline constexpr std::int32_t MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0;
// Nearest neighbour keeps hard pixel edges when a bitmap is scaled; linear blends neighbouring
// pixels.
inline constexpr std::int32_t MP1_BITMAP_INTERPOLATION_MODE_LINEAR = 1;
// D2D1_CAP_STYLE
inline constexpr std::int32_t MP1_CAP_STYLE_FLAT = 0;
inline constexpr std::int32_t MP1_CAP_STYLE_SQUARE = 1;
inline constexpr std::int32_t MP1_CAP_STYLE_ROUND = 2;
// The cap values serve startCap, endCap and dashCap alike.
inline constexpr std::int32_t MP1_CAP_STYLE_TRIANGLE = 3;
// D2D1_LINE_JOIN
inline constexpr std::int32_t MP1_LINE_JOIN_MITER = 0;
inline constexpr std::int32_t MP1_LINE_JOIN_BEVEL = 1;
inline constexpr std::int32_t MP1_LINE_JOIN_ROUND = 2;
// Joins as a miter while it stays within miterLimit and falls back to a bevel beyond it.
inline constexpr std::int32_t MP1_LINE_JOIN_MITER_OR_BEVEL = 3;
// D2D1_DASH_STYLE
inline constexpr std::int32_t MP1_DASH_STYLE_SOLID = 0;
inline constexpr std::int32_t MP1_DASH_STYLE_DASH = 1;
inline constexpr std::int32_t MP1_DASH_STYLE_DOT = 2;
inline constexpr std::int32_t MP1_DASH_STYLE_DASH_DOT = 3;
inline constexpr std::int32_t MP1_DASH_STYLE_DASH_DOT_DOT = 4;
// The style whose pattern comes from the dashes and dashCount passed to createStrokeStyle.
inline constexpr std::int32_t MP1_DASH_STYLE_CUSTOM = 5;
// D2D1_FIGURE_BEGIN
inline constexpr std::int32_t MP1_FIGURE_BEGIN_FILLED = 0;
// Values for beginFigure's figureBegin; a hollow figure is stroked but not filled.
inline constexpr std::int32_t MP1_FIGURE_BEGIN_HOLLOW = 1;
// D2D1_FIGURE_END
inline constexpr std::int32_t MP1_FIGURE_END_OPEN = 0;
// Values for endFigure's figureEnd; CLOSED adds the segment back to the figure's start point.
inline constexpr std::int32_t MP1_FIGURE_END_CLOSED = 1;
// D2D1_FILL_MODE
inline constexpr std::int32_t MP1_FILL_MODE_ALTERNATE = 0;
// Values for setFillMode: two nested squares drawn in the same direction leave the inner one
// unfilled under ALTERNATE but filled under WINDING.
inline constexpr std::int32_t MP1_FILL_MODE_WINDING = 1;
// D2D1_PATH_SEGMENT (flags)
inline constexpr std::int32_t MP1_PATH_SEGMENT_NONE = 0;
// Bits for setSegmentFlags that may be combined: 1 | 2 = 3 sets both.
inline constexpr std::int32_t MP1_PATH_SEGMENT_FORCE_UNSTROKED = 1;
inline constexpr std::int32_t MP1_PATH_SEGMENT_FORCE_ROUND_LINE_JOIN = 2;
// D2D1_DRAW_TEXT_OPTIONS (flags)
inline constexpr std::int32_t MP1_DRAW_TEXT_OPTIONS_NONE = 0;
// Bits for drawText's options: NO_SNAP | CLIP is 3; CLIP keeps glyphs inside layoutRect.
inline constexpr std::int32_t MP1_DRAW_TEXT_OPTIONS_NO_SNAP = 1;
inline constexpr std::int32_t MP1_DRAW_TEXT_OPTIONS_CLIP = 2;
inline constexpr std::int32_t MP1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT = 4;
// DWRITE_FONT_WEIGHT
inline constexpr std::int32_t MP1_FONT_WEIGHT_THIN = 100;
inline constexpr std::int32_t MP1_FONT_WEIGHT_EXTRA_LIGHT = 200;
inline constexpr std::int32_t MP1_FONT_WEIGHT_LIGHT = 300;
inline constexpr std::int32_t MP1_FONT_WEIGHT_SEMI_LIGHT = 350;
// Weight is a number on this scale rather than a small index: 400 is regular and 700 bold.
inline constexpr std::int32_t MP1_FONT_WEIGHT_NORMAL = 400;
inline constexpr std::int32_t MP1_FONT_WEIGHT_MEDIUM = 500;
inline constexpr std::int32_t MP1_FONT_WEIGHT_SEMI_BOLD = 600;
inline constexpr std::int32_t MP1_FONT_WEIGHT_BOLD = 700;
inline constexpr std::int32_t MP1_FONT_WEIGHT_EXTRA_BOLD = 800;
inline constexpr std::int32_t MP1_FONT_WEIGHT_BLACK = 900;
inline constexpr std::int32_t MP1_FONT_WEIGHT_EXTRA_BLACK = 950;
// DWRITE_FONT_STYLE
inline constexpr std::int32_t MP1_FONT_STYLE_NORMAL = 0;
inline constexpr std::int32_t MP1_FONT_STYLE_OBLIQUE = 1;
// Values for createTextFormat's style argument.
inline constexpr std::int32_t MP1_FONT_STYLE_ITALIC = 2;
// DWRITE_FONT_STRETCH
inline constexpr std::int32_t MP1_FONT_STRETCH_UNDEFINED = 0;
inline constexpr std::int32_t MP1_FONT_STRETCH_ULTRA_CONDENSED = 1;
inline constexpr std::int32_t MP1_FONT_STRETCH_EXTRA_CONDENSED = 2;
inline constexpr std::int32_t MP1_FONT_STRETCH_CONDENSED = 3;
inline constexpr std::int32_t MP1_FONT_STRETCH_SEMI_CONDENSED = 4;
// Values for createTextFormat's stretch argument; 5 is the ordinary width.
inline constexpr std::int32_t MP1_FONT_STRETCH_NORMAL = 5;
inline constexpr std::int32_t MP1_FONT_STRETCH_SEMI_EXPANDED = 6;
inline constexpr std::int32_t MP1_FONT_STRETCH_EXPANDED = 7;
inline constexpr std::int32_t MP1_FONT_STRETCH_EXTRA_EXPANDED = 8;
inline constexpr std::int32_t MP1_FONT_STRETCH_ULTRA_EXPANDED = 9;
// DWRITE_TEXT_ALIGNMENT
inline constexpr std::int32_t MP1_TEXT_ALIGNMENT_LEADING = 0;
// Values for setTextAlignment; the horizontal placement of each line within layoutRect.
inline constexpr std::int32_t MP1_TEXT_ALIGNMENT_TRAILING = 1;
inline constexpr std::int32_t MP1_TEXT_ALIGNMENT_CENTER = 2;
inline constexpr std::int32_t MP1_TEXT_ALIGNMENT_JUSTIFIED = 3;
// DWRITE_PARAGRAPH_ALIGNMENT
inline constexpr std::int32_t MP1_PARAGRAPH_ALIGNMENT_NEAR = 0;
// Values for setParagraphAlignment: the vertical placement of the whole text block within
// layoutRect, NEAR at the top and FAR at the bottom.
inline constexpr std::int32_t MP1_PARAGRAPH_ALIGNMENT_FAR = 1;
inline constexpr std::int32_t MP1_PARAGRAPH_ALIGNMENT_CENTER = 2;
// DWRITE_WORD_WRAPPING
inline constexpr std::int32_t MP1_WORD_WRAPPING_WRAP = 0;
// Values for setWordWrapping; NO_WRAP keeps each line whole even past the layout width.
inline constexpr std::int32_t MP1_WORD_WRAPPING_NO_WRAP = 1;
inline constexpr std::int32_t MP1_WORD_WRAPPING_EMERGENCY_BREAK = 2;
inline constexpr std::int32_t MP1_WORD_WRAPPING_WHOLE_WORD = 3;
inline constexpr std::int32_t MP1_WORD_WRAPPING_CHARACTER = 4;

namespace VexaDrawing_API
{

using vexa::MpGuid;

// Passing one of these identifiers to queryInterface asks for the interface of the matching name.
inline constexpr MpGuid IID_IMpFactory{
    0x481D4609, 0xE28B, 0x4698, {0xBB, 0x2D, 0x64, 0x80, 0x47, 0x5B, 0x8F, 0x31}};
// An object answering this identifier also offers fontFamilyNameAt, since IMpFactory2 extends
// IMpFactory.
inline constexpr MpGuid IID_IMpFactory2{
    0x61568E7F, 0x5256, 0x49C6, {0x95, 0xE6, 0x10, 0x32, 0x7E, 0xB3, 0x3E, 0xC4}};
inline constexpr MpGuid IID_IMpDeviceContext{
    0xA1D9751D, 0x0C43, 0x4F57, {0x89, 0x58, 0xE0, 0xBC, 0xE3, 0x59, 0xB2, 0xFD}};
inline constexpr MpGuid IID_IMpBitmapRenderTarget{
    0x242DC082, 0x399A, 0x4CAF, {0x87, 0x82, 0x87, 0x81, 0x34, 0x50, 0x2F, 0x99}};
inline constexpr MpGuid IID_IMpBitmap{
    0xEDF250B7, 0x29FE, 0x4FEC, {0x8C, 0x6A, 0xFB, 0xCB, 0x1F, 0x0A, 0x30, 0x1A}};
inline constexpr MpGuid IID_IMpBitmapPixels{
    0xCCE4F628, 0x289E, 0x4EAB, {0x98, 0x37, 0x17, 0x55, 0xD9, 0xE5, 0xF7, 0x93}};
inline constexpr MpGuid IID_IMpSolidColorBrush{
    0xBB3FD251, 0x47A0, 0x4273, {0x90, 0xAB, 0xA5, 0xCD, 0xC8, 0x8F, 0x57, 0xB9}};
inline constexpr MpGuid IID_IMpLinearGradientBrush{
    0x986C3B9A, 0x9D0A, 0x4BF5, {0xB7, 0x21, 0x0B, 0x96, 0x11, 0xB2, 0x79, 0x8D}};
inline constexpr MpGuid IID_IMpRadialGradientBrush{
    0xA3436B5B, 0xC3F7, 0x4A27, {0x9B, 0xD9, 0x71, 0x0D, 0x65, 0x3E, 0xE5, 0x60}};
inline constexpr MpGuid IID_IMpBitmapBrush{
    0x10E6068D, 0x75D7, 0x4C36, {0x89, 0xAD, 0x1C, 0x88, 0x78, 0xE7, 0x09, 0x88}};
inline constexpr MpGuid IID_IMpGradientStopCollection{
    0xAEE31225, 0xBFF4, 0x42DE, {0xB8, 0xCA, 0x23, 0x3C, 0x5A, 0x34, 0x41, 0xCB}};
inline constexpr MpGuid IID_IMpStrokeStyle{
    0x27D19BF3, 0x9DB2, 0x49CC, {0xA8, 0xEE, 0x28, 0xE0, 0x71, 0x6E, 0xA8, 0xB6}};
inline constexpr MpGuid IID_IMpTextFormat{
    0xED903255, 0x3FE0, 0x4CE4, {0x8C, 0xD1, 0x97, 0xD7, 0x2D, 0x51, 0xB7, 0xCB}};
inline constexpr MpGuid IID_IMpPathGeometry{
    0x89C6E868, 0xB8A5, 0x49BF, {0xB7, 0x71, 0x02, 0xFB, 0x1E, 0xEF, 0x38, 0xAD}};
// There is no identifier for IMpResource, IMpBrush or IMpSimplifiedGeometrySink, matching their
// notes that queryInterface never answers them.
inline constexpr MpGuid IID_IMpGeometrySink{
    0x10385F43, 0x03C3, 0x436B, {0xB6, 0xB0, 0x74, 0xA4, 0xEC, 0x61, 0x7A, 0x22}};

// Forward declarations let the interfaces below name each other in their signatures whatever their
// order, such as IMpResource::getFactory naming IMpFactory.
struct IMpFactory;
struct IMpBitmap;
struct IMpBitmapPixels;
struct IMpBrush;
struct IMpBitmapBrush;
struct IMpSolidColorBrush;
struct IMpLinearGradientBrush;
struct IMpRadialGradientBrush;
struct IMpGradientStopCollection;
struct IMpStrokeStyle;
struct IMpTextFormat;
struct IMpPathGeometry;
struct IMpGeometrySink;
struct IMpBitmapRenderTarget;

// Reached only through derived interfaces; never answered by queryInterface.
struct IMpResource : vexa::IMpUnknown
{
    // Because no reference is added, the caller does not release the result; FactoryHandle adds
    // its own reference before keeping it.
    virtual std::int32_t getFactory(IMpFactory** out) = 0; // the factory that made the object; no reference added

protected:
    // Protected so that code holding an interface pointer cannot delete the object; each interface
    // below repeats this.
    ~IMpResource() = default;
};

struct IMpFactory : vexa::IMpUnknown
{
    // Makes an empty geometry, filled afterwards through IMpPathGeometry::open.
    virtual std::int32_t createPathGeometry(IMpPathGeometry** out) = 0; // 0, -1
    // fontCollection and locale: pass null (not used). size in DIPs. 0, -1.
    virtual std::int32_t createTextFormat(const char* fontFamily, void* fontCollection, std::int32_t weight,
                                     std::int32_t style, std::int32_t stretch, float size, void* locale,
                                     IMpTextFormat** out) = 0;
    // 0; -1 with *out null when the image cannot be made.
    virtual std::int32_t createBitmap(std::uint32_t width, std::uint32_t height, IMpBitmap** out) = 0;
    virtual std::int32_t loadBitmapFromFile(const char* path, IMpBitmap** out) = 0; // 0, -1
    // dashes points to dashCount lengths; the resulting object reports them back through
    // getDashesCount and getDashes.
    virtual std::int32_t createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties, const float* dashes,
                                      std::int32_t dashCount, IMpStrokeStyle** out) = 0; // 0, -1

protected:
    ~IMpFactory() = default;
};

// Installed fonts are listed by calling fontFamilyNameAt with index 0, 1, 2 and so on until it
// returns -1.
struct IMpFactory2 : IMpFactory
{
    // 0; -1 when index is outside the installed family list.
    virtual std::int32_t fontFamilyNameAt(std::int32_t index, vexa::IString* out) = 0;

protected:
    ~IMpFactory2() = default;
};

// Makes the resources tied to a context (brushes and gradient stops) and draws with them; drawing
// calls return nothing, and endDraw is the call that reports a result.
struct IMpDeviceContext : IMpResource
{
    virtual std::int32_t createBitmapBrush(IMpBitmap* bitmap, const MP1_BITMAP_BRUSH_PROPERTIES* bitmapProperties,
                                      const MP1_BRUSH_PROPERTIES* brushProperties, IMpBitmapBrush** out) = 0;
    virtual std::int32_t createSolidColorBrush(const MP1_COLOR* color, IMpSolidColorBrush** out) = 0;
    // count is the number of records at stops; the collection is then passed to either gradient
    // brush creator.
    virtual std::int32_t createGradientStopCollection(const MP1_GRADIENT_STOP* stops, std::uint32_t count,
                                                 IMpGradientStopCollection** out) = 0;
    virtual std::int32_t createLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
                                              const MP1_BRUSH_PROPERTIES* brushProperties,
                                              IMpGradientStopCollection* stops,
                                              IMpLinearGradientBrush** out) = 0;
    virtual std::int32_t createRadialGradientBrush(const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* gradientProperties,
                                              const MP1_BRUSH_PROPERTIES* brushProperties,
                                              IMpGradientStopCollection* stops,
                                              IMpRadialGradientBrush** out) = 0;
    // strokeStyle may be null wherever it appears.
    virtual void drawLine(MP1_POINT from, MP1_POINT to, IMpBrush* brush, float strokeWidth,
                          IMpStrokeStyle* strokeStyle) = 0;
    // The draw calls stroke an outline strokeWidth DIPs wide; the fill calls paint the interior.
    virtual void drawRectangle(const MP1_RECT* rect, IMpBrush* brush, float strokeWidth,
                               IMpStrokeStyle* strokeStyle) = 0;
    virtual void fillRectangle(const MP1_RECT* rect, IMpBrush* brush) = 0;
    virtual void drawRoundedRectangle(const MP1_ROUNDED_RECT* rect, IMpBrush* brush, float strokeWidth,
                                      IMpStrokeStyle* strokeStyle) = 0;
    virtual void fillRoundedRectangle(const MP1_ROUNDED_RECT* rect, IMpBrush* brush) = 0;
    virtual void drawEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush, float strokeWidth,
                             IMpStrokeStyle* strokeStyle) = 0;
    virtual void fillEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush) = 0;
    virtual void drawGeometry(IMpPathGeometry* geometry, IMpBrush* brush, float strokeWidth,
                              IMpStrokeStyle* strokeStyle) = 0;
    // The only fill call taking a second brush, opacityBrush, alongside the painting brush.
    virtual void fillGeometry(IMpPathGeometry* geometry, IMpBrush* brush, IMpBrush* opacityBrush) = 0;
    // source may be null (the whole image).
    virtual void drawBitmap(IMpBitmap* bitmap, const MP1_RECT* destination, float opacity,
                            std::int32_t interpolationMode, const MP1_RECT* source) = 0;
    // byteLength counts UTF-8 bytes, not characters: "é" is 2 bytes; options takes
    // MP1_DRAW_TEXT_OPTIONS_ bits.
    virtual void drawText(const char* text, std::int32_t byteLength, IMpTextFormat* format,
                          const MP1_RECT* layoutRect, IMpBrush* brush, std::int32_t options) = 0;
    // Replaces the current transform rather than composing with it; to nest, read it with
    // getTransform, set the product, and set the saved one back afterwards.
    virtual void setTransform(const MP1_MATRIX_3X2* transform) = 0;
    virtual void getTransform(MP1_MATRIX_3X2* out) = 0;
    // Each push is matched by a popAxisAlignedClip; getCurrentClip reports the clip in force.
    virtual void pushAxisAlignedClip(const MP1_RECT* clip) = 0;
    virtual void popAxisAlignedClip() = 0;
    virtual void getCurrentClip(MP1_RECT* out) = 0;
    virtual void clear(const MP1_COLOR* color) = 0;
    // Drawing calls go between beginDraw and endDraw.
    virtual void beginDraw() = 0;
    virtual std::int32_t endDraw() = 0; // 0, -1
    // Gives an off-screen target of desiredSize DIPs: draw into it, take its image with getBitmap,
    // and draw that image here with drawBitmap.
    virtual std::int32_t createCompatibleRenderTarget(const MP1_SIZE* desiredSize,
                                                 IMpBitmapRenderTarget** out) = 0;

protected:
    ~IMpDeviceContext() = default;
};

// Off-screen context; also answers IID_IMpDeviceContext.
struct IMpBitmapRenderTarget : IMpDeviceContext
{
    virtual std::int32_t getBitmap(IMpBitmap** out) = 0; // 0, -1

protected:
    ~IMpBitmapRenderTarget() = default;
};

struct IMpBitmap : IMpResource
{
    virtual MP1_SIZE getSize() = 0; // pixels as floats
    // alphaPremultiplied selects whether the pixels are presented premultiplied, as they are held
    // in memory, or straight; the pixels are reached through the returned object.
    virtual std::int32_t openPixelAccess(IMpBitmapPixels** out, bool alphaPremultiplied) = 0;
    virtual std::int32_t reservedBitmapOp() = 0;                                          // does nothing
    virtual std::int32_t getPixelSize(MP1_SIZE_U* out) = 0;                               // 0
    virtual std::int32_t openPixelAccessAs(IMpBitmapPixels** out, std::int32_t lockFlags) = 0; // -1: no copy in memory

protected:
    ~IMpBitmap() = default;
};

struct IMpBitmapPixels : vexa::IMpUnknown
{
    // Pixel (x, y) starts at pixelData() + y * rowStride() + x * 4; with stride 64, pixel (2, 1)
    // is at byte 72. Step rows by rowStride rather than width * 4.
    virtual std::uint8_t* pixelData() = 0; // the first pixel
    virtual std::int32_t rowStride() = 0;  // bytes per row
    virtual std::int32_t pixelFormat() = 0;

protected:
    ~IMpBitmapPixels() = default;
};

// Reached only through derived interfaces; never answered by queryInterface.
struct IMpBrush : IMpResource
{
protected:
    ~IMpBrush() = default;
};

// setColor changes the brush in place, so one brush can paint different colours across calls.
struct IMpSolidColorBrush : IMpBrush
{
    virtual std::int32_t setColor(const MP1_COLOR* color) = 0;
    virtual MP1_COLOR getColor() = 0;

protected:
    ~IMpSolidColorBrush() = default;
};

// The setters move the gradient's end points after creation without making a new brush.
struct IMpLinearGradientBrush : IMpBrush
{
    virtual std::int32_t setStartPoint(MP1_POINT point) = 0;
    virtual std::int32_t setEndPoint(MP1_POINT point) = 0;

protected:
    ~IMpLinearGradientBrush() = default;
};

// The setters reshape the gradient after creation; the stops stay those given at creation.
struct IMpRadialGradientBrush : IMpBrush
{
    virtual std::int32_t setCenter(MP1_POINT center) = 0;
    virtual std::int32_t setGradientOriginOffset(MP1_POINT offset) = 0;
    virtual std::int32_t setRadiusX(float radius) = 0;
    virtual std::int32_t setRadiusY(float radius) = 0;

protected:
    ~IMpRadialGradientBrush() = default;
};

// The setters take the same constants as MP1_BITMAP_BRUSH_PROPERTIES.
struct IMpBitmapBrush : IMpBrush
{
    virtual std::int32_t setExtendModeX(std::int32_t mode) = 0;
    virtual std::int32_t setExtendModeY(std::int32_t mode) = 0;
    virtual std::int32_t setInterpolationMode(std::int32_t mode) = 0;

protected:
    ~IMpBitmapBrush() = default;
};

// Has no methods of its own: an opaque object handed to createLinearGradientBrush or
// createRadialGradientBrush.
struct IMpGradientStopCollection : IMpResource
{
protected:
    ~IMpGradientStopCollection() = default;
};

// Each getter returns the value given at creation.
struct IMpStrokeStyle : IMpResource
{
    virtual std::int32_t getStartCap() = 0;
    virtual std::int32_t getEndCap() = 0;
    virtual std::int32_t getDashCap() = 0;
    virtual float getMiterLimit() = 0;
    virtual std::int32_t getLineJoin() = 0;
    virtual float getDashOffset() = 0;
    virtual std::int32_t getDashStyle() = 0;
    // getDashesCount tells how many floats a full getDashes call writes; count is the room
    // available at out.
    virtual std::uint32_t getDashesCount() = 0;
    virtual std::int32_t getDashes(float* out, std::uint32_t count) = 0;

protected:
    ~IMpStrokeStyle() = default;
};

// Unlike the other created objects it derives straight from IMpUnknown, so it has no getFactory.
struct IMpTextFormat : vexa::IMpUnknown
{
    virtual std::int32_t setTextAlignment(std::int32_t alignment) = 0;      // 0
    virtual std::int32_t setParagraphAlignment(std::int32_t alignment) = 0; // 0
    virtual std::int32_t setWordWrapping(std::int32_t wrapping) = 0;        // the platform's code
    // Writes the size in DIPs the text takes in this format; byteLength counts bytes as in
    // drawText.
    virtual void measureText(const char* text, std::int32_t byteLength, MP1_SIZE* out) = 0;
    virtual std::int32_t queryFontMetrics(MP1_FONT_METRICS* out) = 0;       // 0
    virtual std::int32_t setLineSpacing(float spacing, float baseline) = 0; // 0 or the platform's code

protected:
    ~IMpTextFormat() = default;
};

// Described through the sink that open hands out, then drawn, filled or hit-tested.
struct IMpPathGeometry : IMpResource
{
    virtual std::int32_t open(IMpGeometrySink** out) = 0; // 0, -1
    // Hit tests write their answer to *out and return a status; worldTransform is applied to the
    // geometry before testing.
    virtual std::int32_t strokeContainsPoint(MP1_POINT point, float strokeWidth, IMpStrokeStyle* strokeStyle,
                                        const MP1_MATRIX_3X2* worldTransform, bool* out) = 0;
    virtual std::int32_t fillContainsPoint(MP1_POINT point, const MP1_MATRIX_3X2* worldTransform, bool* out) = 0;
    // Bounds of the stroked outline, which extend past the geometry by half the stroke width where
    // it is stroked.
    virtual std::int32_t getWidenedBounds(float strokeWidth, IMpStrokeStyle* strokeStyle,
                                     const MP1_MATRIX_3X2* worldTransform, MP1_RECT* out) = 0;

protected:
    ~IMpPathGeometry() = default;
};

// Reached only through IMpGeometrySink; never answered by queryInterface.
struct IMpSimplifiedGeometrySink : vexa::IMpUnknown
{
    // A figure is beginFigure, then segment calls that each continue from the current point, then
    // endFigure.
    virtual void beginFigure(MP1_POINT start, std::int32_t figureBegin) = 0;
    virtual void addLines(const MP1_POINT* points, std::uint32_t count) = 0;
    virtual void addBeziers(const MP1_BEZIER_SEGMENT* beziers, std::uint32_t count) = 0;
    virtual void endFigure(std::int32_t figureEnd) = 0;
    // Called after the last endFigure to finish the description.
    virtual std::int32_t close() = 0; // 0, -1

protected:
    ~IMpSimplifiedGeometrySink() = default;
};

struct IMpGeometrySink : IMpSimplifiedGeometrySink
{
    virtual void addLine(MP1_POINT point) = 0;
    virtual void addBezier(const MP1_BEZIER_SEGMENT* bezier) = 0;
    virtual void addQuadraticBezier(const MP1_QUADRATIC_BEZIER_SEGMENT* bezier) = 0;
    virtual void addQuadraticBeziers(const MP1_QUADRATIC_BEZIER_SEGMENT* beziers, std::uint32_t count) = 0;
    virtual void addArc(const MP1_ARC_SEGMENT* arc) = 0;
    // setFillMode takes MP1_FILL_MODE_ values; setSegmentFlags takes MP1_PATH_SEGMENT_ bits for
    // the segments that follow.
    virtual void setFillMode(std::int32_t fillMode) = 0;
    virtual void setSegmentFlags(std::int32_t flags) = 0;

protected:
    ~IMpGeometrySink() = default;
};

} // namespace VexaDrawing_API
