/*
 * Checks how module views built from a panel description pass pin values along links, take pointer
 * presses and menus, and answer the host calls their GUI parts make. Each test builds a panel as
 * JSON text with the knob and panel helpers, loads it into a TestEditor, then drives a view
 * through its GUI object, the root panel or one of its host interfaces. Results are read back from
 * the events each TestGui records and from what the editor's frame and controller collected.
 * Counts are usually taken as differences from a snapshot, because loading a panel can already
 * deliver values.
 */
#include "editor/testing/test_gui_modules.h"

#include "editor/views/module_view_panel.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

// Builds one module entry whose rectangle runs from left to left + 50 across and 0 to 50 down; for
// example knob(2, 60) gives pl 60 and pr 110. extra is pasted inside the object just before the
// closing brace, so it must start with a comma.
std::string knob(int32_t handle, float left, const std::string& extra = "")
{
    // The float is truncated to a whole number before printing, so 60.0f is written as 60 and not
    // as 60.000000.
    const std::string l = std::to_string(static_cast<int>(left));
    return R"({"type":"Test Knob","handle":)" + std::to_string(handle) + R"(,"pl":)" + l +
           R"(,"pt":0,"pr":)" + std::to_string(static_cast<int>(left) + 50) + R"(,"pb":50)" + extra + "}";
}

// Wraps a comma-separated module list and a connections array into a panel document. about is
// placed unescaped inside a JSON string, so it must not contain a quote or backslash.
std::string panel(const std::string& modules, const std::string& connections = "[]",
                  const std::string& about = "")
{
    return R"({"gui":{"vst_about_text":")" + about + R"(","modules":[)" + modules + R"(],"connections":)" +
           connections + "}}";
}

// Counts the "receive" events recorded on one pin. Callers compare against a count taken earlier
// rather than against zero.
size_t countReceived(const TestGui& gui, int32_t pin)
{
    const auto received = gui.EventsOf("receive");
    return static_cast<size_t>(
        std::count_if(received.begin(), received.end(), [pin](const GuiEvent& e) { return e.pin == pin; }));
}

TEST(ModuleView, ALinkBothWaysDeliversOnceAndNotBack)
{
    // Module 1 pin 3 and module 2 pin 0 are joined by two links, one in each direction.
    TestEditor editor(
        panel(knob(1, 0) + "," + knob(2, 60),
              R"([{"fMod":1,"fPin":3,"tMod":2,"tPin":0},{"fMod":2,"fPin":0,"tMod":1,"tPin":3}])"));
    const size_t before1 = countReceived(*editor.Gui(1), 3);
    const size_t before2 = countReceived(*editor.Gui(2), 0);
    // The test expects module 2 pin 0 to receive the value twice, once per link. Module 1 pin 3 is
    // not fed back through the reverse link.
    editor.Gui(1)->Send(3, bytesOf(0.5f));
    EXPECT_EQ(countReceived(*editor.Gui(2), 0), before2 + 2); // once over each of the two links
    EXPECT_EQ(countReceived(*editor.Gui(1), 3), before1);     // pin 3 is an output: no loop-back
}

TEST(ModuleView, ARingOfLinksEndsAtTheDepthLimit)
{
    // 1 -> 2 -> 3 -> 1 through pins 3 -> 0, and each view passes pin 0 on to its pin 3's links.
    TestEditor editor(panel(knob(1, 0) + "," + knob(2, 60) + "," + knob(3, 120),
                            R"([{"fMod":1,"fPin":0,"tMod":2,"tPin":0},{"fMod":2,"fPin":0,"tMod":3,"tPin":0},
                                {"fMod":3,"fPin":0,"tMod":1,"tPin":0}])"));
    // Snapshot first, so that only deliveries caused by this one send are counted.
    const size_t before = countReceived(*editor.Gui(2), 0);
    editor.Gui(1)->Send(0, bytesOf(1.0f));
    const size_t delivered = countReceived(*editor.Gui(2), 0) - before;
    // The expected range is from more than one delivery up to 20. That shows the value went round
    // the ring more than once and was then cut off by the depth limit.
    EXPECT_GT(delivered, 1u);  // it went round the ring
    EXPECT_LE(delivered, 20u); // and stopped
}

