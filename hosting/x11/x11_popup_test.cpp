// Menus and the text box on a real X server, driven by XTest input in the order a user gives it:
// the press that opens a popup, the popup opening, then the release and whatever follows. Steps run
// from the frame's ticks, so the same script drives a popup whether or not popUp returns at once.
#include "hosting/testing/x11_frame_fixture.h"

#include "hosting/testing/counting_completion.h"

#include "sdk/mp_string.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <clocale>
#include <string>

using namespace VexaGuiHosting;
using namespace hosting_testing;

namespace
{
using Completion = CountingCompletion;

// Where the frame's popups land: the menu made at view point (20, 10) opens at this screen point,
// its items 20 pixels high; the text box made at (10, 10, 110, 30) covers (59, 70) to (160, 92).
constexpr int kMenuX = kParentX + 20;
constexpr int kMenuY = kParentY + 10;
// Inside the editor, outside every popup.
constexpr int kElsewhereX = kParentX + 180;
constexpr int kElsewhereY = kParentY + 90;

struct Popups : X11Frame
{
    vexa_gui::IMpPlatformMenu* makeMenu(MP1_RECT at, int32_t items, int32_t breakEvery = 0,
                                        const std::string& prefix = "Item ")
    {
        void* out = nullptr;
        frame->newPopupMenu(&at, &out);
        auto* m = static_cast<vexa_gui::IMpPlatformMenu*>(out);
        for (int32_t i = 0; i < items; ++i)
            m->appendItem((prefix + std::to_string(i + 1)).c_str(), (i + 1) * 11,
                          breakEvery > 0 && i > 0 && i % breakEvery == 0 ? 0x2 : 0);
        return m;
    }
    vexa_gui::IMpPlatformText* makeBox(const std::string& text, MP1_RECT at = {10, 10, 110, 30})
    {
        void* out = nullptr;
        frame->newTextEntry(&at, &out);
        auto* t = static_cast<vexa_gui::IMpPlatformText*>(out);
        t->putText(text.c_str());
        return t;
    }
    // The text box's answer: its text when confirmed; recorded in `done.inside`.
    void recordText(vexa_gui::IMpPlatformText*& box)
    {
        done.inside = [&]
        {
            vexa_sdk::MpString s;
            box->fetchText(&s);
            text = s.str();
        };
    }
    int presses() const
    {
        int n = 0;
        for (const PointerCall& c : view.pointer)
            n += c.kind == 'p' ? 1 : 0;
        return n;
    }
    // The newest popup: the top-most child of the root.
    Window topWindow()
    {
        Window root = 0;
        Window parentWindow = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        XSync(input.get(), False);
        XQueryTree(input.get(), DefaultRootWindow(input.get()), &root, &parentWindow, &children, &n);
        const Window top = n > 0 ? children[n - 1] : 0;
        if (children != nullptr)
            XFree(children);
        return top;
    }
    PixelRect screenRectOf(Window w)
    {
        XWindowAttributes a{};
        XGetWindowAttributes(input.get(), w, &a);
        return {a.x, a.y, a.x + a.width, a.y + a.height};
    }

    // Presses button 1 on a drop-down field (at the menu's place) that opens a menu of three items
    // under the pointer, over its first item, as the press arrives; the answer's item is `chosen`.
    void pressOnADropDown()
    {
        done.inside = [this] { chosen = menu->chosenId(); };
        view.onPointer = [this](const PointerCall& c)
        {
            if (c.kind == 'p' && menu == nullptr)
            {
                menu = makeMenu({20, 10, 120, 30}, 3);
                menu->popUp(&done);
            }
        };
        input.movePointer(kMenuX + 5, kMenuY + 5);
        input.button(1, true);
    }

    Completion& done = completion();
    std::string text;
    vexa_gui::IMpPlatformMenu* menu = nullptr; // pressOnADropDown's
    int32_t chosen = -1;
};
} // namespace

TEST_F(Popups, TheReleaseOfTheClickThatOpensADropDownChoosesNothing)
{
    bool openAfterRelease = false;
    pressOnADropDown();
    script({{10, [&] { input.button(1, false); }},
            {40, [&] { openAfterRelease = done.results.empty(); }},
            {42, [&] { input.movePointer(kMenuX + 5, kMenuY + 25); }},
            {46, [&] { click(); }},
            {400, [&] { press(XK_Escape); }}});
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_TRUE(openAfterRelease);
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(chosen, 22); // the item clicked, not the one under the opening release
    menu->release();
}

