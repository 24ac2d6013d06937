// The built plug-in's editor opened as a host opens it: the controller's "editor" view attached to
// an X11 window of the host's on a test display, driven by the host's run loop, until the panel is
// drawn. The window's pixels are saved as a PNG in the test output folder for inspection.

// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "hosting/testing/xembed_host.h"
#include "hosting/testing/xvfb_display.h"
#include "tests/integration/testing/host_editor.h"

#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plug_frame.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/plug_view.h"
#include "vst/text.h"

#include "engine/util/utf8.h"
#include "tools/host/command_line.h"
#include "tools/host/window_pixels.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <json/reader.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using namespace vst3;
using hosting_testing::TestDisplay;
using hosting_testing::testDisplayName;
using integration_testing::attachEditorView;
using integration_testing::HostEditor;
using integration_testing::openEditorView;

using host::capture;
using host::WindowPixels;
using host::writePng;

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
        HostEditor editor;
        ASSERT_TRUE(openEditorView(*instance.controller(), display, editor));
        auto& [view, size, parent, frame] = editor;
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        // The panel at 96 DPI: 955 x 679 units.
        EXPECT_EQ(size.getWidth(), 955);
        EXPECT_EQ(size.getHeight(), 679);

        ASSERT_TRUE(attachEditorView(*context.get(), editor));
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
        HostEditor editor;
        ASSERT_TRUE(openEditorView(controller, display, editor));
        auto& [view, size, parent, frame] = editor;
        ASSERT_TRUE(attachEditorView(*context.get(), editor));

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

// Where the panel at the screen's scale is larger than the screen (192 DPI on 1920 x 1200: a panel of
// 1910 x 1358), `ts_host editor` saves it whole, the part beyond the screen's edge too.
TEST_F(BuiltPluginEditor, TheHostToolSavesThePanelWholeWhenItIsLargerThanTheScreen)
{
    hosting_testing::XServerWithScreen server(1920, 1200);
    ASSERT_FALSE(server.name().empty()) << "no Xvfb";
    // Held open so that the server keeps its resources.
    Display* screen = XOpenDisplay(server.name().c_str());
    ASSERT_NE(screen, nullptr);
    const std::string resources = "Xft.dpi:\t192\n";
    XChangeProperty(screen, DefaultRootWindow(screen), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(screen, False);
    const std::string path = std::string(TS_TEST_OUTPUT_DIR) + "/halvane_editor_192_dpi.png";
    std::filesystem::create_directories(TS_TEST_OUTPUT_DIR);
    std::filesystem::remove(path);
    std::ostringstream out;
    std::ostringstream err;
    ::setenv("DISPLAY", server.name().c_str(), 1);
    const int code = host::runHost({"editor", TS_VST3_BUNDLE, "--screenshot", path}, out, err);
    ::setenv("DISPLAY", testDisplayName().c_str(), 1);
    XCloseDisplay(screen);
    ASSERT_EQ(code, 0) << err.str();
    EXPECT_NE(out.str().find("editor: 1910 x 1358"), std::string::npos) << out.str();

    WindowPixels saved;
    ASSERT_TRUE(readPng(path, saved));
    EXPECT_EQ(saved.width, 1910);
    EXPECT_EQ(saved.height, 1358);
    for (int slider = 0; slider < 16; ++slider)
    {
        const int left = 2 * (kLevel1Left + 48 * slider);
        EXPECT_TRUE(showsColour(saved, left, 2 * kLevel1Top, left + 92, 2 * kLevel1Bottom, kTrackFill))
            << slider;
    }
    // Below the screen's edge the panel is drawn as above it.
    EXPECT_GT(coloursIn(saved, 0, 1200, 1910, 1358).size(), kPanelColours);
}

// A host that embeds by the XEmbed protocol and gives up on a window without `_XEMBED_INFO` (as the
// editor host sample of the public SDK and GTK-socket hosts do) embeds the panel: it finds the
// information, maps the window as its flags ask, tells it it is embedded, active and focused, and
// the panel draws.
TEST_F(BuiltPluginEditor, AStrictXEmbedHostEmbedsThePanel)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    {
        host::PluginInstance instance(module.factory(), *context.get());
        HostEditor editor;
        ASSERT_TRUE(openEditorView(*instance.controller(), display, editor));
        auto& [view, size, parent, frame] = editor;
        hosting_testing::XEmbedHost embedder(display.get(), parent);
        ASSERT_TRUE(attachEditorView(*context.get(), editor));
        embedder.pump();
        ASSERT_EQ(embedder.state(), hosting_testing::XEmbedHost::State::Embedded)
            << "the host found no _XEMBED_INFO on the editor's window and gave up";
        EXPECT_TRUE(embedder.clientMapped());

        WindowPixels shown;
        const bool drawn = context->runUntil(
            [&]
            {
                embedder.pump();
                shown = capture(display.get(), parent, size.getWidth(), size.getHeight());
                return shown.colourCount() > kPanelColours;
            },
            std::chrono::milliseconds(5000));
        EXPECT_TRUE(drawn) << "the window shows " << shown.colourCount() << " colours";
        EXPECT_EQ(embedder.state(), hosting_testing::XEmbedHost::State::Embedded);
        saveScreenshot(shown, "halvane_editor_xembed.png");

        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(view->setFrame(nullptr), kResultOk);
        embedder.pump();
        EXPECT_EQ(embedder.state(), hosting_testing::XEmbedHost::State::Gone);
        destroyEmptyParent(parent);
    }
}