TEST(ModuleView, LinksThatLoopWithFanOutStopAtTheDeliveryBudget)
{
    // Every knob's pin 0 linked to every other's: the depth limit alone would let one change make
    // more deliveries than could ever finish.
    std::string modules;
    std::string links;
    // Four knobs at lefts 0, 60, 120 and 180, each 50 wide, so none overlap. Every ordered pair a
    // != b gets a pin-0 link, which makes 12 links.
    for (int a = 1; a <= 4; ++a)
    {
        modules += (a > 1 ? "," : "") + knob(a, 60.0f * static_cast<float>(a - 1));
        for (int b = 1; b <= 4; ++b)
            if (a != b)
                links += std::string(links.empty() ? "" : ",") + R"({"fMod":)" + std::to_string(a) +
                         R"(,"fPin":0,"tMod":)" + std::to_string(b) + R"(,"tPin":0})";
    }
    TestEditor editor(panel(modules, "[" + links + "]"));
    size_t before = 0;
    for (int a = 1; a <= 4; ++a)
        before += countReceived(*editor.Gui(a), 0);
    // With each delivery fanning out to three more, the count grows quickly, so a bound from the
    // depth limit alone would be far too large. The sum covers all four knobs, including the
    // sender's own pin 0.
    editor.Gui(1)->Send(0, bytesOf(1.0f));
    size_t delivered = 0;
    for (int a = 1; a <= 4; ++a)
        delivered += countReceived(*editor.Gui(a), 0);
    delivered -= before;
    EXPECT_GT(delivered, 1000u); // the loops ran
    EXPECT_LE(delivered, static_cast<size_t>(kMaxDeliveriesPerChange) + 1);
}

TEST(ModuleView, AValueSentOnOwnInputComesBack)
{
    // The second module has the legacy test type and no rectangle.
    TestEditor editor(panel(knob(1, 0) + R"(,{"type":"Test Legacy","handle":2})"));
    TestGui& gui = *editor.Gui(1);
    // Events are cleared first, so only this send's events are checked, and their order matters.
    gui.events.clear();
    // Sending on the knob's own pin 0 is expected to echo back as a "receive" with the same value,
    // followed by a single "changed".
    gui.Send(0, bytesOf(0.75f));
    ASSERT_EQ(gui.events.size(), 2u);
    EXPECT_EQ(gui.events[0].what, "receive");
    EXPECT_FLOAT_EQ(floatOf(gui.events[0].bytes), 0.75f);
    EXPECT_EQ(gui.events[1].what, "changed");

    ModuleView* legacyView = editor.View(2);
    ASSERT_NE(legacyView, nullptr);
    // The legacy module is reached through its view's newer host interface. A return of 0 from
    // sendPinValue shows the call was accepted.
    auto* legacyHost = static_cast<vexa::IMpUserInterfaceHost2*>(legacyView);
    // The older part was made (subtype 1) and started; a value it sends comes back as a change only.
    const float value = 0.5f;
    EXPECT_EQ(legacyHost->sendPinValue(0, sizeof value, &value, 0), 0);
}

TEST(ModuleView, ValuesBeforeTheStartAreListedInArrivalOrder)
{
    TestEditor editor(panel(knob(1, 0)));
    ModuleView& view = *editor.View(1);
    EXPECT_TRUE(view.IsStarted());
    EXPECT_TRUE(view.EarlyPins().empty());
    // After StartGui has run, values are no longer recorded as early pins.
    editor.Gui(1)->Send(3, bytesOf(1.0f));
    EXPECT_TRUE(view.EarlyPins().empty()); // nothing listed after the start

    // Before the start: a fresh view made by hand.
    ModuleViewPanel fresh(u"Test Knob", editor.Root(), 500);
    // A panel made by hand with handle 500 has not been started, so values sent by its GUI and
    // values arriving over links are both recorded.
    auto* host = static_cast<vexa::IMpUserInterfaceHost2*>(&fresh);
    const float v = 1.0f;
    host->sendPinValue(3, 4, &v, 0);
    fresh.ReceiveLinkedPinValue(nullptr, 0, 0, 0, 4, &v);
    host->sendPinValue(3, 4, &v, 0);
    // The list keeps arrival order and repeats: send on 3, linked value on 0, send on 3 again
    // gives {3, 0, 3}. StartGui then empties it.
    EXPECT_EQ(fresh.EarlyPins(), (std::vector<int32_t>{3, 0, 3}));
    fresh.StartGui();
    EXPECT_TRUE(fresh.EarlyPins().empty());
}