TEST_F(Popups, APressOnADropDownADragOntoAnItemAndTheReleaseThereChooseIt)
{
    pressOnADropDown();
    script({{10, [&] { input.movePointer(kMenuX + 5, kMenuY + 45); }}, // the third item, held
            {14, [&] { input.button(1, false); }},
            {400, [&] { press(XK_Escape); }}});
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(chosen, 33);
    menu->release();
}

// A wheel notch comes as a press and a release of button 4 or 5 (6 and 7 sideways): over an item it
// chooses nothing, elsewhere it closes nothing.
TEST_F(Popups, TheWheelNeitherChoosesNorClosesAMenu)
{
    const struct
    {
        const char* where;
        int x, y;
    } places[] = {{"over the second item", kMenuX + 5, kMenuY + 25}, {"outside", kElsewhereX, kElsewhereY}};
    for (const auto& place : places)
    {
        Completion& answered = completion();
        vexa_gui::IMpPlatformMenu* menu = makeMenu({20, 10, 120, 30}, 3);
        bool openAfterWheel = false;
        script({{10, [&] { input.movePointer(place.x, place.y); }},
                {14, [&] { click(4); }},
                {18, [&] { click(5); }},
                {22, [&] { click(6); }},
                {30, [&] { openAfterWheel = answered.results.empty(); }},
                {32, [&] { press(XK_Escape); }}});
        menu->popUp(&answered);
        ASSERT_TRUE(tickUntil([&] { return !answered.results.empty(); })) << place.where;
        EXPECT_TRUE(openAfterWheel) << place.where;
        EXPECT_EQ(answered.results, (std::vector<int32_t>{-3})) << place.where;
        menu->release();
    }
}

TEST_F(Popups, TheWheelOutsideTheTextBoxLeavesItOpen)
{
    vexa_gui::IMpPlatformText* box = makeBox("kept");
    recordText(box);
    input.movePointer(kElsewhereX, kElsewhereY);
    bool openAfterWheel = false;
    script({{10, [&] { click(4); }},
            {14, [&] { click(5); }},
            {20, [&] { openAfterWheel = done.results.empty(); }},
            {22, [&] { press(XK_Escape); }}});
    box->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_TRUE(openAfterWheel);
    EXPECT_EQ(done.results, (std::vector<int32_t>{-3}));
    box->release();
}

TEST_F(Popups, WhileAMenuIsOpenAClickOnTheEditorOnlyClosesIt)
{
    vexa_gui::IMpPlatformMenu* menu = makeMenu({20, 10, 120, 30}, 2);
    input.movePointer(kElsewhereX, kElsewhereY);
    script({{10, [&] { click(); }}, {400, [&] { press(XK_Escape); }}});
    menu->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{-3}));
    EXPECT_EQ(presses(), 0); // the click never reached the editor's views
    menu->release();
}

TEST_F(Popups, PopUpReturnsAtOnceAndTheAnswerComesFromTheTicks)
{
    vexa_gui::IMpPlatformText* box = makeBox("");
    recordText(box);
    script({{10, [&] { input.typeText("x"); }}, {14, [&] { press(XK_Return); }}, {400, [&] {
                                                                                      press(XK_Escape);
                                                                                  }}});
    box->popUp(&done);
    EXPECT_TRUE(done.results.empty()); // nothing waits inside popUp
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(text, "x");
    box->release();
}

TEST_F(Popups, AClickOutsideTheTextBoxConfirmsItAndReachesNoView)
{
    vexa_gui::IMpPlatformText* box = makeBox("kept");
    recordText(box);
    input.movePointer(kElsewhereX, kElsewhereY);
    script({{10, [&] { click(); }}, {400, [&] { press(XK_Escape); }}});
    box->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(presses(), 0);
    box->release();
}

TEST_F(Popups, WhenAMenuOverTheTextBoxClosesTheBoxOwnsThePointerAgain)
{
    vexa_gui::IMpPlatformText* box = makeBox("kept");
    recordText(box);
    vexa_gui::IMpPlatformMenu* menu = makeMenu({20, 40, 120, 60}, 2);
    Completion& menuDone = completion();
    input.movePointer(kElsewhereX, kElsewhereY);
    script({{5, [&] { box->popUp(&done); }},
            {10, [&] { menu->popUp(&menuDone); }},
            {20, [&] { press(XK_Escape); }}, // closes the menu only
            {30, [&] { click(); }},          // outside the box: confirms it
            {400, [&] { press(XK_Escape); }}});
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(menuDone.results, (std::vector<int32_t>{-3}));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(presses(), 0);
    menu->release();
    box->release();
}

