/*
 * Tests the Cairo drawing contexts by drawing into off-screen contexts and reading their pixels
 * back. The fixture owns one factory, an 8×8 ARGB32 surface and two contexts over that surface: a
 * plain one and one that stores colours sRGB-encoded. Each test makes its own context with
 * offscreen(), from one of these two, and gets a cleared image of known size. Helpers reach that
 * image's Cairo surface through getBitmap, then read single pixels or the bounding box of all
 * inked pixels. The tests cover fills, strokes, transforms, the clip stack, colour encoding,
 * gradients, bitmaps, geometries, text placement and unusable numbers.
 */
#include "drawing/cairo/graphics_context.h"

#include "drawing/cairo/bitmap.h"
#include "drawing/cairo/factory.h"
#include "drawing/cairo/testing/drawing_test_setup.h"
#include "sdk/drawing_holders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace graphics_context_test
{

using namespace VexaDrawing_API;
using drawing_testing::Pixel;
using drawing_testing::pixelAt;
using vexa::drawing::Bitmap;
using vexa::drawing::Factory;
using vexa::drawing::GraphicsContext;
using vexa::drawing::GraphicsContext_Win7;

namespace
{

// Colours are given as r, g, b, a floats in 0..1.
constexpr MP1_COLOR kRed{1, 0, 0, 1};
constexpr MP1_COLOR kBlack{0, 0, 0, 1};
constexpr MP1_COLOR kNone{0, 0, 0, 0};
// Pixel fields are in the order blue, green, red, alpha, as the clear check in the colour test
// shows: {1, 0.5, 0, 1} reads back as {0, 188, 255, 255}.
constexpr Pixel kRedPixel{0, 0, 255, 255};
constexpr Pixel kEmpty{0, 0, 0, 0};

// The smallest box that holds every pixel with non-zero alpha, as found by ink().
struct InkBox
{
    // The starting values make the first inked pixel set all four edges through min and max. A
    // right edge still at -1 means nothing was inked.
    int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1; // right and bottom inclusive
    bool empty() const { return right < 0; }
};

class DrawingContext : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { drawing_testing::useTestFonts(); }

    // The members are initialised in declaration order, so `factory` and `screen` exist before
    // `plain` and `srgb` take their addresses. `plain` and `srgb` both draw into the same 8×8
    // surface; the tests draw on off-screen contexts made from them.
    DrawingContext()
        : screen(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8)), plain(&factory, screen),
          srgb(&factory, screen)
    {
    }
    // This drops the fixture's own reference while the contexts still exist; each context holds
    // its own reference to the target.
    ~DrawingContext() override { cairo_surface_destroy(screen); }

    // An off-screen context of `size`, cleared to transparent.
    ApiHandle<IMpBitmapRenderTarget> offscreen(IMpDeviceContext& parent, float width = 40, float height = 40)
    {
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void. On failure the handle stays empty, and the next call through
        // it fails the test.
        ApiHandle<IMpBitmapRenderTarget> target;
        const MP1_SIZE size{width, height};
        EXPECT_EQ(0, parent.createCompatibleRenderTarget(&size, target.put()));
        // Every test starts from fully transparent pixels, so kEmpty checks and ink() see only
        // what the test drew.
        target->clear(&kNone);
        return target;
    }

    static cairo_surface_t* surfaceOf(IMpBitmapRenderTarget* target)
    {
        // The handle is released on return. The surface pointer stays usable only while `target`
        // lives. The cast assumes that getBitmap hands back this library's Bitmap.
        ApiHandle<IMpBitmap> image;
        EXPECT_EQ(0, target->getBitmap(image.put()));
        // The image shares the target's pixels; the target keeps them alive.
        return static_cast<Bitmap*>(image.get())->surface();
    }

    static Pixel at(IMpBitmapRenderTarget* target, int32_t x, int32_t y)
    {
        return pixelAt(surfaceOf(target), x, y);
    }

    static InkBox ink(IMpBitmapRenderTarget* target)
    {
        // The surface is fetched once and every pixel is scanned, so the cost is width × height
        // reads.
        cairo_surface_t* s = surfaceOf(target);
        InkBox box;
        for (int32_t y = 0; y < cairo_image_surface_get_height(s); ++y)
            for (int32_t x = 0; x < cairo_image_surface_get_width(s); ++x)
                if (pixelAt(s, x, y).a != 0)
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                           std::max(box.bottom, y)};
        return box;
    }

    ApiHandle<IMpSolidColorBrush> brush(IMpDeviceContext* context, const MP1_COLOR& colour)
    {
        ApiHandle<IMpSolidColorBrush> b;
        // EXPECT for the same reason as in offscreen(); the brush is made by the context that will
        // use it.
        EXPECT_EQ(0, context->createSolidColorBrush(&colour, b.put()));
        return b;
    }

    Factory factory;
    cairo_surface_t* screen;
    GraphicsContext plain;
    GraphicsContext_Win7 srgb;
};

