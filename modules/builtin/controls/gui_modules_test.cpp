// The built-in modules with a GUI part: patch points (audio pass-through and the socket drawn and
// hit) and the CPU meter (its 20 ms repaint and its face, against a golden image). GUI parts are
// made through the registry, hosted by a recording view host and drawn off-screen with the real
// drawing layer and pinned fonts.

#include "modules/builtin/common/testing/module_test_bench.h"
#include "modules/builtin/controls/cpu_meter_gui.h"
#include "modules/builtin/controls/patch_point_gui.h"

#include "drawing/cairo/bitmap.h"
#include "drawing/cairo/factory.h"
#include "drawing/cairo/graphics_context.h"
#include "drawing/cairo/testing/drawing_test_setup.h"
#include "platform/testing/manual_timer_backend.h"
#include "registry/module_factory.h"
#include "sdk/testing/fake_view_host.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace VexaDrawing_API;
using drawing_testing::Pixel;

namespace
{

TEST(PatchPoint, PassesItsInputThroughSampleForSample)
{
    for (const char16_t* id : {u"TS Patch Point in", u"TS Patch Point out"})
    {
        ModuleTestBench bench;
        ug_base* module = bench.AddModule(registeredType(id));
        const BenchCapture& out = bench.Probe(module, u"Output");
        bench.SetStream(bench.Input(module, u"Input"), 0,
                        [](int64_t t) { return 0.001f * static_cast<float>(t % 97); });
        bench.Run(300);
        for (int64_t t : {0, 1, 96, 97, 250, 299})
        {
            EXPECT_FLOAT_EQ(out.samples[static_cast<std::size_t>(t)], 0.001f * static_cast<float>(t % 97));
        }
    }
}

// A GUI part of a registered type, attached to a recording view host.
template <class Part> struct HostedPart
{
    explicit HostedPart(const char16_t* id)
    {
        vexa::IMpUnknown* made = moduleFactory().CreateSdkObject(vexa::MP_SUBTYPE_GUI, id);
        // The object is viewed as IMpUserInterface2B before the dynamic_cast, which yields null
        // when it is not a Part.
        part = dynamic_cast<Part*>(static_cast<vexa::IMpUserInterface2B*>(made));
        EXPECT_NE(part, nullptr);
        // Attaching the recording host lets tests count the repaints the part asks for.
        part->attachHost(host.asUnknown());
    }
    ~HostedPart()
    {
        // The part is released only if it was made. The host member outlives this release, because
        // members are destroyed after the destructor body.
        if (part)
        {
            part->release();
        }
    }
    FakeViewHost host;
    Part* part = nullptr;
};

class GuiPartDrawing : public ::testing::Test
{
protected:
    // Pinned fonts keep the rendered text stable for the golden image.
    static void SetUpTestSuite() { drawing_testing::useTestFonts(); }

    GuiPartDrawing()
        : screen(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8)), context(&factory, screen)
    {
    }
    ~GuiPartDrawing() override { cairo_surface_destroy(screen); }

    // Draws `part` into a transparent off-screen image of the given size.
    cairo_surface_t* draw(vexa_gui_api::IMpGraphics& part, float width, float height)
    {
        const MP1_SIZE size{width, height};
        // Resetting the handle before put releases any target left from an earlier draw.
        target = ApiHandle<IMpBitmapRenderTarget>();
        EXPECT_EQ(0, context.createCompatibleRenderTarget(&size, target.put()));
        const MP1_COLOR none{0, 0, 0, 0};
        target->beginDraw();
        // Clearing to transparent makes untouched pixels read alpha 0.
        target->clear(&none);
        const MP1_RECT rect{0, 0, width, height};
        // Placing the part sets the rectangle that renderTo reads through getRect.
        part.placeInRect(&rect);
        EXPECT_EQ(part.renderTo(target.get()), vexa::MP_OK);
        target->endDraw();
        ApiHandle<IMpBitmap> image;
        EXPECT_EQ(0, target->getBitmap(image.put()));
        return static_cast<vexa::drawing::Bitmap*>(image.get())->surface();
    }

    vexa::drawing::Factory factory;
    cairo_surface_t* screen;
    vexa::drawing::GraphicsContext_Win7 context;
    ApiHandle<IMpBitmapRenderTarget> target;
};