TEST_F(Popups, MenusTakeArrowKeysReturnAndEscape)
{
    vexa_gui::IMpPlatformMenu* menu = makeMenu({20, 10, 120, 30}, 3);
    int32_t chosen = -1;
    done.inside = [&] { chosen = menu->chosenId(); };
    script({{10, [&] { press(XK_Down); }},
            {14, [&] { press(XK_Down); }},
            {18, [&] { press(XK_Up); }},
            {22, [&] { press(XK_Down); }},
            {26, [&] { press(XK_Return); }},
            {400, [&] { press(XK_Escape); }}});
    menu->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(chosen, 22);

    script({{10, [&] { press(XK_Escape); }}});
    menu->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return done.results.size() == 2; }));
    EXPECT_EQ(done.results.back(), -3);
    menu->release();
}

TEST_F(Popups, ALongListBreaksIntoColumnsAndStaysOnTheScreen)
{
    // The editor near the screen's bottom-right corner: the menu must flip up and move left.
    XMoveWindow(input.get(), parent, 800, 650);
    XSync(input.get(), False);
    vexa_gui::IMpPlatformMenu* menu = makeMenu({20, 10, 120, 30}, 30, 24, "A longer item name ");
    int32_t chosen = -1;
    done.inside = [&] { chosen = menu->chosenId(); };
    PixelRect placed;
    script({{10,
             [&]
             {
                 placed = screenRectOf(topWindow());
                 // The first item of the second column (item 25), a quarter from the right edge.
                 input.movePointer(placed.right - placed.width() / 4, placed.top + 10);
             }},
            {14, [&] { click(); }},
            {400, [&] { press(XK_Escape); }}});
    menu->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_GE(placed.left, 0);
    EXPECT_GE(placed.top, 0);
    EXPECT_LE(placed.right, 1024);
    EXPECT_LE(placed.bottom, 768);
    EXPECT_EQ(placed.height(), 24 * 20);
    EXPECT_EQ(chosen, 25 * 11);
    menu->release();
}

TEST_F(Popups, TheTextBoxEditsAtTheCaretWithCursorKeysAndSelection)
{
    vexa_gui::IMpPlatformText* box = makeBox("hello");
    recordText(box);
    std::map<int, std::function<void()>> steps;
    int step = 10;
    const auto key = [&](unsigned long sym, bool shift = false)
    {
        steps[step] = [this, sym, shift]
        {
            if (shift)
                input.key(XK_Shift_L, true);
            press(sym);
            if (shift)
                input.key(XK_Shift_L, false);
        };
        step += 4;
    };
    key(XK_End);
    key(XK_Left);
    key(XK_Left);
    key(XK_BackSpace); // "helo"
    key(XK_Home);
    key(XK_Delete);  // "elo"
    key(XK_X, true); // "Xelo"
    key(XK_Right);
    key(XK_End, true); // "lo" selected
    key(XK_y);         // "Xey"
    key(XK_Return);
    steps[400] = [this] { press(XK_Escape); };
    script(std::move(steps));
    box->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(text, "Xey");
    box->release();
}

TEST_F(Popups, PasteInsertsTheClipboardsText)
{
    Display* d = input.get();
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Window owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, owner, CurrentTime);
    XSync(d, False);
    // The clipboard's owner answers each request with "pasted \xC3\xA9" (UTF-8).
    const auto serve = [d, utf8]
    {
        while (XPending(d) > 0)
        {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& r = e.xselectionrequest;
            const std::string value = "pasted \xC3\xA9";
            XChangeProperty(d, r.requestor, r.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(value.data()),
                            static_cast<int>(value.size()));
            XEvent reply{};
            reply.xselection = {SelectionNotify, 0,        True,       d,     r.requestor,
                                r.selection,     r.target, r.property, r.time};
            XSendEvent(d, r.requestor, False, 0, &reply);
            XFlush(d);
        }
    };
    vexa_gui::IMpPlatformText* box = makeBox("old");
    recordText(box);
    std::map<int, std::function<void()>> steps{{10,
                                                [this]
                                                {
                                                    input.key(XK_Control_L, true);
                                                    press(XK_v);
                                                    input.key(XK_Control_L, false);
                                                }},
                                               {60, [this] { press(XK_Return); }},
                                               {400, [this] { press(XK_Escape); }}};
    for (int s = 11; s < 60; ++s)
        steps[s] = serve;
    script(std::move(steps));
    box->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(text, "pasted \xC3\xA9");
    box->release();
    XDestroyWindow(d, owner);
}