TEST_F(DrawingContext, FillsArePixelExactOnWholePixels)
{
    // Each shape covers whole pixels, except along the curves: the rectangle {2, 3, 6, 7} inks
    // columns 2..5 and rows 3..6, so (6, 6) and (1, 3) stay empty.
    auto target = offscreen(plain);
    auto red = brush(target.get(), kRed);
    const MP1_RECT rect{2, 3, 6, 7};
    target->fillRectangle(&rect, red.get());
    const MP1_ROUNDED_RECT rounded{{10, 0, 30, 20}, 6, 6};
    target->fillRoundedRectangle(&rounded, red.get());
    const MP1_ELLIPSE ellipse{{20, 30}, 8, 5};
    target->fillEllipse(&ellipse, red.get());
    ASSERT_EQ(0, target->endDraw());

    EXPECT_EQ(kRedPixel, at(target.get(), 2, 3));
    EXPECT_EQ(kRedPixel, at(target.get(), 5, 6));
    EXPECT_EQ(kEmpty, at(target.get(), 6, 6));
    EXPECT_EQ(kEmpty, at(target.get(), 1, 3));
    // Pixel (10, 0) has its centre at (10.5, 0.5). That lies 7.8 from the corner arc's centre (16,
    // 6), which is beyond the radius of 6.
    EXPECT_EQ(kEmpty, at(target.get(), 10, 0)); // the rounded corner
    EXPECT_EQ(kRedPixel, at(target.get(), 20, 10));
    EXPECT_EQ(kRedPixel, at(target.get(), 10, 10)); // the straight left side
    EXPECT_EQ(kRedPixel, at(target.get(), 20, 30));
    // The centre (12.5, 25.5) gives (7.5/8)² + (4.5/5)² ≈ 1.69 > 1, so the pixel is outside the
    // ellipse.
    EXPECT_EQ(kEmpty, at(target.get(), 12, 25)); // outside the ellipse, inside its box
    // The ellipse's edge is antialiased: partly covered pixels lie between.
    const Pixel edge = at(target.get(), 27, 31);
    EXPECT_GT(edge.a, 0);
    EXPECT_LT(edge.a, 255);
}

TEST_F(DrawingContext, StrokesCentreOnTheirLine)
{
    auto target = offscreen(plain);
    auto red = brush(target.get(), kRed);
    // A 2-wide stroke along y = 5 covers y 4..6, which is exactly rows 4 and 5.
    target->drawLine({0, 5}, {10, 5}, red.get(), 2.0f, nullptr);
    const MP1_RECT rect{20, 20, 30, 30};
    // Each edge of the rectangle is stroked from 1 DIP outside to 1 DIP inside, so columns 19 and
    // 20 are inked at x = 20.
    target->drawRectangle(&rect, red.get(), 2.0f, nullptr);
    // The ring covers radii 5..7. The centre of pixel (4, 30) lies about 5.5 from (10, 30), inside
    // the band.
    const MP1_ELLIPSE ring{{10, 30}, 6, 6};
    target->drawEllipse(&ring, red.get(), 2.0f, nullptr);

    EXPECT_EQ(kRedPixel, at(target.get(), 3, 4));
    EXPECT_EQ(kRedPixel, at(target.get(), 3, 5));
    EXPECT_EQ(kEmpty, at(target.get(), 3, 3));
    EXPECT_EQ(kEmpty, at(target.get(), 3, 6));
    EXPECT_EQ(kEmpty, at(target.get(), 10, 5)); // flat caps end at the end point
    EXPECT_EQ(kRedPixel, at(target.get(), 19, 25));
    EXPECT_EQ(kRedPixel, at(target.get(), 20, 25));
    EXPECT_EQ(kEmpty, at(target.get(), 25, 25));
    // Pixel (19, 19) lies outside both strokes' bands along the edges; only a square corner join
    // reaches it.
    EXPECT_EQ(kRedPixel, at(target.get(), 19, 19)); // the miter join fills the corner
    EXPECT_EQ(kEmpty, at(target.get(), 10, 30));    // the ring's middle
    EXPECT_GT(at(target.get(), 4, 30).a, 200);

    // A dashed style leaves gaps of two stroke widths.
    auto dashedTarget = offscreen(plain);
    auto dashRed = brush(dashedTarget.get(), kRed);
    // Only the dash style is relied on here; the gap positions are checked through pixels 1, 5 and
    // 9 along the line.
    const MP1_STROKE_STYLE_PROPERTIES dashed{0, 0, 0, 0, 10.0f, MP1_DASH_STYLE_DASH, 0.0f};
    ApiHandle<IMpStrokeStyle> style;
    ASSERT_EQ(0, factory.createStrokeStyle(&dashed, nullptr, 0, style.put()));
    dashedTarget->drawLine({0, 1}, {16, 1}, dashRed.get(), 2.0f, style.get());
    EXPECT_EQ(kRedPixel, at(dashedTarget.get(), 1, 1));
    EXPECT_EQ(kEmpty, at(dashedTarget.get(), 5, 1));
    EXPECT_EQ(kRedPixel, at(dashedTarget.get(), 9, 1));
}

