// What either drawing form does alike, through the drawing API alone: pixel-exact fills, colours
// stored sRGB-encoded by 8-bit contexts, the clip stack, text measuring contracts, hit tests, pixel
// access, refused images, off-screen contexts, and one small scene that both forms draw within a
// pixel tolerance of the same reference picture (fonts are rasterised differently).

#include "drawing/conformance/canvas.h"

#include "sdk/drawing_holders.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

using namespace VexaDrawing_API;
using drawing_conformance::Canvas;
using drawing_conformance::Pixel;
using namespace std::string_literals;

namespace
{

// Colours are given in linear values; 8-bit contexts store them sRGB-encoded.
constexpr MP1_COLOR kRed{1, 0, 0, 1};
constexpr MP1_COLOR kBlack{0, 0, 0, 1};

// A failed creation is recorded without stopping the test, and the handle is then empty.
ApiHandle<IMpSolidColorBrush> brush(Canvas& canvas, const MP1_COLOR& colour)
{
    ApiHandle<IMpSolidColorBrush> b;
    EXPECT_EQ(0, canvas.context().createSolidColorBrush(&colour, b.put()));
    return b;
}

ApiHandle<IMpTextFormat> textFormat(Canvas& canvas, const char* family, float size = 16.0f)
{
    ApiHandle<IMpTextFormat> format;
    EXPECT_EQ(0, canvas.factory().createTextFormat(family, nullptr, MP1_FONT_WEIGHT_NORMAL,
                                                   MP1_FONT_STYLE_NORMAL, MP1_FONT_STRETCH_NORMAL, size,
                                                   nullptr, format.put()));
    return format;
}

MP1_SIZE measure(IMpTextFormat* format, const char* text)
{
    // Starting at -1 shows a call that wrote nothing; length -1 measures up to the terminating
    // zero.
    MP1_SIZE size{-1, -1};
    format->measureText(text, -1, &size);
    return size;
}

// Writes `bytes` to a file at `path` and loads it as an image: the loader's result, with the image
// in `image`.
int32_t loadWritten(Canvas& canvas, const std::string& path, const std::string& bytes,
                    ApiHandle<IMpBitmap>& image)
{
    // Written in binary so the exact bytes reach the loader; when the file cannot be opened, the
    // answer is 1, so a caller expecting -1 fails as well.
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, f) << path;
    if (!f)
        return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return canvas.factory().loadBitmapFromFile(path.c_str(), image.put());
}

// Counts pixels with any alpha in the half-open rectangle from left, top up to right, bottom.
int32_t inkIn(const Canvas& canvas, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    int32_t ink = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            ink += canvas.pixel(x, y).a != 0 ? 1 : 0;
    return ink;
}

TEST(DrawingForms, FillsOnWholePixelsArePixelExactAndStoreSrgbCodes)
{
    // Pixel lists bytes as b, g, r, a, so red is the third byte of each stored value.
    struct Case
    {
        MP1_COLOR colour;
        Pixel stored;
    } cases[] = {
        {{1, 0, 0, 1}, {0, 0, 255, 255}},
        {{0.5f, 0.5f, 0.5f, 1}, {188, 188, 188, 255}}, // linear 0.5 is sRGB code 188
        {{0, 0.2140f, 0, 1}, {0, 128, 0, 255}},
        {{1, 1, 1, 0.5f}, {128, 128, 128, 128}}, // alpha is not encoded; stored premultiplied
    };
    for (const Case& c : cases)
    {
        Canvas canvas(12, 12);
        // On whole pixels the rectangle covers x 2 to 9 and y 3 to 8; the inside checks take two
        // corners and the middle, and the outside checks take the first pixel past each edge.
        const MP1_RECT rect{2, 3, 10, 9};
        canvas.context().fillRectangle(&rect, brush(canvas, c.colour).get());
        ASSERT_EQ(0, canvas.finish());
        for (const Pixel& p : {canvas.pixel(2, 3), canvas.pixel(9, 8), canvas.pixel(5, 5)})
        {
            // One level either way allows for each form's rounding.
            EXPECT_NEAR(c.stored.r, p.r, 1) << c.colour.r;
            EXPECT_NEAR(c.stored.g, p.g, 1) << c.colour.g;
            EXPECT_NEAR(c.stored.b, p.b, 1) << c.colour.b;
            EXPECT_NEAR(c.stored.a, p.a, 1) << c.colour.a;
        }
        for (const Pixel& p :
             {canvas.pixel(1, 3), canvas.pixel(10, 8), canvas.pixel(2, 2), canvas.pixel(9, 9)})
            EXPECT_EQ(Pixel{}, p);
    }
}

