// Drawing onto a target with a device scale (a screen at more than 96 DPI): what is drawn in DIPs
// lands on the scaled device pixels, clips snap to whole device pixels, off-screen targets draw at
// their parent's scale, and text keeps its width in DIPs at every scale.
#include "drawing/cairo/bitmap.h"
#include "drawing/cairo/factory.h"
#include "drawing/cairo/graphics_context.h"
#include "drawing/cairo/testing/drawing_test_setup.h"
#include "sdk/drawing_holders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace VexaDrawing_API;
using drawing_testing::Pixel;
using drawing_testing::pixelAt;
using vexa::drawing::Bitmap;
using vexa::drawing::Factory;
using vexa::drawing::GraphicsContext;

namespace
{

constexpr MP1_COLOR kRed{1, 0, 0, 1};
constexpr MP1_COLOR kBlack{0, 0, 0, 1};
constexpr MP1_COLOR kNone{0, 0, 0, 0};

struct InkBox
{
    int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1; // inclusive
    bool empty() const { return right < 0; }
    int32_t width() const { return right - left + 1; }
};

InkBox inkOf(cairo_surface_t* s)
{
    InkBox box;
    for (int32_t y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int32_t x = 0; x < cairo_image_surface_get_width(s); ++x)
            if (pixelAt(s, x, y).a != 0)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                       std::max(box.bottom, y)};
    return box;
}

// A screen of 200 x 120 DIPs at the scale of the test's parameter, drawn through a context.
class ScaledDrawing : public ::testing::TestWithParam<double>
{
protected:
    static void SetUpTestSuite() { drawing_testing::useTestFonts(); }

    ScaledDrawing()
        : scale(GetParam()),
          screen(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(200 * scale)),
                                            static_cast<int>(std::ceil(120 * scale))))
    {
        cairo_surface_set_device_scale(screen, scale, scale);
        context = std::make_unique<GraphicsContext>(&factory, screen);
        context->clear(&kNone);
    }
    ~ScaledDrawing() override
    {
        context.reset();
        cairo_surface_destroy(screen);
    }

    ApiHandle<IMpSolidColorBrush> brush(IMpDeviceContext* on, const MP1_COLOR& colour)
    {
        ApiHandle<IMpSolidColorBrush> b;
        EXPECT_EQ(0, on->createSolidColorBrush(&colour, b.put()));
        return b;
    }

    const double scale;
    Factory factory;
    cairo_surface_t* screen;
    std::unique_ptr<GraphicsContext> context;
};

TEST_P(ScaledDrawing, ClipEdgesSnapToWholeDevicePixels)
{
    // Edges between device pixels would leave half-covered pixels: blends of what was drawn before.
    const MP1_RECT clip{1.1f, 2.3f, 31.7f, 20.5f};
    context->pushAxisAlignedClip(&clip);
    auto red = brush(context.get(), kRed);
    const MP1_RECT all{0, 0, 200, 120};
    context->fillRectangle(&all, red.get());
    context->popAxisAlignedClip();
    ASSERT_EQ(0, context->endDraw());

    int32_t partial = 0;
    for (int32_t y = 0; y < cairo_image_surface_get_height(screen); ++y)
        for (int32_t x = 0; x < cairo_image_surface_get_width(screen); ++x)
            if (const uint8_t a = pixelAt(screen, x, y).a; a != 0 && a != 255)
                ++partial;
    EXPECT_EQ(partial, 0);
    const InkBox box = inkOf(screen);
    EXPECT_EQ(box.left, std::lround(1.1 * scale));
    EXPECT_EQ(box.right + 1, std::lround(31.7 * scale));
    EXPECT_EQ(box.top, std::lround(2.3 * scale));
    EXPECT_EQ(box.bottom + 1, std::lround(20.5 * scale));
}

TEST_P(ScaledDrawing, OffScreenTargetsDrawAtTheirParentsScale)
{
    const MP1_SIZE size{40, 30};
    ApiHandle<IMpBitmapRenderTarget> target;
    ASSERT_EQ(0, context->createCompatibleRenderTarget(&size, target.put()));
    target->clear(&kNone);
    auto red = brush(target.get(), kRed);
    const MP1_RECT square{10, 10, 20, 20};
    target->fillRectangle(&square, red.get());
    MP1_RECT clip{};
    target->getCurrentClip(&clip);
    EXPECT_EQ(40.0f, clip.right); // in DIPs
    EXPECT_EQ(30.0f, clip.bottom);

    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, target->getBitmap(image.put()));
    cairo_surface_t* pixels = static_cast<Bitmap*>(image.get())->surface();
    EXPECT_EQ(cairo_image_surface_get_width(pixels), std::lround(40 * scale)); // device pixels
    const MP1_SIZE dips = image->getSize();
    EXPECT_EQ(40.0f, dips.width);
    EXPECT_EQ(30.0f, dips.height);
    const InkBox drawn = inkOf(pixels);
    EXPECT_EQ(drawn.left, std::lround(10 * scale));
    EXPECT_EQ(drawn.right + 1, std::lround(20 * scale));

    // Drawn back at (100, 50) DIPs, the square lands where a square drawn directly would.
    const MP1_RECT destination{100, 50, 140, 80};
    context->drawBitmap(image.get(), &destination, 1.0f, MP1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    ASSERT_EQ(0, context->endDraw());
    const InkBox back = inkOf(screen);
    EXPECT_EQ(back.left, std::lround(110 * scale));
    EXPECT_EQ(back.right + 1, std::lround(120 * scale));
    EXPECT_EQ(back.top, std::lround(60 * scale));
    EXPECT_EQ(pixelAt(screen, back.left + 1, back.top + 1).a, 255);
}

TEST_P(ScaledDrawing, TextKeepsItsMeasuredWidthInDips)
{
    // 'i' advances by a fraction of a DIP: glyphs placed on whole DIPs would drift from the
    // measured width by a good part of a DIP per glyph.
    FactoryHandle factoryHandle(&factory);
    ApiHandle<IMpTextFormat> format = factoryHandle.createTextFormat(13.0f, "DejaVu Sans");
    format->setWordWrapping(MP1_WORD_WRAPPING_NO_WRAP);
    const char* text = "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"; // 40
    MP1_SIZE measured{}, large{};
    format->measureText(text, -1, &measured);
    // Unhinted advances scale with the size: a hundred times larger, the same layout in hundredths.
    ApiHandle<IMpTextFormat> hundredfold = factoryHandle.createTextFormat(1300.0f, "DejaVu Sans");
    hundredfold->measureText(text, -1, &large);
    const double fractional = large.width / 100.0;
    EXPECT_NEAR(measured.width, fractional, 0.05);
    auto black = brush(context.get(), kBlack);
    const MP1_RECT rect{0, 0, 200, 120};
    context->drawText(text, -1, format.get(), &rect, black.get(), 0);
    ASSERT_EQ(0, context->endDraw());
    const InkBox box = inkOf(screen);
    ASSERT_FALSE(box.empty());
    // The ink spans the layout less the side bearings of the first and last 'i' (about 1.2 DIPs
    // each at this size).
    EXPECT_NEAR((box.right + 1) / scale, fractional - 1.2, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledDrawing, ::testing::Values(1.0, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& info)
                         { return "x" + std::to_string(static_cast<int>(info.param * 10)); });

} // namespace