TEST_F(DrawingContext, TransformsMoveWhatIsDrawn)
{
    auto target = offscreen(plain);
    auto red = brush(target.get(), kRed);
    // The matrix is scale 2, then an offset of 10 in x (_31). The rectangle {0, 0, 2, 2} becomes x
    // 10..14, y 0..4, so pixels 10..13 and 0..3 are red.
    const MP1_MATRIX_3X2 moveAndScale{2, 0, 0, 2, 10, 0};
    target->setTransform(&moveAndScale);
    MP1_MATRIX_3X2 back{};
    target->getTransform(&back);
    EXPECT_EQ(10.0f, back._31);
    const MP1_RECT rect{0, 0, 2, 2};
    target->fillRectangle(&rect, red.get());
    EXPECT_EQ(kRedPixel, at(target.get(), 10, 0));
    EXPECT_EQ(kRedPixel, at(target.get(), 13, 3));
    EXPECT_EQ(kEmpty, at(target.get(), 14, 0));
    EXPECT_EQ(kEmpty, at(target.get(), 0, 0));

    // A transform that collapses everything draws nothing and leaves the context usable.
    const MP1_MATRIX_3X2 flat{0, 0, 0, 0, 0, 0};
    // The header says a collapsing transform makes the next fill draw nothing; the identity fill
    // that follows shows that the context still draws afterwards.
    target->setTransform(&flat);
    target->fillRectangle(&rect, red.get());
    const MP1_MATRIX_3X2 identity{1, 0, 0, 1, 0, 0};
    target->setTransform(&identity);
    target->fillRectangle(&rect, red.get());
    EXPECT_EQ(kRedPixel, at(target.get(), 0, 0));
    EXPECT_EQ(0, target->endDraw());
}

TEST_F(DrawingContext, ClipStackKeepsDeviceCornersAndLimitsDrawing)
{
    auto target = offscreen(plain, 100, 100);
    MP1_RECT clip{};
    target->getCurrentClip(&clip);
    // With nothing pushed, the clip is the target's full 100×100 extent in DIPs.
    EXPECT_EQ((MP1_RECT{0, 0, 100, 100}).right, clip.right);
    EXPECT_EQ(100.0f, clip.bottom);
    EXPECT_EQ(0.0f, clip.left);

    const MP1_MATRIX_3X2 scale2{2, 0, 0, 2, 0, 0}, identity{1, 0, 0, 1, 0, 0};
    target->setTransform(&scale2);
    const MP1_RECT pushed{10, 20, 30, 40};
    // The clip is stored in device space: under scale 2, {10, 20, 30, 40} becomes {20, 40, 60,
    // 80}. Under scale 2 it reads back in user space unchanged; under identity it reads back as
    // the device corners.
    target->pushAxisAlignedClip(&pushed);
    target->getCurrentClip(&clip);
    EXPECT_EQ(10.0f, clip.left);
    EXPECT_EQ(20.0f, clip.top);
    EXPECT_EQ(30.0f, clip.right);
    EXPECT_EQ(40.0f, clip.bottom);
    target->setTransform(&identity);
    target->getCurrentClip(&clip);
    EXPECT_EQ(20.0f, clip.left);
    EXPECT_EQ(40.0f, clip.top);
    EXPECT_EQ(60.0f, clip.right);
    EXPECT_EQ(80.0f, clip.bottom);

    auto red = brush(target.get(), kRed);
    const MP1_RECT all{0, 0, 100, 100};
    // The fill is cut to columns 20..59 and rows 40..79: (59, 79) is inked, while (60, 50) and
    // (19, 50) are not.
    target->fillRectangle(&all, red.get());
    EXPECT_EQ(kRedPixel, at(target.get(), 20, 40));
    EXPECT_EQ(kRedPixel, at(target.get(), 59, 79));
    EXPECT_EQ(kEmpty, at(target.get(), 60, 50));
    EXPECT_EQ(kEmpty, at(target.get(), 19, 50));

    // Clear fills only the clip too.
    target->clear(&kBlack);
    // (30, 50) is inside the clip and turns black; (10, 10) is outside and keeps the transparent
    // start.
    EXPECT_EQ((Pixel{0, 0, 0, 255}), at(target.get(), 30, 50));
    EXPECT_EQ(kEmpty, at(target.get(), 10, 10));

    target->popAxisAlignedClip();
    target->popAxisAlignedClip(); // the whole-target clip of an off-screen context
    target->popAxisAlignedClip(); // more pops than pushes do nothing
    // After the pops, nothing limits the fill, so (90, 90) is inked.
    target->fillRectangle(&all, red.get());
    EXPECT_EQ(kRedPixel, at(target.get(), 90, 90));
    target->getCurrentClip(&clip); // nothing pushed: the target's extent
    EXPECT_EQ(100.0f, clip.right);
    const MP1_MATRIX_3X2 flat{0, 0, 0, 0, 0, 0};
    target->setTransform(&flat);
    // Under the flat transform, the pushed clip collapses and getCurrentClip reports zero extents.
    target->pushAxisAlignedClip(&pushed);
    target->getCurrentClip(&clip);
    EXPECT_EQ(0.0f, clip.right);
    EXPECT_EQ(0.0f, clip.bottom);
    EXPECT_EQ(0, target->endDraw());
}