TEST(DrawingForms, BrushesGiveBackTheColourTheTargetStores)
{
    Canvas canvas(4, 4);
    const MP1_COLOR linear{0.5f, 0.5f, 0.5f, 0.5f};
    // The brush reports the stored sRGB-encoded value, not the linear one given: 0.5 becomes 188 /
    // 255, while alpha stays 0.5.
    const MP1_COLOR stored = brush(canvas, linear)->getColor();
    EXPECT_NEAR(188.0f / 255.0f, stored.r, 1e-4f);
    EXPECT_NEAR(188.0f / 255.0f, stored.b, 1e-4f);
    EXPECT_FLOAT_EQ(0.5f, stored.a);
    canvas.finish();
}

TEST(DrawingForms, ClipsKeepTheirDeviceCornersAndLimitDrawing)
{
    Canvas canvas(100, 100);
    IMpDeviceContext& context = canvas.context();
    const MP1_MATRIX_3X2 twice{2, 0, 0, 2, 0, 0};
    const MP1_MATRIX_3X2 identity{1, 0, 0, 1, 0, 0};
    // Under a scale of 2, the clip given in world units covers device pixels 20, 40 to 60, 80.
    context.setTransform(&twice);
    const MP1_RECT clip{10, 20, 30, 40};
    context.pushAxisAlignedClip(&clip);
    MP1_RECT out{};
    // The clip reads back in current world units: unchanged under the same transform, and doubled
    // once the transform is the identity.
    context.getCurrentClip(&out);
    EXPECT_FLOAT_EQ(10, out.left);
    EXPECT_FLOAT_EQ(20, out.top);
    EXPECT_FLOAT_EQ(30, out.right);
    EXPECT_FLOAT_EQ(40, out.bottom);
    context.setTransform(&identity);
    context.getCurrentClip(&out);
    EXPECT_FLOAT_EQ(20, out.left);
    EXPECT_FLOAT_EQ(40, out.top);
    EXPECT_FLOAT_EQ(60, out.right);
    EXPECT_FLOAT_EQ(80, out.bottom);

    const MP1_RECT everything{0, 0, 100, 100};
    context.fillRectangle(&everything, brush(canvas, kRed).get());
    context.popAxisAlignedClip();
    ASSERT_EQ(0, canvas.finish());
    // The fill covers the whole canvas, so only the 40 by 40 device pixels of the clip take ink,
    // and the right edge at 60 is not included.
    EXPECT_EQ(40 * 40, inkIn(canvas, 0, 0, 100, 100));
    EXPECT_EQ(255, canvas.pixel(20, 40).a);
    EXPECT_EQ(255, canvas.pixel(59, 79).a);
    EXPECT_EQ(0, canvas.pixel(60, 79).a);
}

TEST(DrawingForms, OffScreenContextsClipToTheirSizeAndDrawBack)
{
    Canvas canvas(40, 40);
    IMpDeviceContext& context = canvas.context();
    const MP1_SIZE size{16, 8};
    ApiHandle<IMpBitmapRenderTarget> offScreen;
    ASSERT_EQ(0, context.createCompatibleRenderTarget(&size, offScreen.put()));
    MP1_RECT clip{};
    offScreen->getCurrentClip(&clip);
    // A new off-screen context's clip is its own size.
    EXPECT_FLOAT_EQ(16, clip.right);
    EXPECT_FLOAT_EQ(8, clip.bottom);

    offScreen->beginDraw();
    ApiHandle<IMpSolidColorBrush> red;
    ASSERT_EQ(0, offScreen->createSolidColorBrush(&kRed, red.put()));
    const MP1_RECT left{0, 0, 8, 8};
    offScreen->fillRectangle(&left, red.get());
    EXPECT_EQ(0, offScreen->endDraw());
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, offScreen->getBitmap(image.put()));
    ApiHandle<IMpBitmapPixels> pixels;
    EXPECT_EQ(-1, image->openPixelAccessAs(pixels.put(), 1)); // no copy in memory to lock

    const MP1_RECT where{10, 10, 26, 18};
    // The destination has the off-screen size, 16 by 8, so pixels map one to one and only its left
    // 8 by 8 half is red: 64 inked pixels from 10, 10 to 17, 17.
    context.drawBitmap(image.get(), &where, 1.0f, MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
    ASSERT_EQ(0, canvas.finish());
    EXPECT_EQ(8 * 8, inkIn(canvas, 0, 0, 40, 40));
    EXPECT_EQ((Pixel{0, 0, 255, 255}), canvas.pixel(10, 10));
    EXPECT_EQ((Pixel{0, 0, 255, 255}), canvas.pixel(17, 17));
    // Pixel 18, 10 falls in the transparent right half of the off-screen image.
    EXPECT_EQ(Pixel{}, canvas.pixel(18, 10));
}