TEST(ModuleView, IgnoreMouseIsAPresenceFlag)
{
    // Each case is a JSON fragment for the ignoremouse key and whether the press should skip the
    // GUI. Any scalar value, even false, "false" or 0, counts as present, while null, an empty
    // array and an empty object do not.
    const struct
    {
        const char* extra;
        bool ignored;
    } cases[] = {{"", false},
                 {R"(,"ignoremouse":false)", true},
                 {R"(,"ignoremouse":"false")", true},
                 {R"(,"ignoremouse":0)", true},
                 {R"(,"ignoremouse":null)", false},
                 {R"(,"ignoremouse":[])", false},
                 {R"(,"ignoremouse":{})", false}};
    for (const auto& c : cases)
    {
        TestEditor editor(panel(knob(1, 0, c.extra)));
        // A press that reaches the GUI answers 1; an ignored press leaves the panel's answer at
        // -1. The point (40, 40) lies inside the knob's 0..50 square.
        editor.Gui(1)->pressAnswer = 1;
        const int32_t answer = editor.Root().pointerPressed(kPointerLeftButton, {40.0f, 40.0f});
        EXPECT_EQ(editor.Gui(1)->presses.empty(), c.ignored) << c.extra;
        EXPECT_EQ(answer, c.ignored ? -1 : 1) << c.extra;
    }
}

TEST(ModuleView, APressOnAPatchPointIsACableDragNotAPress)
{
    TestEditor editor(panel(knob(1, 100)));
    // The knob's patch point sits at (110, 10). (113, 13) is about 4.24 away, inside radius 5, so
    // it starts a cable drag instead of a press.
    EXPECT_EQ(editor.Root().pointerPressed(kPointerLeftButton, {113.0f, 13.0f}), 1); // within radius 5
    EXPECT_TRUE(editor.Gui(1)->presses.empty());
    EXPECT_NE(editor.Root().CapturingChild(), nullptr); // the new cable follows the pointer
    editor.Root().pointerMoved(kPointerLeftButton, {300.0f, 300.0f});
    editor.Root().pointerReleased(kPointerLeftButton, {300.0f, 300.0f}); // dropped on nothing
    EXPECT_EQ(editor.Root().CapturingChild(), nullptr);
    // (115, 15) is about 7.07 from the patch point, outside the radius, so the GUI gets the press.
    editor.Root().pointerPressed(kPointerLeftButton, {115.0f, 15.0f}); // 5 * sqrt(2) away
    EXPECT_EQ(editor.Gui(1)->presses.size(), 1u);
    // A right press on the patch point itself is passed to the GUI as an ordinary press.
    editor.Root().pointerPressed(kPointerRightButton, {110.0f, 10.0f}); // the right button: no drag
    EXPECT_EQ(editor.Gui(1)->presses.size(), 2u);
}