TEST_F(GuiPartDrawing, PatchPointIsASocketThatAPressWithinItsRimHits)
{
    HostedPart<PatchPointsGui> point(u"TS Patch Point in");
    ASSERT_NE(point.part, nullptr);
    MP1_SIZE desired{};
    point.part->computeDesiredSize({100, 100}, &desired);
    EXPECT_EQ(desired.width, 20.0f);
    EXPECT_EQ(desired.height, 20.0f);
    // Measured from the centre (10, 10): (10, 19) is 9 away and hits, and (10, 19.5) is 9.5 away
    // and misses. The corner (1, 1) is about 12.7 away and also misses.
    EXPECT_EQ(point.part->testHit({10.0f, 19.0f}), vexa::MP_OK) << "distance 9";
    EXPECT_EQ(point.part->testHit({10.0f, 19.5f}), vexa::MP_FAIL);
    EXPECT_EQ(point.part->testHit({1.0f, 1.0f}), vexa::MP_FAIL);

    cairo_surface_t* image = draw(*point.part, 20, 20);
    EXPECT_EQ(drawing_testing::pixelAt(image, 10, 10), (Pixel{0, 0, 0, 255})) << "black centre";
    const Pixel ring = drawing_testing::pixelAt(image, 10, 3);
    EXPECT_EQ(ring.a, 255);
    EXPECT_GT(ring.r, 200) << "white disc between the centre and the rim";
    EXPECT_EQ(drawing_testing::pixelAt(image, 0, 0).a, 0) << "nothing outside the rim";
}

TEST(PatchPointHexagon, HandleTurnsTheHexagon)
{
    // Handle 1000 turns each corner by 0.1 radian, measured with atan2(x, y) around (10, 10),
    // while keeping it 9 away. Corner 0 of the unturned hexagon sits straight below the centre at
    // (10, 19).
    const auto unturned = patchPointHexagon(0);
    const auto turned = patchPointHexagon(1000);
    for (std::size_t i = 0; i < 6; ++i)
    {
        const double a0 = std::atan2(unturned[i].x - 10.0, unturned[i].y - 10.0);
        const double a1 = std::atan2(turned[i].x - 10.0, turned[i].y - 10.0);
        EXPECT_NEAR(std::remainder(a1 - a0, 2 * M_PI), 0.1, 1e-5) << "corner " << i;
        EXPECT_NEAR(std::hypot(turned[i].x - 10.0, turned[i].y - 10.0), 9.0, 1e-5);
    }
    EXPECT_NEAR(unturned[0].x, 10.0f, 1e-6);
    EXPECT_NEAR(unturned[0].y, 19.0f, 1e-6);
}

TEST_F(GuiPartDrawing, CpuMeterRepaintsEveryTwentyMillisecondsAndMatchesItsGoldenImage)
{
    // With a manual backend, time advances only through Advance, so the tick count is exact.
    auto timers = std::make_shared<ManualTimerBackend>();
    TimerManager::Instance().OfferBackend(timers);
    {
        HostedPart<CpuMeterGui> meter(u"TS CPU Meter");
        ASSERT_NE(meter.part, nullptr);
        timers->Advance(100);
        // 100 ms at one tick per 20 ms gives 5 repaints.
        EXPECT_EQ(meter.host.repaints, 5);

        cairo_surface_t* image = draw(*meter.part, 60, 40);
        const std::filesystem::path golden = TS_GOLDEN_DIR "/cpu_meter.png";
        // Setting TS_UPDATE_GOLDEN rewrites the golden image from this drawing before the
        // comparison.
        if (std::getenv("TS_UPDATE_GOLDEN"))
        {
            cairo_surface_write_to_png(image, golden.c_str());
        }
        cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << "no golden image " << golden;
        ASSERT_EQ(cairo_image_surface_get_width(expected), 60);
        ASSERT_EQ(cairo_image_surface_get_height(expected), 40);
        int32_t differing = 0;
        int32_t inked = 0;
        for (int32_t y = 0; y < 40; ++y)
        {
            for (int32_t x = 0; x < 60; ++x)
            {
                const Pixel a = drawing_testing::pixelAt(image, x, y);
                const Pixel b = drawing_testing::pixelAt(expected, x, y);
                // Only alpha is compared, with a tolerance of 8 per pixel.
                differing += std::abs(a.a - b.a) > 8 ? 1 : 0;
                inked += a.a != 0 ? 1 : 0;
            }
        }
        cairo_surface_destroy(expected);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 10) << "the text \"0.0\" is drawn";
        // A level of 0 leaves the bar empty, so the bottom-right corner stays transparent.
        EXPECT_EQ(drawing_testing::pixelAt(image, 55, 35).a, 0) << "an empty bar";
    }
    timers->Advance(100); // the destroyed meter left its timer: no tick reaches it
    TimerManager::Instance().WithdrawBackend(timers.get());
}

} // namespace