// A host that ends from its exit handlers: it destroys its window while the panel is open and
// drawing, then closes the view while its run loop is going away. The host's process lives on (an
// X error on the gone window must not end it), the panel draws no more, and leaving the frame
// starts no timer on the host's run loop.
TEST_F(BuiltPluginEditor, AHostThatDestroysItsWindowFirstAndClosesFromItsExitHandlersLivesOn)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    {
        host::PluginInstance instance(module.factory(), *context.get());
        HostEditor editor;
        ASSERT_TRUE(openEditorView(*instance.controller(), display, editor));
        auto& [view, size, parent, frame] = editor;
        ASSERT_TRUE(attachEditorView(*context.get(), editor));
        EXPECT_TRUE(context->runUntil(
            [&] {
                return capture(display.get(), parent, size.getWidth(), size.getHeight()).colourCount() >
                       kPanelColours;
            },
            std::chrono::milliseconds(5000)));

        XDestroyWindow(display.get(), parent);
        XSync(display.get(), False);
        // The panel keeps ticking and repainting (its values arrive) while the news travels.
        context->runUntil([] { return false; }, std::chrono::milliseconds(300));

        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(view->setFrame(nullptr), kResultOk);
        EXPECT_EQ(context->timerCount(), 0u) << "leaving the frame started a timer on the host's run loop";
    }
}

// A host that terminates and releases the controller before it removes the editor's view (hosts
// tear down in either order): the view keeps its controller for as long as it lives, the panel
// idles on with it, and removing and releasing the view afterwards touches nothing freed.
TEST_F(BuiltPluginEditor, AViewOutlivingItsReleasedControllerClosesCleanly)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    HostEditor editor;
    {
        host::PluginInstance instance(module.factory(), *context.get());
        ASSERT_TRUE(openEditorView(*instance.controller(), display, editor));
        ASSERT_TRUE(attachEditorView(*context.get(), editor));
        EXPECT_TRUE(context->runUntil(
            [&]
            {
                return capture(display.get(), editor.parent, editor.size.getWidth(), editor.size.getHeight())
                           .colourCount() > kPanelColours;
            },
            std::chrono::milliseconds(5000)));
    } // the controller is terminated and released here, the view still attached
    context->runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(editor.view->removed(), kResultOk);
    EXPECT_EQ(editor.view->setFrame(nullptr), kResultOk);
    editor.view.reset();
    destroyEmptyParent(editor.parent);
}

// The references a counted object holds, read as a probe: one taken and given back.
uint32 referencesOf(FUnknown& object)
{
    const uint32 count = object.addRef();
    object.release();
    return count - 1;
}

// The view counts its controller from the moment the controller makes it until the view goes, so
// that a host releasing the controller first leaves it alive for the view (the test above shows
// what that spares only under a memory checker; the count shows it in every build).
TEST_F(BuiltPluginEditor, TheViewHoldsItsControllerForItsWholeLife)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    host::PluginInstance instance(module.factory(), *context.get());
    IEditController& controller = *instance.controller();
    const uint32 before = referencesOf(controller);
    auto view = Ptr<IPlugView>::adopt(controller.createView(kEditorViewType));
    ASSERT_TRUE(view);
    EXPECT_EQ(referencesOf(controller), before + 1) << "the view does not hold its controller";
    view.reset();
    EXPECT_EQ(referencesOf(controller), before) << "the view kept its controller after it went";
}

