// The frame on a real X display whose "Xft.dpi" says 96, 144 or 192: the panel is drawn at the
// screen's scale, a click reaches the control drawn under it, a partial repaint leaves no stale
// pixel, and text keeps its width in DIPs. Pixels are read back from the X server.
// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "hosting/drawing_frame.h"
#include "hosting/native_window.h"
#include "hosting/x11/screen_dpi.h"
#include "hosting/x11/x11_child_window.h"
#include "hosting/x11/x11_window_backend.h"

#include "hosting/testing/counting_completion.h"
#include "hosting/testing/fake_root_view.h"
#include "hosting/testing/manual_frame_timers.h"
#include "hosting/testing/scoped_env.h"
#include "hosting/testing/xvfb_display.h"

#include "drawing/cairo/graphics_context.h"
#include "drawing/cairo/testing/drawing_test_setup.h"
#include "sdk/drawing_holders.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// This file's names stay its own when the tests are compiled together in one unit.
namespace x11_frame_scale_test
{

using namespace VexaGuiHosting;
using namespace hosting_testing;
using namespace VexaDrawing_API;

namespace
{
constexpr int kParentX = 40;
constexpr int kParentY = 30;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A window's pixels as 0xRRGGBB, row by row.
struct Image
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Image windowImage(Display* display, Window window, int width, int height)
{
    Image image{width, height, {}};
    XImage* x = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          AllPlanes, ZPixmap);
    if (x == nullptr)
        return image;
    for (int y = 0; y < height; ++y)
        for (int col = 0; col < width; ++col)
            image.pixels.push_back(static_cast<uint32_t>(XGetPixel(x, col, y) & 0xFFFFFF));
    XDestroyImage(x);
    return image;
}

Image bufferImage(cairo_surface_t* buffer)
{
    cairo_surface_flush(buffer);
    Image image{cairo_image_surface_get_width(buffer), cairo_image_surface_get_height(buffer), {}};
    const unsigned char* data = cairo_image_surface_get_data(buffer);
    const int stride = cairo_image_surface_get_stride(buffer);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF);
    return image;
}

// The box of the pixels that are not `background`; right and bottom exclusive.
PixelRect boxOf(const Image& image, uint32_t background)
{
    PixelRect box{image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) != background)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box;
}