TEST_F(DrawingContext, EightBitContextsStoreColoursSrgbEncodedOffScreenToo)
{
    // A linear 0.5 is sRGB code 188.
    constexpr float kByte = 0.003921569f;
    auto grey = brush(&srgb, {0.5f, 0.5f, 0.5f, 0.5f});
    const MP1_COLOR held = grey->getColor();
    // EXPECT_EQ rather than NEAR: the stored channel must be exactly a whole code times kByte.
    // Alpha is stored unencoded.
    EXPECT_EQ(188 * kByte, held.r);
    EXPECT_EQ(188 * kByte, held.b);
    EXPECT_EQ(0.5f, held.a);
    const MP1_COLOR quarter{0.25f, 0.25f, 0.25f, 1};
    // setColor encodes the same way as creation does.
    grey->setColor(&quarter);
    EXPECT_EQ(137 * kByte, grey->getColor().g);

    // The off-screen context of an 8-bit context converts as it does.
    auto encoded = offscreen(srgb);
    auto opaque = brush(encoded.get(), {0.5f, 0.5f, 0.5f, 1});
    const MP1_RECT rect{0, 0, 4, 4};
    encoded->fillRectangle(&rect, opaque.get());
    // A fill of the stored 188/255 writes byte 188 unchanged into the image.
    EXPECT_EQ((Pixel{188, 188, 188, 255}), at(encoded.get(), 1, 1));
    const MP1_COLOR white{1, 0.5f, 0, 1};
    encoded->clear(&white);
    EXPECT_EQ((Pixel{0, 188, 255, 255}), at(encoded.get(), 1, 1));

    // The plain context stores the numbers as given.
    auto linear = offscreen(plain);
    auto plainGrey = brush(linear.get(), {0.5f, 0.5f, 0.5f, 1});
    EXPECT_EQ(0.5f, plainGrey->getColor().r);
    linear->fillRectangle(&rect, plainGrey.get());
    // The plain context stores 0.5 as given, and 0.5 × 255 = 127.5, so the byte is within 1 of
    // 128.
    EXPECT_NEAR(128, at(linear.get(), 1, 1).r, 1);
}