TEST(DrawingForms, UnusableNumbersDrawNothingAndLeaveTheContextWorking)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    Canvas canvas(16, 16);
    IMpDeviceContext& context = canvas.context();
    ApiHandle<IMpSolidColorBrush> red = brush(canvas, kRed);
    // Each shape has one NaN or infinite number, so none may draw or break the context.
    const MP1_RECT nanRect{nan, 0, 8, 8};
    const MP1_ROUNDED_RECT infRounded{{0, 0, inf, 8}, 2, 2};
    const MP1_ELLIPSE nanEllipse{{4, 4}, nan, 3};
    context.fillRectangle(&nanRect, red.get());
    context.drawRectangle(&nanRect, red.get(), 1.0f, nullptr);
    context.fillRoundedRectangle(&infRounded, red.get());
    context.fillEllipse(&nanEllipse, red.get());
    context.drawLine({0, nan}, {8, 8}, red.get(), 1.0f, nullptr);
    context.drawText("Halvane", -1, textFormat(canvas, "DejaVu Sans").get(), &nanRect, red.get(), 0);
    const MP1_MATRIX_3X2 broken{nan, 0, 0, 1, 0, 0};
    context.setTransform(&broken);
    const MP1_RECT whole{0, 0, 16, 16};
    context.fillRectangle(&whole, red.get()); // under a transform that collapses everything
    const MP1_MATRIX_3X2 identity{1, 0, 0, 1, 0, 0};
    // After the identity is restored, the context must still draw: only the 4 by 4 corner gives
    // ink, 16 pixels.
    context.setTransform(&identity);
    const MP1_RECT corner{12, 12, 16, 16};
    context.fillRectangle(&corner, red.get());
    ASSERT_EQ(0, canvas.finish());
    EXPECT_EQ(16, inkIn(canvas, 0, 0, 16, 16));
    EXPECT_EQ(255, canvas.pixel(15, 15).a);
}

TEST(DrawingForms, FamiliesAreListedAndFoundInAnyCase)
{
    Canvas canvas(1, 1);
    IMpFactory2& factory = canvas.factory();
    std::vector<std::string> names;
    vexa_sdk::MpString name;
    // Names are asked by index until the factory answers non-zero; a negative index and one past
    // the last must both answer -1.
    for (int32_t i = 0; factory.fontFamilyNameAt(i, &name) == 0; ++i)
        names.push_back(name.str());
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "DejaVu Sans"));
    EXPECT_EQ(-1, factory.fontFamilyNameAt(-1, &name));
    EXPECT_EQ(-1, factory.fontFamilyNameAt(static_cast<int32_t>(names.size()), &name));

    // The same family however it is spelled, and a stand-in for names nobody has.
    const float width = measure(textFormat(canvas, "DejaVu Sans").get(), "Halvane").width;
    // Equal widths show the upper-case name found the same face.
    EXPECT_FLOAT_EQ(width, measure(textFormat(canvas, "DEJAVU SANS").get(), "Halvane").width);
    // Generic names and a family nobody has must still give a real font, so "Halvane" measures
    // wider than 20 DIPs.
    for (const char* family : {"sans-serif", "serif", "No Such Family 1234"})
        EXPECT_GT(measure(textFormat(canvas, family).get(), "Halvane").width, 20.0f) << family;
    canvas.finish();
}