// `ts_host editor`, as a process of its own, on a bare X server: one that resets whenever its last
// client leaves. The plug-in opens and closes a connection of its own while it makes its view (to
// read the screen's DPI); a host not yet connected then leaves the server without clients for a
// moment, and a server resetting refuses the next connection. Run after run the window opens.
TEST_F(BuiltPluginEditor, TheHostToolOpensOnAServerThatResetsWhenIdle)
{
    hosting_testing::ResettingXServer server;
    ASSERT_FALSE(server.name().empty()) << "no Xvfb";
    // The test's environment, with DISPLAY naming that server.
    const std::string display = "DISPLAY=" + server.name();
    std::vector<const char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "DISPLAY=", 8) != 0)
            envp.push_back(*variable);
    envp.push_back(display.c_str());
    envp.push_back(nullptr);
    int failed = 0;
    for (int run = 0; run < 20; ++run)
    {
        const char* argv[] = {TS_HOST_TOOL, "editor", TS_VST3_BUNDLE, "--seconds", "0.05", nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, TS_HOST_TOOL, nullptr, nullptr, const_cast<char* const*>(argv),
                              const_cast<char* const*>(envp.data())),
                  0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    EXPECT_EQ(failed, 0) << "of 20 runs";
}

// Where the panel's shape editor sits and how far its plot reaches: from the shipped layout.
struct ShapeEditorPlace
{
    float left = 0, top = 0, width = 0, height = 0;
    float plotHalfExtent = 0; // of the width and of the height, from "Border %"

    // Panel position of the centre of a node at editor units (x, y), 0 to 100 each.
    float nodeX(float x) const { return left + (x - 50.0f) * 0.02f * plotHalfExtent * width + width / 2; }
    float nodeY(float y) const { return top + (y - 50.0f) * 0.02f * plotHalfExtent * height + height / 2; }
};

ShapeEditorPlace shippedShapeEditor()
{
    std::ifstream file(TS_SHIPPED_LAYOUT);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, file, &root, &errors)) << errors;
    ShapeEditorPlace place;
    for (const Json::Value& entry : root["gui"]["modules"])
    {
        if (entry["type"].asString() != "KV_ShapeEditor4")
            continue;
        place.left = entry["pl"].asFloat();
        place.top = entry["pt"].asFloat();
        place.width = entry["pr"].asFloat() - place.left;
        place.height = entry["pb"].asFloat() - place.top;
        float border = 3.5f;
        for (const Json::Value& pin : entry["Pins"])
            if (pin["Id"].asInt() == 35)
                border = std::stof(pin["default"].asString());
        place.plotHalfExtent = 0.5f - border * 0.01f;
    }
    EXPECT_GT(place.width, 0.0f) << "no shape editor on the top level of the shipped layout";
    return place;
}

// The tag of the controller's parameter titled `title`.
ParamID parameterTag(IEditController* controller, std::u16string_view title)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk &&
            std::u16string_view(reinterpret_cast<const char16_t*>(info.title)) == title)
            return info.id;
    }
    ADD_FAILURE() << "no such parameter";
    return 0;
}

// The processor of an instance, processing blocks of one mono input and output per channel with a
// constant level of 0.5 on every input, so that each output sample is 0.5 times its channel's gain.
class EffectRender
{
public:
    static constexpr int32 kBlock = 512;
    static constexpr double kRate = 48000.0;

    explicit EffectRender(host::PluginInstance& instance) : instance_(instance)
    {
        ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
        EXPECT_EQ(instance.processor()->setupProcessing(setup), kResultOk);
        for (std::vector<float>& channel : block_.in)
            std::fill(channel.begin(), channel.end(), 0.5f);
        EXPECT_EQ(instance.component()->setActive(1), kResultOk);
        instance.processor()->setProcessing(1);
    }
    ~EffectRender()
    {
        instance_.processor()->setProcessing(0);
        instance_.component()->setActive(0);
    }

    // Renders `seconds` of audio; answers channel 1's gain, sample by sample. `hostValues` are
    // (parameter tag, normalised value) pairs the host sets at the first sample.
    std::vector<float> Render(double seconds, std::vector<std::pair<ParamID, double>> hostValues = {})
    {
        std::vector<float> gains;
        const int blocks = static_cast<int>(seconds * kRate / kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            block_.inChanges->clear();
            block_.outChanges->clear();
            for (const auto& [tag, value] : b == 0 ? hostValues : std::vector<std::pair<ParamID, double>>{})
            {
                int32 index = 0;
                if (IParamValueQueue* queue = block_.inChanges->addParameterData(tag, index))
                    queue->addPoint(0, value, index);
            }
            instance_.processor()->process(block_.data);
            block_.context.projectTimeSamples += kBlock;
            for (float sample : block_.out[0])
                gains.push_back(sample / 0.5f);
        }
        return gains;
    }

private:
    host::PluginInstance& instance_;
    host::MonoBusBlock block_{64, kBlock, kRate, {4, 16, 16, 16}};
};