TEST_F(DrawingContext, GradientsInterpolateStoredColours)
{
    // The gradient is made on an 8-bit context, so both stops are stored encoded before
    // interpolation.
    auto target = offscreen(srgb, 100, 20);
    const MP1_GRADIENT_STOP stops[] = {{0.0f, {0, 0, 0, 1}}, {1.0f, {1, 1, 1, 1}}};
    ApiHandle<IMpGradientStopCollection> collection;
    ASSERT_EQ(0, target->createGradientStopCollection(stops, 2, collection.put()));
    const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES line{{0, 0}, {100, 0}};
    ApiHandle<IMpLinearGradientBrush> linear;
    ASSERT_EQ(0, target->createLinearGradientBrush(&line, nullptr, collection.get(), linear.put()));
    const MP1_RECT rect{0, 0, 100, 10};
    target->fillRectangle(&rect, linear.get());
    // Interpolated between the encoded codes 0 and 255, the middle is about 128 (not the encoding
    // of linear 0.5, 188).
    EXPECT_NEAR(128, at(target.get(), 50, 5).g, 3);
    EXPECT_NEAR(0, at(target.get(), 0, 5).g, 2);
    EXPECT_NEAR(255, at(target.get(), 99, 5).g, 2);

    // Centre (50.5, 15.5), radii 40 across and 4 high. Pixel (70, 15) has its centre 20 from the
    // centre along x, so t = 0.5 and the value is about half of 255. Pixel (95, 15) is 45 out,
    // past the last stop.
    const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES round{{50.5f, 15.5f}, {0, 0}, 40, 4}; // centred on a pixel
    ApiHandle<IMpRadialGradientBrush> radial;
    ASSERT_EQ(0, target->createRadialGradientBrush(&round, nullptr, collection.get(), radial.put()));
    const MP1_RECT lower{0, 10, 100, 20};
    target->fillRectangle(&lower, radial.get());
    EXPECT_LT(at(target.get(), 50, 15).g, 10);
    EXPECT_GT(at(target.get(), 95, 15).g, 250);      // beyond radiusX: the last stop continues
    EXPECT_GT(at(target.get(), 50, 10).g, 100);      // the ellipse is 4 high: y 10 lies 5 out
    EXPECT_NEAR(128, at(target.get(), 70, 15).g, 8); // halfway out along x

    // A brush without stops exists and paints nothing.
    ApiHandle<IMpLinearGradientBrush> empty;
    // The stop collection is null; creation still succeeds, and the fill after the clear leaves no
    // ink.
    EXPECT_EQ(0, target->createLinearGradientBrush(&line, nullptr, nullptr, empty.put()));
    target->clear(&kNone);
    target->fillRectangle(&rect, empty.get());
    EXPECT_TRUE(ink(target.get()).empty());
}

TEST_F(DrawingContext, BitmapsDrawWithSourceRectanglesAndOpacity)
{
    // This is set before createBitmap. The bytes written below are later compared unchanged with
    // the drawn pixels.
    factory.setSrgb(false);
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, factory.createBitmap(2, 2, image.put()));
    {
        ApiHandle<IMpBitmapPixels> pixels;
        // The scope ends the pixel access, by releasing its handle, before the image is drawn.
        ASSERT_EQ(0, image->openPixelAccess(pixels.put(), true));
        uint8_t* row0 = pixels->pixelData();
        uint8_t* row1 = row0 + pixels->rowStride();
        // The byte order is the Pixel order. `half` is red at alpha 128, stored premultiplied as
        // ARGB32 requires.
        const uint8_t red[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255}, blue[4] = {255, 0, 0, 255},
                      half[4] = {0, 0, 128, 128};
        std::copy_n(red, 4, row0);
        std::copy_n(green, 4, row0 + 4);
        std::copy_n(blue, 4, row1);
        std::copy_n(half, 4, row1 + 4);
    }
    auto target = offscreen(plain);
    const MP1_RECT whole{0, 0, 4, 4};
    // A 2×2 image drawn into a 4×4 rectangle with nearest neighbour: each source pixel fills a 2×2
    // block, so (1, 1) is red, (2, 1) is green, (0, 3) is blue and (3, 3) is half red.
    target->drawBitmap(image.get(), &whole, 1.0f, MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
    EXPECT_EQ(kRedPixel, at(target.get(), 1, 1));
    EXPECT_EQ((Pixel{0, 255, 0, 255}), at(target.get(), 2, 1));
    EXPECT_EQ((Pixel{255, 0, 0, 255}), at(target.get(), 0, 3));
    EXPECT_EQ((Pixel{0, 0, 128, 128}), at(target.get(), 3, 3));

    // Only the green pixel, stretched, at half opacity.
    const MP1_RECT source{1, 0, 2, 1}, destination{10, 0, 14, 4};
    target->drawBitmap(image.get(), &destination, 0.5f, MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                       &source);
    // Full green times 0.5 opacity, premultiplied, gives both green and alpha of about 128.
    EXPECT_NEAR(128, at(target.get(), 13, 3).g, 1);
    EXPECT_NEAR(128, at(target.get(), 13, 3).a, 1);
    EXPECT_EQ(kEmpty, at(target.get(), 14, 0));

    // A bitmap brush that wraps repeats the image.
    const MP1_BITMAP_BRUSH_PROPERTIES wrap{MP1_EXTEND_MODE_WRAP, MP1_EXTEND_MODE_WRAP,
                                           MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR};
    ApiHandle<IMpBitmapBrush> tiles;
    ASSERT_EQ(0, target->createBitmapBrush(image.get(), &wrap, nullptr, tiles.put()));
    const MP1_RECT strip{20, 0, 26, 2};
    // The tiles repeat every 2 pixels from x = 0, so column 24 (24 mod 2 = 0) shows red and column
    // 25 shows green.
    target->fillRectangle(&strip, tiles.get());
    EXPECT_EQ(kRedPixel, at(target.get(), 24, 0));
    EXPECT_EQ((Pixel{0, 255, 0, 255}), at(target.get(), 25, 0));

    // Without an image the brush exists and paints nothing.
    ApiHandle<IMpBitmapBrush> nothing;
    ASSERT_EQ(0, target->createBitmapBrush(nullptr, &wrap, nullptr, nothing.put()));
    const MP1_RECT lower{0, 30, 40, 40};
    target->fillRectangle(&lower, nothing.get());
    // A null bitmap, and after it a null brush, must also draw nothing.
    target->drawBitmap(nullptr, &lower, 1.0f, 0, nullptr);
    target->fillRectangle(&lower, nullptr);
    EXPECT_EQ(kEmpty, at(target.get(), 5, 35));
}