TEST(DrawingForms, TextMeasuresItsTrailingSpacesLinesAndLayoutGap)
{
    Canvas canvas(1, 1);
    ApiHandle<IMpTextFormat> format = textFormat(canvas, "DejaVu Sans", 20.0f);
    MP1_FONT_METRICS metrics{};
    EXPECT_EQ(0, format->queryFontMetrics(&metrics));
    EXPECT_NEAR(20.0f * 0.928f, metrics.ascent, 0.5f); // DejaVu Sans: ascent 1901, descent 483 of 2048
    EXPECT_NEAR(20.0f * 0.236f, metrics.descent, 0.5f);
    EXPECT_GT(metrics.capHeight, metrics.xHeight);

    const MP1_SIZE a = measure(format.get(), "A");
    const MP1_SIZE spaced = measure(format.get(), "A  ");
    const MP1_SIZE twoLines = measure(format.get(), "A\nA");
    EXPECT_GT(a.width, 5.0f);
    // Trailing spaces count in the width.
    EXPECT_GT(spaced.width, a.width + 5.0f);
    // Each line adds one line height, within a DIP.
    EXPECT_NEAR(2 * a.height, twoLines.height, 1.0f);
    EXPECT_GE(a.height, metrics.ascent + metrics.descent - 0.01f);
    MP1_SIZE empty{-1, -1};
    // Empty text with length 0 measures zero wide.
    format->measureText("", 0, &empty);
    EXPECT_FLOAT_EQ(0.0f, empty.width);

    // Off plain layout, heights leave out the gap a layout puts above the font's own lines.
    const float gap = a.height - (metrics.ascent + metrics.descent);
    EXPECT_EQ(0, format->setLineSpacing(-512, 0));
    // After -512 the height of "A" is ascent plus descent alone.
    EXPECT_NEAR(a.height - gap, measure(format.get(), "A").height, 0.01f);
    canvas.finish();
}

TEST(DrawingForms, GeometriesHitTestUnderTheWorldTransform)
{
    Canvas canvas(1, 1);
    PathGeometryHandle geometry = FactoryHandle(&canvas.factory()).createPathGeometry();
    ApiHandle<IMpGeometrySink> sink = geometry.open();
    // A filled right triangle with corners 0, 0 and 20, 0 and 0, 20; its long edge is the line x +
    // y = 20.
    sink->beginFigure({0, 0}, MP1_FIGURE_BEGIN_FILLED);
    const MP1_POINT points[] = {{20, 0}, {0, 20}};
    sink->addLines(points, 2);
    sink->endFigure(MP1_FIGURE_END_CLOSED);
    ASSERT_EQ(0, sink->close());

    const MP1_MATRIX_3X2 moved{1, 0, 0, 1, 100, 0};
    struct Case
    {
        MP1_POINT point;
        const MP1_MATRIX_3X2* transform;
        bool fills;
    } cases[] = {{{5, 5}, nullptr, true},
                 {{15, 15}, nullptr, false},
                 {{105, 5}, &moved, true},
                 {{5, 5}, &moved, false}};
    for (const Case& c : cases)
    {
        // Starting from the opposite of the expected answer means a call that writes nothing
        // fails.
        bool hit = !c.fills;
        EXPECT_EQ(0, geometry->fillContainsPoint(c.point, c.transform, &hit));
        EXPECT_EQ(c.fills, hit) << c.point.x << "," << c.point.y;
    }
    bool onEdge = false;
    // 10, 10 lies on the long edge, inside a stroke 2 wide.
    EXPECT_EQ(0, geometry->strokeContainsPoint({10, 10}, 2.0f, nullptr, nullptr, &onEdge));
    EXPECT_TRUE(onEdge);
    MP1_RECT bounds{};
    EXPECT_EQ(0, geometry->getWidenedBounds(2.0f, nullptr, nullptr, &bounds));
    // The widened bounds reach about half the stroke width past the figure's 0 to 20.
    EXPECT_NEAR(-1.0f, bounds.left, 1.0f);
    EXPECT_NEAR(21.0f, bounds.right, 1.5f);
    canvas.finish();
}