// End to end: a shape drawn with the pointer in the panel's shape editor reaches the waveshapers
// of the "Custom" curve through the patch, and channel 1 (bank 1, LFO 1 at 1 Hz, depth 50 %), set
// to that curve, follows it. The editor's "Shape" pin is linked to the "Text Entry" of "Custom
// Shape", whose parameter pin the patch automator joins to the controller's parameter; the
// controller sends the text to the processor through the connection messages. The default custom
// shape is flat at the top (no modulation: gain 1); dragging its first node from the top to the
// bottom of the plot makes it the rising line (-5,-5)(5,5), under which the gain is the modulation
// amount itself: 0 without modulation, 0.5 at the LFO's full swing, never 1 as with every other
// curve. Screenshots before and after the drag are saved in the test output folder.
TEST_F(BuiltPluginEditor, AShapeDrawnInTheEditorReachesTheWaveshapersThroughThePatch)
{
    host::Vst3Module module(TS_VST3_BUNDLE);
    auto context = Ptr<host::HostContext>::adopt(new host::HostContext);
    host::PluginInstance instance(module.factory(), *context.get());
    EffectRender render(instance);
    const ParamID bank1Shape = parameterTag(instance.controller(), u"Bank 1 Shape");
    const auto before = render.Render(1.0, {{bank1Shape, 1.0}}); // "Custom", the last curve
    for (size_t i = before.size() / 2; i < before.size(); ++i)
        ASSERT_NEAR(before[i], 1.0f, 1e-3f) << "sample " << i << " under the default custom shape";

    HostEditor opened;
    ASSERT_TRUE(openEditorView(*instance.controller(), display, opened));
    auto& [view, size, parent, frame] = opened;
    ASSERT_TRUE(attachEditorView(*context.get(), opened));
    auto settle = [&](int milliseconds)
    { context->runUntil([] { return false; }, std::chrono::milliseconds(milliseconds)); };
    settle(500);
    const WindowPixels shownBefore = capture(display.get(), parent, size.getWidth(), size.getHeight());
    saveScreenshot(shownBefore, "halvane_shape_before.png");

    // The first node of the flat shape sits at the plot's top left (editor units 0, 0). A drag moves
    // a node by the pointer's travel, 100 units per editor height: one editor height down takes it
    // to the bottom.
    const ShapeEditorPlace editor = shippedShapeEditor();
    const int x = static_cast<int>(std::lround(editor.nodeX(0.0f) + 0.5f));
    const int y = static_cast<int>(std::lround(editor.nodeY(0.0f) + 0.5f));
    display.movePointer(x, y);
    settle(50);
    display.button(1, true);
    settle(50);
    const int steps = 4;
    for (int step = 1; step <= steps; ++step)
    {
        display.movePointer(x, y + static_cast<int>(std::lround(editor.height * step / steps)));
        settle(50);
    }
    display.button(1, false);
    settle(500); // the controller's timer sends the new text to the processor

    const WindowPixels shownAfter = capture(display.get(), parent, size.getWidth(), size.getHeight());
    saveScreenshot(shownAfter, "halvane_shape_drawn.png");
    EXPECT_NE(shownAfter.bgra, shownBefore.bgra) << "the editor did not redraw the shape";

    const auto after = render.Render(1.5);
    // The low pass of the channel's de-click filter has long settled after a tenth of a second.
    const auto [lowest, highest] = std::minmax_element(after.begin() + after.size() / 10, after.end());
    EXPECT_LT(*lowest, 0.02f);
    EXPECT_NEAR(*highest, 0.5f, 0.02f);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->setFrame(nullptr), kResultOk);
    destroyEmptyParent(parent);
}

// The VST 2.4 library's editor: effEditGetRect, effEditOpen in the host's window, effEditClose. A
// VST 2.4 host offers no run loop, so the editor keeps its own time.
TEST_F(BuiltPluginEditor, OpensThroughTheVst2LibraryAndClosesWithNoWindowLeft)
{
    host::Vst2Plugin plugin(TS_VST2_LIBRARY);
    const auto size = plugin.editorSize();
    ASSERT_TRUE(size) << "effEditGetRect gave no rectangle";
    const auto [width, height] = *size;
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
