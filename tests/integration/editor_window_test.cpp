// The built plug-in's editor opened as a host opens it: the controller's "editor" view attached to
// an X11 window of the host's on a test display, driven by the host's run loop, until the panel is
// drawn. The window's pixels are saved as a PNG in the test output folder for inspection.

// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "hosting/testing/xvfb_display.h"

#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/plug_frame.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/plug_view.h"
#include "vst/text.h"

#include "engine/util/utf8.h"
#include "tools/host/command_line.h"

#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vst3;
using hosting_testing::TestDisplay;
using hosting_testing::testDisplayName;

// What a window shows, as straight BGRA bytes, row by row.
struct WindowPixels
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;

    size_t colourCount() const
    {
        std::set<uint32_t> colours;
        for (size_t i = 0; i + 3 < bgra.size(); i += 4)
            colours.insert(static_cast<uint32_t>(bgra[i]) | static_cast<uint32_t>(bgra[i + 1]) << 8 |
                           static_cast<uint32_t>(bgra[i + 2]) << 16);
        return colours.size();
    }
};

WindowPixels capture(Display* display, Window window, int width, int height)
{
    WindowPixels pixels;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.bgra.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long rgb = XGetPixel(image, x, y);
            pixels.bgra.push_back(static_cast<uint8_t>(rgb & 0xff));
            pixels.bgra.push_back(static_cast<uint8_t>((rgb >> 8) & 0xff));
            pixels.bgra.push_back(static_cast<uint8_t>((rgb >> 16) & 0xff));
            pixels.bgra.push_back(255);
        }
    XDestroyImage(image);
    return pixels;
}

bool writePng(const std::string& path, const WindowPixels& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixels.width);
    image.height = static_cast<png_uint_32>(pixels.height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.bgra.data(), 0, nullptr) != 0;
}

// Windows below `window`, at any depth.
int countChildren(Display* display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    int total = static_cast<int>(count);
    for (unsigned int i = 0; i < count; ++i)
        total += countChildren(display, children[i]);
    if (children)
        XFree(children);
    return total;
}

// The panel shows more than its background: many colours, not one.
constexpr size_t kPanelColours = 8;

// Saves what `window` shows as `name` in the test output folder.
void saveScreenshot(const WindowPixels& shown, const std::string& name)
{
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    EXPECT_TRUE(writePng(std::string(TS_TEST_OUTPUT_DIR) + "/" + name, shown));
}

// The slider of "Level 1" on the panel (the first control of the first bank frame) and the colour
// its track is filled with below the value.
constexpr int kLevel1Left = 18;
constexpr int kLevel1Top = 30;
constexpr int kLevel1Right = 64;
constexpr int kLevel1Bottom = 122;
constexpr uint32_t kTrackFill = 0x3478c4;

// Distinct colours in a rectangle of the window, and whether `colour` (0xRRGGBB) is among them.
std::set<uint32_t> coloursIn(const WindowPixels& pixels, int left, int top, int right, int bottom)
{
    std::set<uint32_t> colours;
    for (int y = top; y < bottom && y < pixels.height; ++y)
        for (int x = left; x < right && x < pixels.width; ++x)
        {
            const size_t i =
                (static_cast<size_t>(y) * static_cast<size_t>(pixels.width) + static_cast<size_t>(x)) * 4;
            colours.insert(static_cast<uint32_t>(pixels.bgra[i]) |
                           static_cast<uint32_t>(pixels.bgra[i + 1]) << 8 |
                           static_cast<uint32_t>(pixels.bgra[i + 2]) << 16);
        }
    return colours;
}

// Whether a pixel of the rectangle is within 2 levels of `colour` in each channel (the drawing
// layer's colour conversion may round either way).
bool showsColour(const WindowPixels& pixels, int left, int top, int right, int bottom, uint32_t colour)
{
    const auto near = [](uint32_t a, uint32_t b, int shift)
    {
        const int x = static_cast<int>((a >> shift) & 0xff);
        const int y = static_cast<int>((b >> shift) & 0xff);
        return x - y <= 2 && y - x <= 2;
    };
    for (uint32_t shown : coloursIn(pixels, left, top, right, bottom))
        if (near(shown, colour, 0) && near(shown, colour, 8) && near(shown, colour, 16))
            return true;
    return false;
}

bool readPng(const std::string& path, WindowPixels& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_BGRA;
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    pixels.bgra.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.bgra.data(), 0, nullptr) != 0;
}

// A host process on the test display; each test ends with as many windows as it began with.
class BuiltPluginEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display) << "no X display for the test";
        // The editor connects to the display a host's process runs on.
        ::setenv("DISPLAY", testDisplayName().c_str(), 1);
        windowsBefore = display.countWindows();
    }
    void TearDown() override { EXPECT_EQ(display.countWindows(), windowsBefore); }

    // The host's window, once the editor has left it empty.
    void destroyEmptyParent(Window parent)
    {
        XSync(display.get(), False);
        EXPECT_EQ(countChildren(display.get(), parent), 0);
        XDestroyWindow(display.get(), parent);
        XSync(display.get(), False);
    }

    TestDisplay display;
    int windowsBefore = 0;
};