TEST(DrawingForms, PixelAccessRoundTripsStraightAlpha)
{
    Canvas canvas(1, 1);
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, canvas.factory().createBitmap(3, 2, image.put()));
    MP1_SIZE_U size{};
    EXPECT_EQ(0, image->getPixelSize(&size));
    EXPECT_EQ(3u, size.width);
    EXPECT_EQ(2u, size.height);
    {
        ApiHandle<IMpBitmapPixels> pixels;
        ASSERT_EQ(0, image->openPixelAccess(pixels.put(), false));
        uint8_t* p = pixels->pixelData();
        // A new image starts transparent.
        EXPECT_EQ(0, p[3]); // made transparent
        const uint8_t straight[4] = {200, 100, 50, 128};
        std::copy(straight, straight + 4, p);
        // The second row is found through the row stride, since rows may be longer than 3 pixels
        // of 4 bytes.
        std::copy(straight, straight + 4, p + pixels->rowStride()); // the second row
    }
    ApiHandle<IMpBitmapPixels> premultiplied;
    ASSERT_EQ(0, image->openPixelAccessAs(premultiplied.put(), 1));
    // The second row's bytes come back premultiplied by 128 / 255: 100 * 128 / 255 is about 50,
    // and 50 * 128 / 255 about 25.
    const uint8_t* p = premultiplied->pixelData() + premultiplied->rowStride();
    EXPECT_EQ(100, p[0]); // 200 * 128 / 255, rounded
    EXPECT_EQ(50, p[1]);
    EXPECT_EQ(25, p[2]);
    EXPECT_EQ(128, p[3]);
    canvas.finish();
}

TEST(DrawingForms, PixelWritesShowWhereTheImageIsDrawnNext)
{
    Canvas canvas(8, 2);
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, canvas.factory().createBitmap(2, 2, image.put()));
    const auto paint = [&](uint8_t b, uint8_t g, uint8_t r)
    {
        // The access ends when this handle goes at the end of each call, before the image is
        // drawn; a failed ASSERT only leaves the lambda.
        ApiHandle<IMpBitmapPixels> pixels;
        ASSERT_EQ(0, image->openPixelAccess(pixels.put(), true));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
            {
                uint8_t* p = pixels->pixelData() + y * pixels->rowStride() + x * 4;
                p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
            }
    };
    const MP1_RECT first{0, 0, 2, 2};
    const MP1_RECT second{4, 0, 6, 2};
    paint(0, 0, 255);
    canvas.context().drawBitmap(image.get(), &first, 1.0f, MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                                nullptr);
    paint(255, 0, 0); // after the image was drawn once: its copy for the context must follow
    canvas.context().drawBitmap(image.get(), &second, 1.0f, MP1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                                nullptr);
    ASSERT_EQ(0, canvas.finish());
    // The second draw at x 4 to 5 must show the second paint, blue in b, g, r, a order.
    EXPECT_EQ((Pixel{255, 0, 0, 255}), canvas.pixel(5, 1));
    // Pixel 3, 1 lies between the two draws and stays untouched.
    EXPECT_EQ(Pixel{}, canvas.pixel(3, 1));
}

TEST(DrawingForms, UnreadableImagesAreRefusedWithNoImage)
{
    Canvas canvas(1, 1);
    const std::string folder = ::testing::TempDir();
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.png", ""},
        {"text.png", "not an image at all"},
        // String literals keep their zero bytes and are sized by the compiler, not by a count.
        {"cut.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10"s},
        {"cut.bmp", "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xff\xff\xff\x7f\x01\0\0\0"s},
    };
    for (const Case& c : cases)
    {
        ApiHandle<IMpBitmap> image;
        // Each unreadable file must answer -1 and leave the handle empty.
        EXPECT_EQ(-1, loadWritten(canvas, folder + c.name, c.bytes, image)) << c.name;
        EXPECT_EQ(nullptr, image.get()) << c.name;
    }
    ApiHandle<IMpBitmap> missing;
    EXPECT_EQ(-1, canvas.factory().loadBitmapFromFile((folder + "no such file.png").c_str(), missing.put()));
    // A missing file and a null path are refused the same way.
    EXPECT_EQ(-1, canvas.factory().loadBitmapFromFile(nullptr, missing.put()));
    canvas.finish();
}