TEST_F(Popups, DeadKeysComposeThroughTheInputMethod)
{
    // A host sets its locale; the input method composes by it.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    Display* d = input.get();
    // A free key code becomes a dead acute for the test's duration.
    int low = 0;
    int high = 0;
    XDisplayKeycodes(d, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &perCode);
    int freeCode = 0;
    for (int code = high; code >= low && freeCode == 0; --code)
    {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        if (empty)
            freeCode = code;
    }
    XFree(map);
    ASSERT_NE(freeCode, 0);
    KeySym dead = XK_dead_acute;
    XChangeKeyboardMapping(d, freeCode, 1, &dead, 1);
    XSync(d, False);

    vexa_gui::IMpPlatformText* box = makeBox("");
    recordText(box);
    const auto tap = [this, d, freeCode]
    {
        XTestFakeKeyEvent(d, static_cast<unsigned>(freeCode), True, CurrentTime);
        XTestFakeKeyEvent(d, static_cast<unsigned>(freeCode), False, CurrentTime);
        XSync(d, False);
    };
    script({{10, tap},
            {14, [this] { input.typeText("e"); }},
            {18, [this] { press(XK_Return); }},
            {400, [this] { press(XK_Escape); }}});
    box->popUp(&done);
    tickUntil([&] { return !done.results.empty(); });
    KeySym nothing = NoSymbol;
    XChangeKeyboardMapping(d, freeCode, 1, &nothing, 1);
    XSync(d, False);
    std::setlocale(LC_CTYPE, before.c_str());
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(text, "\xC3\xA9"); // é
    box->release();
}

TEST_F(Popups, TheTextBoxDrawsItsTextAtTheRequestedHeight)
{
    constexpr int kHeight = 40;
    void* out = nullptr;
    const MP1_RECT at{10, 0, 190, 90};
    frame->newTextEntry(&at, &out);
    auto* box = static_cast<vexa_gui::IMpPlatformText*>(out);
    box->setFontHeight(kHeight);
    box->putText("H");
    int inkRows = 0;
    script({{10, [this] { press(XK_End); }}, // no selection: black text on white
            {20,
             [&]
             {
                 const Window w = topWindow();
                 const PixelRect r = screenRectOf(w);
                 // Left of the caret: the letter's columns only.
                 for (int y = 0; y < r.height(); ++y)
                 {
                     bool ink = false;
                     for (int x = 2; x < 22 && !ink; ++x)
                         ink = input.pixel(w, x, y) < 0x404040;
                     inkRows += ink ? 1 : 0;
                 }
             }},
            {24, [this] { press(XK_Escape); }},
            {400, [this] { press(XK_Escape); }}});
    box->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    // A capital is about 0.7 of the character height.
    EXPECT_GE(inkRows, kHeight * 65 / 100);
    EXPECT_LE(inkRows, kHeight * 80 / 100);
    box->release();
}

namespace
{
// One key a few ticks apart, with Control or Shift held when asked, from tick 10 on.
struct KeyScript
{
    void key(X11Frame& f, unsigned long sym, unsigned long modifier = 0)
    {
        steps[step] = [&f, sym, modifier]
        {
            if (modifier != 0)
                f.input.key(modifier, true);
            f.press(sym);
            if (modifier != 0)
                f.input.key(modifier, false);
        };
        step += 6;
    }
    void then(std::function<void()> s)
    {
        steps[step] = std::move(s);
        step += 6;
    }
    std::map<int, std::function<void()>> steps;
    int step = 10;
};
} // namespace