TEST(ModuleView, ARightPressOpensTheMenuOfPresenterAndModule)
{
    TestEditor editor(panel(knob(1, 100), "[]", "about"));
    TestGui& gui = *editor.Gui(1);
    gui.menuItems = {"Reset", "Learn"};
    // nextChoice is the menu id the fake frame reports as picked.
    editor.frame.nextChoice = 4; // About..., separator, separator, Reset, Learn: "Learn" is at 4
    // The panel menu holds About..., one separator (flags 8), then the module's entries. Picking
    // id 4 must reach the GUI as its own entry id, not as the menu's.
    editor.Root().pointerPressed(kPointerRightButton, {120.0f, 30.0f});
    ASSERT_EQ(editor.frame.menus.size(), 1u);
    const auto& items = editor.frame.menus[0]->items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "About...");
    EXPECT_EQ(items[1].flags, 8);
    EXPECT_EQ(items[2].text, "Reset");
    EXPECT_EQ(items[3].text, "Learn");
    EXPECT_EQ(items[3].id, 4);
    // The menu opens at the point in GUI coordinates, moved into the panel's.
    EXPECT_EQ(editor.frame.menus[0]->rect.left, 120.0f);
    EXPECT_EQ(gui.lastMenuPoint.x, 20.0f);
    const auto chosen = gui.EventsOf("chosen");
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].pin, 2); // the module's own id of "Learn"

    // A GUI object that handles the press suppresses the menu.
    gui.pressAnswer = 1;
    // With pressAnswer 1 the GUI claims the right press, so no second menu is opened and the menu
    // count stays at 1.
    editor.Root().pointerPressed(kPointerRightButton, {121.0f, 30.0f});
    EXPECT_EQ(editor.frame.menus.size(), 1u);
}

TEST(ModuleView, ARightPressOnAGuiThatTakesTheCaptureOpensOneMenu)
{
    // A GUI object that takes the capture on every press (as the shape editor does) and leaves the
    // right press to its view, which opens the module's menu: the panel's own menu stays shut.
    TestEditor editor(panel(knob(1, 100), "[]", "about"));
    TestGui& gui = *editor.Gui(1);
    gui.menuItems = {"Reset"};
    gui.pressAnswer = 0;
    // The GUI takes the capture while answering 0. The view still opens exactly one menu, and it
    // ends with the module's entry.
    gui.onPressed = [](TestGui& g) { g.getGraphicsHost()->setCapture(); };
    EXPECT_EQ(editor.Root().pointerPressed(kPointerRightButton, {120.0f, 30.0f}), 1);
    ASSERT_EQ(editor.frame.menus.size(), 1u);
    EXPECT_EQ(editor.frame.menus[0]->items.back().text, "Reset");
    // The menu takes the pointer, so the release never comes: the capture must not outlive it.
    EXPECT_EQ(editor.Root().CapturingChild(), nullptr);
}

TEST(ModuleView, AMenuOffTheGuiHasOnlyThePresentersEntries)
{
    // A module without a drawing part is never hit, so its view never gets the press; one whose GUI
    // rectangle misses the point keeps the module's entries out.
    TestEditor editor(panel(knob(1, 100), "[]", "about"));
    ModuleView& view = *editor.View(1);
    editor.Gui(1)->menuItems = {"Reset"};
    // Bypass the hit test: press at a point of the view outside its GUI rectangle.
    view.PlaceInRect({100.0f, 0.0f, 150.0f, 50.0f});
    EXPECT_EQ(view.PointerPressed(kPointerRightButton, {160.0f, 10.0f}), 1);
    ASSERT_EQ(editor.frame.menus.size(), 1u);
    ASSERT_EQ(editor.frame.menus[0]->items.size(), 1u);
    EXPECT_EQ(editor.frame.menus[0]->items[0].text, "About...");
}

TEST(ModuleView, AViewWithoutADrawingPartIsNeverHit)
{
    TestEditor editor(
        panel(knob(1, 0) + R"(,{"type":"Test Relay","handle":2,"pl":0,"pt":0,"pr":50,"pb":50})"));
    EXPECT_FALSE(editor.View(2)->HasVisual());
    EXPECT_FALSE(editor.View(2)->TestHit({10.0f, 10.0f}));
    editor.Root().pointerPressed(kPointerLeftButton, {40.0f, 40.0f});
    // The press at (40, 40) passes the relay and reaches the knob behind it.
    EXPECT_EQ(editor.Gui(1)->presses.size(), 1u); // through the relay to the knob behind
}