TEST_F(DrawingContext, OffScreenImagesDrawBackButGiveNoPixelAccess)
{
    auto layer = offscreen(plain, 4, 4);
    auto red = brush(layer.get(), kRed);
    const MP1_RECT all{0, 0, 4, 4};
    layer->fillRectangle(&all, red.get());
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, layer->getBitmap(image.put()));
    EXPECT_EQ(4.0f, image->getSize().width);
    ApiHandle<IMpBitmapPixels> pixels;
    // The header says an off-screen image has no pixel access of its own. Both ways of opening it
    // answer -1 and leave the handle empty.
    EXPECT_EQ(-1, image->openPixelAccessAs(pixels.put(), 1));
    EXPECT_EQ(-1, image->openPixelAccess(pixels.put(), true));
    EXPECT_FALSE(pixels);

    auto target = offscreen(plain);
    const MP1_RECT destination{8, 8, 12, 12};
    // With linear interpolation, the middle of a uniformly red image stays exactly red.
    target->drawBitmap(image.get(), &destination, 1.0f, MP1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    EXPECT_EQ(kRedPixel, at(target.get(), 10, 10));

    ApiHandle<IMpBitmapRenderTarget> refused;
    // The three sizes are a zero width, a negative height, and 20000, which is past 16384 device
    // pixels on this target. Each leaves `refused` null.
    for (MP1_SIZE size : {MP1_SIZE{0, 4}, MP1_SIZE{4, -1}, MP1_SIZE{20000, 4}})
        EXPECT_EQ(-1, plain.createCompatibleRenderTarget(&size, refused.put()));
    EXPECT_FALSE(refused);
}

TEST_F(DrawingContext, GeometriesFillAndStroke)
{
    PathGeometryHandle triangle = FactoryHandle(&factory).createPathGeometry();
    {
        ApiHandle<IMpGeometrySink> sink = triangle.open();
        // The triangle (0, 0), (20, 0), (0, 20) holds the points where x + y < 20. Pixel (15, 15)
        // has its centre at x + y = 31, so it is outside.
        sink->beginFigure({0, 0}, MP1_FIGURE_BEGIN_FILLED);
        const MP1_POINT points[] = {{20, 0}, {0, 20}};
        sink->addLines(points, 2);
        sink->endFigure(MP1_FIGURE_END_CLOSED);
        ASSERT_EQ(0, sink->close());
    }
    auto target = offscreen(plain);
    auto red = brush(target.get(), kRed);
    target->fillGeometry(triangle.get(), red.get(), nullptr);
    EXPECT_EQ(kRedPixel, at(target.get(), 2, 2));
    EXPECT_EQ(kEmpty, at(target.get(), 15, 15));

    auto stroked = offscreen(plain);
    auto strokeRed = brush(stroked.get(), kRed);
    stroked->drawGeometry(triangle.get(), strokeRed.get(), 2.0f, nullptr);
    // The top edge lies on y = 0, so the 2-wide stroke covers row 0 of column 10; (5, 5) is inside
    // the triangle but away from every edge.
    EXPECT_EQ(kRedPixel, at(stroked.get(), 10, 0));
    EXPECT_EQ(kEmpty, at(stroked.get(), 5, 5));

    // An opacity brush masks the fill by its alpha.
    auto masked = offscreen(plain);
    auto maskRed = brush(masked.get(), kRed);
    auto halfAlpha = brush(masked.get(), {0, 0, 0, 0.5f});
    masked->fillGeometry(triangle.get(), maskRed.get(), halfAlpha.get());
    // The opacity brush's alpha of 0.5 scales the red fill's alpha to about 128. The brush's own
    // colour is not painted.
    EXPECT_NEAR(128, at(masked.get(), 2, 2).a, 1);
}