namespace
{
std::string fileBytes(const std::string& path)
{
    std::string bytes;
    // A file that cannot be opened gives an empty string, which then makes the marker assertions
    // fail.
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// Where the first marker `code` of a JPEG file stands, or npos.
size_t jpegMarker(const std::string& bytes, unsigned char code)
{
    // Stopping one byte short keeps the second byte of each pair in range; input under two bytes
    // gives npos, and the first match wins.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && static_cast<unsigned char>(bytes[i + 1]) == code)
            return i;
    return std::string::npos;
}
} // namespace

// A JPEG whose image data is damaged is refused alike on either form, before it costs the decoding
// of the size its header declares: data that ends before the rows its header declares, data that
// holds what no encoder writes, a file cut short inside its data. The undamaged file loads.
TEST(DrawingForms, DamagedJpegFilesAreRefusedWhateverSizeTheyDeclare)
{
    Canvas canvas(1, 1);
    const std::string good = fileBytes(TS_PICTURE_DIR "/green.jpg"); // 64 x 64, one colour
    const size_t frame = jpegMarker(good, 0xC0);
    const size_t scan = jpegMarker(good, 0xDA);
    ASSERT_NE(std::string::npos, frame);
    ASSERT_NE(std::string::npos, scan);
    // The image data: after the scan header, up to the end-of-image marker.
    const size_t data =
        scan + 2 +
        (static_cast<unsigned char>(good[scan + 2]) << 8 | static_cast<unsigned char>(good[scan + 3]));
    // The last two bytes are the end-of-image marker.
    const size_t end = good.size() - 2;
    // There must be enough data left to damage in halves.
    ASSERT_LT(data + 8, end);
    const auto declaredLarge = [&](std::string bytes)
    {
        // Offset 5 skips the marker, the segment length and the precision byte to reach the height
        // and width.
        bytes.replace(frame + 5, 4, "\x10\x00\x10\x00"s); // height and width 4,096
        return bytes;
    };
    const auto corrupt = [&](std::string bytes)
    {
        // Fills the second half of the data with 0xFF bytes, stopping before the end-of-image
        // marker.
        for (size_t i = data + (end - data) / 2; i < bytes.size() - 2; ++i)
            bytes[i] = '\xFF';
        return bytes;
    };
    const auto cut = [&](std::string bytes)
    {
        // Keeps the first half of the data and drops the rest, end-of-image marker included.
        bytes.resize(data + (bytes.size() - 2 - data) / 2);
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"intact.jpg", good, 0},
        {"declared_large.jpg", declaredLarge(good), -1},
        {"corrupt_large.jpg", corrupt(declaredLarge(good)), -1},
        {"cut.jpg", cut(good), -1},
        {"cut_large.jpg", cut(declaredLarge(good)), -1},
    };
    const std::string folder = ::testing::TempDir();
    for (const Case& c : cases)
    {
        ApiHandle<IMpBitmap> image;
        EXPECT_EQ(c.result, loadWritten(canvas, folder + c.name, c.bytes, image)) << c.name;
        // An image must be there exactly when the load succeeds.
        EXPECT_EQ(c.result == 0, image.get() != nullptr) << c.name;
    }
    canvas.finish();
}

// The scene: shapes over an opaque background in the upper band, a line of text in the lower one.
constexpr int32_t kSceneWidth = 96;
constexpr int32_t kSceneHeight = 64;
// The comparison treats rows from 2 above this one as the text band.
constexpr int32_t kTextTop = 40;

// Drawn in order over an opaque background: a filled box, a rounded outline, a circle, a diagonal
// line, a gradient band under the box and a line of text.
void drawScene(Canvas& canvas)
{
    IMpDeviceContext& context = canvas.context();
    const MP1_COLOR background{0.9f, 0.9f, 0.85f, 1};
    context.clear(&background);
    const MP1_RECT box{4, 4, 28, 20};
    context.fillRectangle(&box, brush(canvas, {0.1f, 0.3f, 0.8f, 1}).get());
    const MP1_ROUNDED_RECT rounded{{32, 4, 60, 24}, 6, 6};
    context.drawRoundedRectangle(&rounded, brush(canvas, kBlack).get(), 2.0f, nullptr);
    const MP1_ELLIPSE circle{{76, 14}, 10, 10};
    context.fillEllipse(&circle, brush(canvas, {0.8f, 0.1f, 0.1f, 1}).get());
    context.drawLine({4, 30}, {90, 34}, brush(canvas, {0, 0.5f, 0, 1}).get(), 3.0f, nullptr);

    const MP1_GRADIENT_STOP stops[] = {{0, {0, 0, 0, 1}}, {1, {1, 1, 1, 1}}};
    ApiHandle<IMpGradientStopCollection> collection;
    ASSERT_EQ(0, context.createGradientStopCollection(stops, 2, collection.put()));
    // Black at x 4 to white at x 28, the same span as the box above it.
    const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES line{{4, 0}, {28, 0}};
    ApiHandle<IMpLinearGradientBrush> gradient;
    ASSERT_EQ(0, context.createLinearGradientBrush(&line, nullptr, collection.get(), gradient.put()));
    // Moving down by 18 puts the band at y 22 to 28, just under the box, which ends at 20.
    const MP1_MATRIX_3X2 moved{1, 0, 0, 1, 0, 18};
    context.setTransform(&moved);
    const MP1_RECT band{4, 4, 28, 10};
    context.fillRectangle(&band, gradient.get());
    const MP1_MATRIX_3X2 identity{1, 0, 0, 1, 0, 0};
    context.setTransform(&identity);

    ApiHandle<IMpTextFormat> format = textFormat(canvas, "DejaVu Sans", 12.0f);
    const MP1_RECT text{4, kTextTop, 96, 62};
    context.drawText("Halvane 64X", -1, format.get(), &text, brush(canvas, kBlack).get(), 0);
}