TEST_F(BuiltPluginEditor, OpensThePanelInAHostWindowAndClosesWithNoWindowLeft)
{

    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    {
        host::PluginInstance instance(module.factory(), *context.get());
        auto view = Ptr<IPlugView>::adopt(instance.controller()->createView(kEditorViewType));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        // The panel at 96 DPI: 955 x 679 units.
        EXPECT_EQ(size.getWidth(), 955);
        EXPECT_EQ(size.getHeight(), 679);

        const Window parent = display.makeParentWindow(0, 0, size.getWidth(), size.getHeight());
        auto frame = Ptr<host::PlugFrame>::adopt(new host::PlugFrame(*context.get()));
        ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_GT(countChildren(display.get(), parent), 0);

        // Idles as a host does until the panel shows more than its background.
        WindowPixels shown;
        const bool drawn = context->runUntil(
            [&]
            {
                shown = capture(display.get(), parent, size.getWidth(), size.getHeight());
                return shown.colourCount() > kPanelColours;
            },
            std::chrono::milliseconds(5000));
        EXPECT_TRUE(drawn) << "the window shows " << shown.colourCount() << " colours";
        saveScreenshot(shown, "halvane_editor.png");

        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(view->setFrame(nullptr), kResultOk);
        destroyEmptyParent(parent);
    }
}

// A musician drags the "Level 1" slider down from its top: the controller takes the new value and
// tells the host, which records the edit under the parameter's id.
TEST_F(BuiltPluginEditor, DraggingALevelSliderMovesItsParameter)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    {
        host::PluginInstance instance(module.factory(), *context.get());
        IEditController& controller = *instance.controller();
        auto view = Ptr<IPlugView>::adopt(controller.createView(kEditorViewType));
        ASSERT_TRUE(view);
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        const Window parent = display.makeParentWindow(0, 0, size.getWidth(), size.getHeight());
        auto frame = Ptr<host::PlugFrame>::adopt(new host::PlugFrame(*context.get()));
        ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);

        // The slider shows its value (10, the top): its track is filled.
        WindowPixels shown;
        const bool drawn = context->runUntil(
            [&]
            {
                shown = capture(display.get(), parent, size.getWidth(), size.getHeight());
                return showsColour(shown, kLevel1Left, kLevel1Top, kLevel1Right, kLevel1Bottom, kTrackFill);
            },
            std::chrono::milliseconds(5000));
        EXPECT_TRUE(drawn) << "the Level 1 slider shows no filled track";
        instance.handler().takeEdits();

        // Its handle sits at the top of the 52-unit track (y 50); half the track down is half the range.
        const int x = (kLevel1Left + kLevel1Right) / 2;
        const auto idle = [&] { context->runUntil([] { return false; }, std::chrono::milliseconds(100)); };
        display.movePointer(x, 50);
        idle();
        display.button(1, true);
        idle();
        display.movePointer(x, 63);
        idle();
        display.movePointer(x, 76);
        idle();
        display.button(1, false);
        idle();

        const auto edits = instance.handler().takeEdits();
        ASSERT_FALSE(edits.empty()) << "the drag reached no parameter";
        const auto [id, value] = edits.back();
        EXPECT_NEAR(value, 0.5, 0.02);
        EXPECT_NEAR(controller.getParamNormalized(id), 0.5, 0.02);
        ParameterInfo info{};
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
            if (controller.getParameterInfo(i, info) == kResultOk && info.id == id)
                break;
        EXPECT_EQ(encodeUtf8(textView(info.title)), "Level 1");

        shown = capture(display.get(), parent, size.getWidth(), size.getHeight());
        saveScreenshot(shown, "halvane_editor_dragged.png");
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(view->setFrame(nullptr), kResultOk);
        destroyEmptyParent(parent);
    }
}

// `ts_host editor` opens the panel in a window of its own, saves what it shows once drawn, and
// closes it again.
TEST_F(BuiltPluginEditor, TheHostToolSavesAScreenshotOfThePanel)
{
    const std::string path = std::string(TS_TEST_OUTPUT_DIR) + "/halvane_editor_ts_host.png";
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    std::filesystem::remove(path);
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(host::runHost({"editor", TS_VST3_BUNDLE, "--screenshot", path}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("editor: 955 x 679"), std::string::npos) << out.str();

    WindowPixels saved;
    ASSERT_TRUE(readPng(path, saved));
    EXPECT_EQ(saved.width, 955);
    EXPECT_EQ(saved.height, 679);
    EXPECT_GT(saved.colourCount(), kPanelColours);
    // Every level slider of the first bank draws its filled track.
    for (int slider = 0; slider < 16; ++slider)
    {
        const int left = kLevel1Left + 48 * slider;
        EXPECT_TRUE(showsColour(saved, left, kLevel1Top, left + 46, kLevel1Bottom, kTrackFill)) << slider;
    }
}

// The VST 2.4 library's editor: effEditGetRect, effEditOpen in the host's window, effEditClose. A
// VST 2.4 host offers no run loop, so the editor keeps its own time.
TEST_F(BuiltPluginEditor, OpensThroughTheVst2LibraryAndClosesWithNoWindowLeft)
{
    host::Vst2Plugin plugin(TS_VST2_LIBRARY);
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(plugin.dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    EXPECT_EQ(width, 955);
    EXPECT_EQ(height, 679);

    const Window parent = display.makeParentWindow(0, 0, width, height);
    ASSERT_EQ(plugin.dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    EXPECT_GT(countChildren(display.get(), parent), 0);

    WindowPixels shown;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;)
    {
        shown = capture(display.get(), parent, width, height);
        if (shown.colourCount() > kPanelColours || std::chrono::steady_clock::now() > limit)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(shown.colourCount(), kPanelColours);
    saveScreenshot(shown, "halvane_editor_vst2.png");

    plugin.dispatch(vst2::effEditClose);
    destroyEmptyParent(parent);
}

} // namespace