TEST(ModuleView, HostInterfacesAnswerThroughEveryFace)
{
    // Knob 7 sets PinCount to 3, which queryViewValue reports; knob 8 does not.
    TestEditor editor(panel(knob(7, 100, R"(,"PinCount":3)") + "," + knob(8, 200)));
    ModuleView& view = *editor.View(7);
    void* found = nullptr;
    ASSERT_EQ(view.queryInterface(vexa::IID_IMpUserInterfaceHost, &found), 0);
    auto* legacy = static_cast<vexa::IMpUserInterfaceHost*>(found);
    ASSERT_EQ(view.queryInterface(vexa::IID_IMpUserInterfaceHost2, &found), 0);
    auto* host2 = static_cast<vexa::IMpUserInterfaceHost2*>(found);
    ASSERT_EQ(view.queryInterface(vexa_gui::IID_IMpGraphicsHostBase, &found), 0);
    auto* graphics = static_cast<vexa_gui::IMpGraphicsHost*>(found);
    // An unsupported interface id returns -2 and clears the out pointer.
    EXPECT_EQ(view.queryInterface(vexa_gui_api::IID_IMpGraphics, &found), -2);
    EXPECT_EQ(found, nullptr);

    int32_t value = 0;
    EXPECT_EQ(legacy->queryHandle(&value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(host2->queryHandle(&value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(legacy->queryHostVersion(&value), 0);
    EXPECT_EQ(value, 1000);
    EXPECT_EQ(legacy->queryViewValue(&value), 0);
    EXPECT_EQ(value, 3);
    // value is preset so the test can see that a failing call leaves it untouched.
    value = 55;
    EXPECT_EQ(static_cast<vexa::IMpUserInterfaceHost&>(*editor.View(8)).queryViewValue(&value), -1);
    EXPECT_EQ(value, 55);
    EXPECT_EQ(host2->reservedHostOp1(), -1);
    EXPECT_EQ(host2->reservedHostOp2(), 0);
    EXPECT_EQ(host2->reservedHostOp3(), 0);
    EXPECT_EQ(legacy->reservedLegacyOp1(), -1);
    EXPECT_EQ(legacy->reservedLegacyOp2(), -1);
    EXPECT_EQ(legacy->reservedLegacyOp3(), -1);

    const uint8_t bytes[] = {4, 5};
    // The message is forwarded to the controller tagged with the module handle, 7.
    EXPECT_EQ(legacy->postMessageToAudio(3, 2, bytes), 0);
    ASSERT_EQ(editor.controller.messages.size(), 1u);
    EXPECT_EQ(editor.controller.messages[0].first, 7);

    // Rectangles move from GUI coordinates into the panel's.
    const MP1_RECT inner{1, 2, 3, 4};
    editor.frame.dirty.clear();
    // {1, 2, 3, 4} is offset by the knob's origin (100, 0), giving left 101 and an unchanged
    // bottom of 4. A null rectangle marks the whole GUI rectangle dirty, whose right edge is 150.
    graphics->markDirty(&inner);
    graphics->markDirty(nullptr);
    ASSERT_EQ(editor.frame.dirty.size(), 2u);
    EXPECT_EQ(editor.frame.dirty[0].left, 101.0f);
    EXPECT_EQ(editor.frame.dirty[0].bottom, 4.0f);
    EXPECT_EQ(editor.frame.dirty[1].right, 150.0f);
    void* entry = nullptr;
    graphics->newTextEntry(&inner, &entry);
    ASSERT_EQ(editor.frame.textEntries.size(), 1u);
    EXPECT_EQ(editor.frame.textEntries[0].left, 101.0f);
    // The capture flag reads 1 after setCapture and 0 after releaseCapture.
    EXPECT_EQ(graphics->setCapture(), 0);
    EXPECT_EQ(graphics->getCapture(&value), 0);
    EXPECT_EQ(value, 1);
    graphics->releaseCapture();
    graphics->getCapture(&value);
    EXPECT_EQ(value, 0);
    void* factory = nullptr;
    // The drawing factory handed out is the frame's own factory object.
    EXPECT_EQ(graphics->obtainDrawingFactory(&factory), 0);
    EXPECT_EQ(factory, static_cast<VexaDrawing_API::IMpFactory*>(&editor.frame.factory));
}

// The host name is cut to the caller's buffer, never written past it.
TEST(ModuleView, HostNameRespectsTheCallersSize)
{
    TestEditor editor(panel(knob(1, 0)));
    auto& legacy = static_cast<vexa::IMpUserInterfaceHost&>(*editor.View(1));
    const struct
    {
        int32_t room;
        int32_t answer;
        std::u16string text;
    } cases[] = {{40, 0, u"Tessorin UWP"}, {13, 0, u"Tessorin UWP"}, {12, -1, u"Tessorin UW"}, {1, -1, u""}};
    for (const auto& c : cases)
    {
        // One extra '#' past room checks that nothing is written beyond the stated size.
        std::u16string buffer(static_cast<size_t>(c.room) + 1, u'#'); // one guard unit
        EXPECT_EQ(legacy.queryHostName(c.room, buffer.data()), c.answer) << c.room;
        EXPECT_EQ(std::u16string(buffer.c_str()), c.text) << c.room;
        EXPECT_EQ(buffer.back(), u'#') << c.room;
    }
    char16_t untouched = u'#';
    // A room of 0 writes nothing at all.
    EXPECT_EQ(legacy.queryHostName(0, &untouched), -1);
    EXPECT_EQ(untouched, u'#');
}

TEST(ModuleView, FilesAreExpandedByTheControllerAndOpenedReadOnly)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ts-editor-module-view";
    std::filesystem::create_directories(folder);
    {
        // Writes a 3-byte file for openDataFile to find.
        std::FILE* file = std::fopen((folder / "data.bin").c_str(), "wb");
        std::fputs("abc", file);
        std::fclose(file);
    }
    TestEditor editor(panel(knob(1, 0)));
    // The controller's folder is the temporary folder plus a trailing slash. Each char is copied
    // into a char16_t.
    editor.controller.folder = std::u16string(u"") + [&]
    {
        std::u16string wide;
        for (char c : folder.string() + "/")
            wide.push_back(static_cast<char16_t>(c));
        return wide;
    }();
    auto& legacy = static_cast<vexa::IMpUserInterfaceHost&>(*editor.View(1));
    vexa::IProtectedFile* file = nullptr;
    // The bare name is expanded through the controller's folder. The file opens and reports a size
    // of 3.
    ASSERT_EQ(legacy.openDataFile(u"data.bin", &file), 0);
    ASSERT_NE(file, nullptr);
    int32_t size = 0;
    file->fileSize(&size);
    EXPECT_EQ(size, 3);
    file->closeFile();
    // A file that cannot be found returns -1 and sets the out pointer to null.
    EXPECT_EQ(legacy.openDataFile(u"missing.bin", &file), -1);
    EXPECT_EQ(file, nullptr);
    std::u16string small(4, u'#');
    // Four units cannot hold the expanded path, so the call returns nonzero.
    EXPECT_NE(legacy.expandFilePath(u"data.bin", 4, small.data()), 0); // too small: refused
    std::filesystem::remove_all(folder);
}

TEST(ModuleView, WithoutAControllerHostCallsFailQuietly)
{
    // The false argument builds the editor without a controller. Calls that need one then return
    // -1.
    TestEditor editor(panel(knob(1, 0)), false);
    auto& legacy = static_cast<vexa::IMpUserInterfaceHost&>(*editor.View(1));
    const uint8_t byte = 1;
    EXPECT_EQ(legacy.postMessageToAudio(1, 1, &byte), -1);
    vexa::IProtectedFile* file = nullptr;
    EXPECT_EQ(legacy.openDataFile(u"x", &file), -1);
}

TEST(ModuleView, ResourcesAreLookedUpWithThePanelsSkin)
{
    TestEditor editor(R"({"gui":{"skin":"Halvane 64X","modules":[)" + knob(1, 0) + "]}}");
    auto& host2 = static_cast<vexa::IMpUserInterfaceHost2&>(*editor.View(1));
    vexa_sdk::MpString out;
    // A resource that is not found returns -1. A null output returns -2, and the skin named in the
    // panel is reported by the root.
    EXPECT_EQ(host2.locateResource("no-such-resource-anywhere", "Image", &out), -1);
    EXPECT_EQ(host2.locateResource("no-such-resource-anywhere", "Image", nullptr), -2);
    EXPECT_EQ(editor.Root().GetSkinName(), "Halvane 64X");
}

} // namespace