TEST(DrawingForms, TheSceneMatchesTheReferencePicture)
{
    Canvas canvas(kSceneWidth, kSceneHeight);
    drawScene(canvas);
    ASSERT_EQ(0, canvas.finish());
    const std::string reference = TS_PICTURE_DIR "/scene.png";
    // With the variable set, the reference is rewritten from this drawing and then compared
    // against itself.
    if (std::getenv("TS_UPDATE_GOLDEN") != nullptr)
    {
        ASSERT_TRUE(canvas.save(reference));
    }

    ApiHandle<IMpBitmap> expected;
    ASSERT_EQ(0, canvas.factory().loadBitmapFromFile(reference.c_str(), expected.put())) << reference;
    MP1_SIZE_U size{};
    expected->getPixelSize(&size);
    ASSERT_EQ(static_cast<uint32_t>(kSceneWidth), size.width);
    ASSERT_EQ(static_cast<uint32_t>(kSceneHeight), size.height);
    ApiHandle<IMpBitmapPixels> pixels;
    // The reference is opaque, so its premultiplied bytes equal the straight ones.
    ASSERT_EQ(0, expected->openPixelAccessAs(pixels.put(), 1));

    // Shapes: the forms antialias edges differently, so a pixel matches when one of the reference's
    // pixels around it is within 48 levels; anything misplaced, missing or of another colour is not.
    // Text: only as much ink in its band, since the forms' rasterisers and hinting differ.
    const auto expectedAt = [&](int32_t x, int32_t y)
    {
        // Clamping repeats the edge pixels for neighbours that fall outside the image.
        return pixels->pixelData() + std::clamp(y, 0, kSceneHeight - 1) * pixels->rowStride() +
               std::clamp(x, 0, kSceneWidth - 1) * 4;
    };
    int32_t offShapes = 0;
    int32_t shapePixels = 0;
    int32_t expectedInk = 0;
    int32_t drawnInk = 0;
    for (int32_t y = 0; y < kSceneHeight; ++y)
    {
        for (int32_t x = 0; x < kSceneWidth; ++x)
        {
            const Pixel d = canvas.pixel(x, y);
            // The background clear makes every pixel opaque.
            ASSERT_EQ(255, d.a);
            if (y >= kTextTop - 2)
            {
                // Ink is 255 minus green, so dark text adds much and the light background adds
                // little.
                expectedInk += 255 - expectedAt(x, y)[1];
                drawnInk += 255 - d.g;
                continue;
            }
            int nearest = 255;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                {
                    const uint8_t* e = expectedAt(x + dx, y + dy);
                    // The score is the smallest, over the 3 by 3 neighbours, of the largest
                    // channel difference; a pixel that matches any neighbour exactly scores 0.
                    nearest = std::min(nearest, std::max({std::abs(e[0] - d.b), std::abs(e[1] - d.g),
                                                          std::abs(e[2] - d.r)}));
                }
            ++shapePixels;
            offShapes += nearest > 48 ? 1 : 0;
        }
    }
    // The shape band has 38 rows of 96 pixels, 3648 in all, so at most 18 may be off.
    EXPECT_LE(offShapes, shapePixels / 200) << "pixels off by more than 48 levels";
    EXPECT_GT(expectedInk, 0);
    // The text band's ink must be within 30 percent of the reference's.
    EXPECT_NEAR(1.0, static_cast<double>(drawnInk) / expectedInk, 0.3) << "ink of the text band";
}

} // namespace