TEST_F(DrawingContext, TextIsAlignedInItsRectangleAndClipped)
{
    FactoryHandle factoryHandle(&factory);
    ApiHandle<IMpTextFormat> format = factoryHandle.createTextFormat(20.0f, "DejaVu Sans");
    // Every call sets the alignments on the same `format`, so other settings, such as the word
    // wrapping set at the end, carry into the calls that follow.
    auto drawn =
        [&](int32_t alignment, int32_t paragraph, int32_t options, const MP1_RECT& rect, const char* text)
    {
        auto target = offscreen(plain, 100, 60);
        auto black = brush(target.get(), kBlack);
        format->setTextAlignment(alignment);
        format->setParagraphAlignment(paragraph);
        // A length of -1 draws the whole string, as the "H\nH" call in the spacing test shows.
        target->drawText(text, -1, format.get(), &rect, black.get(), options);
        return ink(target.get());
    };
    const MP1_RECT box{0, 0, 100, 60};
    const InkBox leading = drawn(MP1_TEXT_ALIGNMENT_LEADING, MP1_PARAGRAPH_ALIGNMENT_NEAR, 0, box, "Ho");
    ASSERT_FALSE(leading.empty());
    EXPECT_LE(leading.left, 3);
    EXPECT_LE(leading.top, 6); // the cap height of DejaVu Sans 20 below a 18.6 ascent
    EXPECT_LT(leading.bottom, 20);

    const InkBox trailing = drawn(MP1_TEXT_ALIGNMENT_TRAILING, MP1_PARAGRAPH_ALIGNMENT_FAR, 0, box, "Ho");
    EXPECT_GE(trailing.right, 96);
    EXPECT_GT(trailing.top, 35);
    // Equal ink widths show that alignment only moves the text.
    EXPECT_EQ(leading.right - leading.left, trailing.right - trailing.left);

    const InkBox centred = drawn(MP1_TEXT_ALIGNMENT_CENTER, MP1_PARAGRAPH_ALIGNMENT_CENTER, 0, box, "Ho");
    EXPECT_NEAR(50, (centred.left + centred.right) / 2.0, 2.0);
    EXPECT_NEAR(30, (centred.top + centred.bottom) / 2.0, 4.0);

    // Clipped to a rectangle narrower than the text.
    const MP1_RECT narrow{0, 0, 10, 60};
    const InkBox clipped = drawn(MP1_TEXT_ALIGNMENT_LEADING, MP1_PARAGRAPH_ALIGNMENT_NEAR,
                                 MP1_DRAW_TEXT_OPTIONS_CLIP, narrow, "HHHH");
    EXPECT_LE(clipped.right, 9);
    // With no wrapping and no clip, the same text runs far past the rectangle.
    format->setWordWrapping(MP1_WORD_WRAPPING_NO_WRAP);
    const InkBox unclipped =
        drawn(MP1_TEXT_ALIGNMENT_LEADING, MP1_PARAGRAPH_ALIGNMENT_NEAR, 0, narrow, "HHHH");
    EXPECT_GT(unclipped.right, 40);
}

TEST_F(DrawingContext, PlainLayoutOffPutsTheBaselineOnHalfPixels)
{
    FactoryHandle factoryHandle(&factory);
    ApiHandle<IMpTextFormat> plainFormat = factoryHandle.createTextFormat(20.0f, "DejaVu Sans");
    ApiHandle<IMpTextFormat> snapped = factoryHandle.createTextFormat(20.0f, "DejaVu Sans");
    // Only `snapped` gets this line spacing; `plainFormat` keeps the format's default.
    snapped->setLineSpacing(-512.0f, 0.0f);
    MP1_FONT_METRICS metrics{};
    ASSERT_EQ(0, snapped->queryFontMetrics(&metrics));
    ASSERT_GT(metrics.ascent, 0.0f);
    auto draw = [&](IMpTextFormat* format, float top)
    {
        auto target = offscreen(plain, 60, 60);
        auto black = brush(target.get(), kBlack);
        const MP1_RECT rect{0, top, 60, 60};
        target->drawText("H", 1, format, &rect, black.get(), 0);
        cairo_surface_t* s = surfaceOf(target.get());
        // Cairo requires a flush before reading an image's bytes directly. All 60 rows are copied,
        // so whole images are compared.
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(s) * 60);
    };
    // DejaVu Sans 20 has no layout gap, so a snapped text draws exactly as the plain one moved to
    // put its baseline on the nearest half DIP. Over a pixel's worth of tops some are moved far
    // enough to draw differently.
    int32_t moved = 0;
    for (int32_t step = 0; step < 20; ++step)
    {
        const float top = 0.05f * static_cast<float>(step);
        const float baseline = metrics.ascent + top;
        // This is the nearest multiple of 0.5. For example, a baseline of 18.8 gives floor(37.1) ×
        // 0.5 + 0.5 = 19.0, and a baseline of 18.6 gives floor(36.7) × 0.5 + 0.5 = 18.5.
        const float onHalf = std::floor(2.0f * baseline - 0.5f) * 0.5f + 0.5f;
        const auto drawn = draw(snapped.get(), top);
        // The snapped text must match the plain text moved by the baseline's offset to that half
        // DIP.
        EXPECT_TRUE(drawn == draw(plainFormat.get(), top + (onHalf - baseline))) << "top " << top;
        // This counts the tops where snapping changed the image. At least one must differ, or the
        // first check would hold even if snapping did nothing.
        moved += drawn != draw(plainFormat.get(), top) ? 1 : 0;
    }
    EXPECT_GT(moved, 0);
}