TEST_F(Popups, AMultiLineBoxMovesByLinesAndHomeAndEndKeepToTheLine)
{
    vexa_gui::IMpPlatformText* box = makeBox("one\ntwo\nthree", {10, 10, 110, 70});
    box->setTextAlign(0x10000);
    recordText(box);
    KeyScript s;
    s.key(*this, XK_Home, XK_Control_L);
    s.key(*this, XK_Up); // on the first line: stays
    s.key(*this, XK_a);
    s.key(*this, XK_Home);
    s.key(*this, XK_Down);
    s.key(*this, XK_End);
    s.key(*this, XK_x);
    s.key(*this, XK_Home);
    s.key(*this, XK_Down);
    s.key(*this, XK_y);
    s.key(*this, XK_Down); // on the last line: stays
    s.key(*this, XK_End, XK_Control_L);
    s.key(*this, XK_z);
    s.then([this] { click(); }); // outside the box: confirms
    s.steps[400] = [this] { press(XK_Escape); };
    input.movePointer(kElsewhereX, kElsewhereY);
    script(std::move(s.steps));
    box->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(text, "aone\ntwox\nythreez");
    box->release();
}

// A box two lines high holding six: the caret's line is always shown. The last two lines are long,
// the others short, so ink on the box's right half tells which lines show.
TEST_F(Popups, AMultiLineBoxScrollsToTheCaretsLine)
{
    vexa_gui::IMpPlatformText* box = makeBox("w\nw\nw\nw\nwwwwwwwwww\nwwwwwwwwww", {10, 10, 110, 40});
    box->setTextAlign(0x10000);
    const auto inkOnTheRight = [this]
    {
        const Window w = topWindow();
        const PixelRect r = screenRectOf(w);
        for (int y = 2; y < r.height() - 2; ++y)
            for (int x = r.width() / 2; x < r.width() - 3; ++x)
                if (input.pixel(w, x, y) < 0x404040)
                    return true;
        return false;
    };
    bool atTheEnd = false;
    bool atTheStart = true;
    KeyScript s;
    s.key(*this, XK_End, XK_Control_L); // no selection, the caret on the last line
    s.then([&] { atTheEnd = inkOnTheRight(); });
    s.key(*this, XK_Home, XK_Control_L);
    s.then([&] { atTheStart = inkOnTheRight(); });
    s.key(*this, XK_Escape);
    s.steps[400] = [this] { press(XK_Escape); };
    script(std::move(s.steps));
    box->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_TRUE(atTheEnd);
    EXPECT_FALSE(atTheStart);
    box->release();
}

// Cut and copy put the selection on the clipboard, which the editor serves after the box closed.
TEST_F(Popups, CutAndCopyPutTheSelectionOnTheClipboard)
{
    vexa_gui::IMpPlatformText* box = makeBox("abc"); // opens with all of it selected
    recordText(box);
    KeyScript s;
    s.key(*this, XK_x, XK_Control_L); // "", the clipboard "abc"
    s.key(*this, XK_End);             // nothing selected: typing adds to what the cut left
    s.key(*this, XK_x);
    s.key(*this, XK_v, XK_Control_L); // "xabc"
    s.step += 20;                     // the paste comes back through the server
    s.key(*this, XK_Left, XK_Shift_L);
    s.key(*this, XK_Left, XK_Shift_L);
    s.key(*this, XK_Insert, XK_Control_L); // copies "bc"
    s.key(*this, XK_End);
    s.key(*this, XK_Insert, XK_Shift_L); // "xabcbc"
    s.step += 20;
    s.key(*this, XK_Return);
    s.steps[400] = [this] { press(XK_Escape); };
    script(std::move(s.steps));
    box->popUp(&done);
    ASSERT_TRUE(tickUntil([&] { return !done.results.empty(); }));
    EXPECT_EQ(text, "xabcbc");
    box->release();

    // Another client reads the clipboard.
    Display* d = input.get();
    const Window reader = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(d, "TS_TEST_CLIPBOARD", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False), property,
                      reader, CurrentTime);
    XFlush(d);
    XEvent notify{};
    bool answered = false; // the predicate is asked once more after it said yes
    ASSERT_TRUE(tickUntil(
        [&]
        {
            answered = answered || XCheckTypedWindowEvent(d, reader, SelectionNotify, &notify) != 0;
            return answered;
        }));
    ASSERT_EQ(notify.xselection.property, property);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, reader, property, 0, 1024, True, AnyPropertyType, &type, &format, &count,
                       &remaining, &data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), "bc");
    if (data != nullptr)
        XFree(data);
    XDestroyWindow(d, reader);
}