// The box of the pixels at least half dark (black text on white): the text's edges whatever the
// antialiasing around them.
PixelRect inkOf(const Image& image)
{
    PixelRect box{image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((image.at(x, y) & 0xFF) < 0x80)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box;
}

void fill(IMpDeviceContext* context, const MP1_RECT& rect, const MP1_COLOR& colour)
{
    ApiHandle<IMpSolidColorBrush> brush;
    context->createSolidColorBrush(&colour, brush.put());
    context->fillRectangle(&rect, brush.get());
}

struct X11ScaledFrame : ::testing::TestWithParam<int>
{
    static void SetUpTestSuite() { drawing_testing::useTestFonts(); }

    void SetUp() override
    {
        useManualFrameTimers();
        ASSERT_TRUE(input) << "no X display for the test";
        // What "xrdb -merge" leaves on the screen; the backend's connection reads it when it opens.
        const std::string resources = "Xft.dpi:\t" + std::to_string(GetParam()) + "\n";
        XChangeProperty(input.get(), DefaultRootWindow(input.get()), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(input.get(), False);
        parent = input.makeParentWindow(kParentX, kParentY, kWidth, kHeight);
        backend = X11WindowBackend::open(testDisplayName().c_str());
        ASSERT_TRUE(backend);
        frame = std::make_unique<DrawingFrame>(*backend);
        ASSERT_TRUE(frame->CreateContainerView(view.unknown()));
        ASSERT_TRUE(frame->CreateWindowAndDevice(parent));
        child = static_cast<Window>(frame->getWindowHandle());
        // The backend maps the child on a connection of its own and only flushes; until the server
        // has carried that out, reading the child's pixels on `input` fails with BadMatch.
        XSync(backend->display(), False);
    }
    void TearDown() override
    {
        frame.reset();
        backend.reset();
        if (parent != 0)
            XDestroyWindow(input.get(), parent);
        XDeleteProperty(input.get(), DefaultRootWindow(input.get()), XA_RESOURCE_MANAGER);
        XSync(input.get(), False);
    }
    bool tickUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && !done(); ++i)
        {
            frame->OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    Image screen() { return windowImage(input.get(), child, kWidth, kHeight); }
    int px(double dips) const { return static_cast<int>(std::lround(dips * scale)); }

    // The top-most viewable override-redirect window on the root other than the editor's: the
    // box open now.
    std::optional<XWindowAttributes> openBox() { return input.topPopup(parent); }
    // Saves the box open now, as the screen shows it, as `name`_<DPI>.png in the working folder.
    void saveBox(const std::string& name)
    {
        const std::optional<XWindowAttributes> box = openBox();
        ASSERT_TRUE(box) << "no box open for " << name;
        Display* d = input.get();
        const int screenWidth = DisplayWidth(d, DefaultScreen(d));
        const int screenHeight = DisplayHeight(d, DefaultScreen(d));
        ASSERT_TRUE(box->x >= 0 && box->y >= 0 && box->x + box->width <= screenWidth &&
                    box->y + box->height <= screenHeight)
            << name << " runs off the screen: " << box->width << " x " << box->height << " at " << box->x
            << ", " << box->y;
        XImage* shown = XGetImage(d, DefaultRootWindow(d), box->x, box->y, static_cast<unsigned>(box->width),
                                  static_cast<unsigned>(box->height), AllPlanes, ZPixmap);
        if (shown == nullptr)
            return;
        cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, box->width, box->height);
        cairo_surface_flush(png);
        unsigned char* data = cairo_image_surface_get_data(png);
        const int stride = cairo_image_surface_get_stride(png);
        for (int y = 0; y < box->height; ++y)
            for (int x = 0; x < box->width; ++x)
                *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) =
                    static_cast<uint32_t>(XGetPixel(shown, x, y) & 0xFFFFFF);
        XDestroyImage(shown);
        cairo_surface_mark_dirty(png);
        cairo_surface_write_to_png(png, (name + "_" + std::to_string(GetParam()) + ".png").c_str());
        cairo_surface_destroy(png);
    }
    void press(unsigned long keysym)
    {
        input.key(keysym, true);
        input.key(keysym, false);
    }

    static constexpr int kWidth = 300, kHeight = 200;
    const double scale = GetParam() / 96.0;
    CountingCompletion done; // outlives the frame, which cancels a box still open as it goes
    TestDisplay input;
    Window parent = 0, child = 0;
    std::unique_ptr<X11WindowBackend> backend;
    FakeRootView view;
    std::unique_ptr<DrawingFrame> frame;
};

TEST_P(X11ScaledFrame, TheFrameTakesItsScaleFromTheScreensDpi)
{
    EXPECT_EQ(screenDpi(backend->display()), GetParam());
    EXPECT_FLOAT_EQ(frame->scaleX(), static_cast<float>(scale));
    EXPECT_FLOAT_EQ(frame->scaleY(), static_cast<float>(scale));
}

TEST_P(X11ScaledFrame, AClickReachesTheControlDrawnUnderIt)
{
    const MP1_RECT control{40, 20, 60, 40}; // DIPs
    view.paintOver = [&](IMpDeviceContext* context) { fill(context, control, {0, 0, 1, 1}); };
    ASSERT_TRUE(tickUntil([&] { return screen().at(px(50), px(30)) == kBlue; }));
    const PixelRect drawn = boxOf(screen(), kRed);
    EXPECT_EQ(drawn, (PixelRect{px(40), px(20), px(60), px(40)}));

    const int x = (drawn.left + drawn.right) / 2, y = (drawn.top + drawn.bottom) / 2;
    input.movePointer(kParentX + x, kParentY + y);
    input.button(1, true);
    input.button(1, false);
    ASSERT_TRUE(tickUntil(
        [&]
        {
            for (const PointerCall& c : view.pointer)
                if (c.kind == 'p')
                    return true;
            return false;
        }));
    for (const PointerCall& c : view.pointer)
        if (c.kind == 'p')
        {
            EXPECT_NEAR(c.point.x, 50.0f, 1.0f);
            EXPECT_NEAR(c.point.y, 30.0f, 1.0f);
        }
}