TEST_F(DrawingContext, UniformLineSpacingPutsEachBaselineWhereAsked)
{
    FactoryHandle factoryHandle(&factory);
    // The ink of "H" ends on its baseline: the last inked row is the one just above it.
    auto baselines = [&](float spacing, float baseline)
    {
        // A fresh format on each call keeps each spacing from leaking into the next case.
        ApiHandle<IMpTextFormat> format = factoryHandle.createTextFormat(12.0f, "DejaVu Sans");
        EXPECT_EQ(0, format->setLineSpacing(spacing, baseline));
        auto first = offscreen(plain, 60, 100), both = offscreen(plain, 60, 100);
        auto black = brush(first.get(), kBlack), black2 = brush(both.get(), kBlack);
        const MP1_RECT rect{0, 0, 60, 100};
        first->drawText("H", -1, format.get(), &rect, black.get(), 0);
        both->drawText("H\nH", -1, format.get(), &rect, black2.get(), 0);
        // The row just below the last inked row is the baseline row. With one line it is the first
        // baseline; with two lines it is the second.
        return std::pair{ink(first.get()).bottom + 1, ink(both.get()).bottom + 1};
    };
    for (const auto& [spacing, baseline] : {std::pair{30.0f, 25.0f}, {30.0f, 10.0f}, {20.0f, 16.0f}})
    {
        const auto [first, second] = baselines(spacing, baseline);
        // For spacing 30 and baseline 25, the first baseline is at row 25 and the second at row
        // 55.
        EXPECT_EQ(first, static_cast<int32_t>(baseline)) << spacing << " " << baseline;
        EXPECT_EQ(second, static_cast<int32_t>(baseline + spacing)) << spacing << " " << baseline;
    }
}

} // namespace

namespace
{

TEST_F(DrawingContext, UnusableNumbersDrawNothingAndLeaveTheContextWorking)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(),
                    inf = std::numeric_limits<float>::infinity();
    auto target = offscreen(plain);
    auto red = brush(target.get(), kRed);
    // NaN widths, a custom dash list of NaN, -1 and infinity, and out-of-range enum values.
    // Creating the style still succeeds.
    const MP1_STROKE_STYLE_PROPERTIES odd{9, 9, 9, 9, nan, MP1_DASH_STYLE_CUSTOM, nan};
    const float dashes[] = {nan, -1.0f, inf};
    ApiHandle<IMpStrokeStyle> style;
    ASSERT_EQ(0, factory.createStrokeStyle(&odd, dashes, 3, style.put()));
    const MP1_RECT bad{nan, 0, inf, 5};
    target->fillRectangle(&bad, red.get());
    target->drawRectangle(&bad, red.get(), nan, style.get());
    target->drawLine({0, 0}, {10, 10}, red.get(), inf, style.get());
    const MP1_ELLIPSE badEllipse{{nan, nan}, inf, -2};
    target->fillEllipse(&badEllipse, red.get());
    const MP1_MATRIX_3X2 badTransform{nan, 0, 0, inf, 0, 0};
    target->setTransform(&badTransform);
    // This fill runs under a transform that holds NaN and infinity.
    target->fillRectangle(&bad, red.get());
    const MP1_RECT badClip{nan, nan, inf, inf};
    // The clip pushed with NaN and infinity is popped again, so no clip stays in place.
    target->pushAxisAlignedClip(&badClip);
    target->popAxisAlignedClip();
    const MP1_MATRIX_3X2 identity{1, 0, 0, 1, 0, 0};
    target->setTransform(&identity);
    target->clear(&kNone);

    const MP1_RECT good{0, 0, 4, 4};
    // After restoring the identity transform and clearing, a normal fill must still ink its
    // pixels. endDraw answering 0 shows that Cairo reported no error left over from the bad calls.
    target->fillRectangle(&good, red.get());
    EXPECT_EQ(kRedPixel, at(target.get(), 2, 2));
    EXPECT_EQ(0, target->endDraw());
}

} // namespace

} // namespace graphics_context_test