TEST_P(X11ScaledFrame, APartialRepaintPresentsEveryPixelItDrew)
{
    ASSERT_TRUE(tickUntil([&] { return screen().at(kWidth - 1, kHeight - 1) == kRed; }));
    view.colour = {0, 0, 1, 1};
    const MP1_RECT dirty{10.3f, 7.7f, 30.2f, 21.1f}; // DIPs, on no pixel edge at any scale
    frame->markDirty(&dirty);
    ASSERT_TRUE(tickUntil([&] { return screen().at(px(20), px(14)) == kBlue; }));
    tickUntil([] { return false; }); // whatever else was to come has come
    const Image shown = screen();
    const Image drawn = bufferImage(static_cast<X11ChildWindow*>(frame->childWindow())->backBuffer());
    ASSERT_EQ(shown.width, drawn.width);
    ASSERT_EQ(shown.height, drawn.height);
    int32_t stale = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i)
        stale += shown.pixels[i] != drawn.pixels[i] ? 1 : 0;
    EXPECT_EQ(stale, 0);
    // The repaint covers the dirty rectangle's pixels and stays within two DIPs of them.
    const PixelRect repainted = boxOf(shown, kRed);
    EXPECT_LE(repainted.left, px(10.3));
    EXPECT_GE(repainted.left, px(8.3));
    EXPECT_GE(repainted.right, px(30.2));
    EXPECT_LE(repainted.right, px(32.2));
    EXPECT_EQ(shown.at(kWidth - 1, kHeight - 1), kRed);
}

TEST_P(X11ScaledFrame, TextHasTheSameWidthInDipsAtEveryScale)
{
    view.colour = {1, 1, 1, 1};
    const char* text = "Halvane 64X";
    const MP1_RECT where{10, 40, 190, 80};
    auto draw = [&](IMpDeviceContext* context)
    {
        IMpFactory* factory = nullptr;
        context->getFactory(&factory);
        FactoryHandle handle(factory);
        ApiHandle<IMpTextFormat> format = handle.createTextFormat(14.0f, "DejaVu Sans");
        ApiHandle<IMpSolidColorBrush> black;
        const MP1_COLOR colour{0, 0, 0, 1};
        context->createSolidColorBrush(&colour, black.put());
        context->drawText(text, -1, format.get(), &where, black.get(), 0);
    };
    view.paintOver = draw;
    ASSERT_TRUE(tickUntil([&] { return boxOf(screen(), kWhite).right > 0; }));
    tickUntil([] { return false; });
    const PixelRect shown = inkOf(screen());

    // The same text drawn at 96 DPI off the screen.
    vexa::drawing::Factory factory;
    cairo_surface_t* reference = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    {
        vexa::drawing::GraphicsContext_Win7 context(&factory, reference);
        const MP1_COLOR white{1, 1, 1, 1};
        context.clear(&white);
        draw(&context);
        context.endDraw();
    }
    const PixelRect atOne = inkOf(bufferImage(reference));
    cairo_surface_destroy(reference);

    // Glyphs are rasterised on whole pixels of either rendering: an edge may differ by one pixel of
    // each, a DIP and a scaled pixel.
    const double within = 1.0 + 1.0 / scale;
    EXPECT_NEAR(shown.width() / scale, atOne.width(), within);
    EXPECT_NEAR(shown.height() / scale, atOne.height(), within);
    EXPECT_NEAR(shown.left / scale, atOne.left, within);
    EXPECT_NEAR(shown.top / scale, atOne.top, within);
}

// The OK/Cancel box and the message box stand for the platform's boxes: drawn at the frame's scale
// (96 DIPs high, 14-DIP text) and owning the keyboard while open, wherever the pointer is.
TEST_P(X11ScaledFrame, BoxesAreDrawnAtTheFramesScaleAndTakeTheKeys)
{
    ScopedEnv noPrograms{"PATH", "/nonexistent"};
    ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
    input.movePointer(1000, 740); // off the editor and every box
    void* out = nullptr;
    frame->newOkCancelBox(0, &out);
    auto* okCancel = static_cast<vexa_gui::IMpOkCancelDialog*>(out);
    okCancel->setCaption("Replace");
    okCancel->setMessage("Overwrite the preset?");
    okCancel->popUp(&done);
    std::optional<XWindowAttributes> box;
    ASSERT_TRUE(tickUntil([&] { return (box = openBox()).has_value(); }));
    EXPECT_EQ(box->height, px(96));
    EXPECT_GE(box->width, px(224));
    saveBox("ok_cancel_box");
    press(XK_Return);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));

    // The buttons are 70 DIPs wide, 20 apart about the middle: a click near the right end of the
    // drawn "Cancel" answers Cancel.
    okCancel->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return (box = openBox()).has_value(); }));
    input.movePointer(box->x + box->width / 2 + px(10 + 70 - 5), box->y + box->height - px(32 - 12));
    input.button(1, true);
    input.button(1, false);
    EXPECT_TRUE(tickUntil([&] { return done.results.size() == 2; }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0, vexa::MP_CANCEL}));
    if (openBox())
        press(XK_Escape);
    okCancel->release();

    // With no chooser to run, a message box says so.
    std::optional<std::optional<std::string>> chosen;
    backend->startFileChooser(frame->childWindow(), FileChooserRequest{},
                              [&](std::optional<std::string> path) { chosen = std::move(path); });
    ASSERT_TRUE(tickUntil([&] { return (box = openBox()).has_value(); }));
    // Its long message is wrapped: the box keeps to a reading width and grows by whole lines.
    EXPECT_GE(box->width, px(224));
    EXPECT_LE(box->width, px(424) + 1);
    EXPECT_GT(box->height, px(96));
    saveBox("message_box");
    press(XK_Escape);
    ASSERT_TRUE(tickUntil([&] { return chosen.has_value(); }));
    EXPECT_FALSE(*chosen);
    EXPECT_FALSE(openBox().has_value());
}

INSTANTIATE_TEST_SUITE_P(Dpi, X11ScaledFrame, ::testing::Values(96, 144, 192));

// The screen's resources as "xrdb" leaves them, with `dpi` as "Xft.dpi".
void setScreenDpi(Display* display, const std::string& dpi)
{
    const std::string resources = "Xft.dpi:\t" + dpi + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display, False);
}

// The editor's window is sized by whole DPI (integer arithmetic); the frame must draw at the same
// DPI.
TEST(X11ScreenDpi, AFractionalDpiIsRoundedOnceForTheFrameAndTheEditorsSize)
{
    TestDisplay input;
    ASSERT_TRUE(input) << "no X display for the test";
    setScreenDpi(input.get(), "143.6");
    auto backend = X11WindowBackend::open(testDisplayName().c_str());
    ASSERT_TRUE(backend);
    EXPECT_EQ(screenDpi(backend->display()), 144.0);
    {
        ScopedEnv here{"DISPLAY", testDisplayName()};
        EXPECT_EQ(nativeScreenDpi(), 144.0);
    }
    XDeleteProperty(input.get(), DefaultRootWindow(input.get()), XA_RESOURCE_MANAGER);
    XSync(input.get(), False);
}

// The desktop's scale may change while the host runs: the next editor is sized and drawn at the
// new DPI, whatever an editor before it or a connection still open read.
TEST(X11ScreenDpi, AScaleChangedWhileTheHostRunsIsTheNextEditorsScale)
{
    TestDisplay input;
    ASSERT_TRUE(input) << "no X display for the test";
    ScopedEnv here{"DISPLAY", testDisplayName()};
    for (const auto& [before, after] : {std::pair{"96", 144.0}, std::pair{"144", 96.0}})
    {
        setScreenDpi(input.get(), before);
        auto open = X11WindowBackend::open(testDisplayName().c_str());
        ASSERT_TRUE(open);
        ASSERT_EQ(screenDpi(open->display()), std::stod(before)); // what an open editor's frame read
        ASSERT_EQ(nativeScreenDpi(), std::stod(before));
        setScreenDpi(input.get(), std::to_string(static_cast<int>(after)));
        EXPECT_EQ(nativeScreenDpi(), after) << "from " << before;
        EXPECT_EQ(screenDpi(open->display()), after) << "from " << before;
    }
    XDeleteProperty(input.get(), DefaultRootWindow(input.get()), XA_RESOURCE_MANAGER);
    XSync(input.get(), False);
}

} // namespace

} // namespace x11_frame_scale_test
