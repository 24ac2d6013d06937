/*
 * Drives the platform menu, text box, file chooser and OK/Cancel box through a DrawingFrame on the
 * headless backend, whose fields script each answer and record what was asked. The Dialogs fixture
 * builds a frame with a container view, a window and a queue service on manual timers, and creates
 * dialogs through the frame's factory members. The tests check what each dialog hands the backend
 * and the result codes the completion collects (0 for an answer, -3 for a cancel). They also check
 * that dialogs stay alive while open and cancel once their frame or window is gone.
 */
#include "hosting/drawing_frame.h"
#include "hosting/file_dialog.h"
#include "hosting/platform_menu.h"
#include "hosting/platform_text_entry.h"

#include "hosting/testing/counting_completion.h"
#include "hosting/testing/fake_root_view.h"
#include "hosting/testing/headless_window_backend.h"
#include "hosting/testing/manual_frame_timers.h"

#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VexaGuiHosting;
using namespace hosting_testing;

namespace
{
using Completion = CountingCompletion;

struct Dialogs : ::testing::Test
{
    // The {100, 100} given to the backend shows up as the (100, 100) that the menu placement test
    // adds to the scaled corner.
    explicit Dialogs(double dpi = 96.0) : backend(200, 100, dpi, {100, 100})
    {
        useManualFrameTimers();
        frame.CreateContainerView(view.unknown());
        frame.CreateWindowAndDevice(1);
        frame.SetQueueService([this] { ++ticks; });
    }
    // Calls one of the frame's dialog factories through a member pointer, expects it to answer 0,
    // and casts the produced object to the interface the test names.
    template <class I> I* make(int32_t (DrawingFrameBase::*maker)(const MP1_RECT*, void**), MP1_RECT r)
    {
        void* out = nullptr;
        EXPECT_EQ((frame.*maker)(&r, &out), 0);
        return static_cast<I*>(out);
    }
    vexa_gui::IMpPlatformMenu* menu(MP1_RECT r = {10, 20, 30, 40})
    {
        return make<vexa_gui::IMpPlatformMenu>(&DrawingFrameBase::newPopupMenu, r);
    }

    HeadlessWindowBackend backend;
    FakeRootView view;
    DrawingFrame frame{backend};
    Completion done;
    int ticks = 0;
};

struct Dialogs144 : Dialogs
{
    Dialogs144() : Dialogs(144.0) {}
};
} // namespace

TEST_F(Dialogs, MenuItemsAndSubmenusGetPositionsAndTheChoiceReportsItsId)
{
    auto* m = menu();
    // Before any popUp the chosen id is -1.
    EXPECT_EQ(m->chosenId(), -1);
    // Flag 0x10 adds a sub-menu header that the following items go into, and 0x20 ends it without
    // adding an entry: item 5 takes position 1, item 7 inside the sub-menu takes position 2, and
    // item 9 takes position 3.
    const std::pair<int32_t, int32_t> items[] = {{5, 0}, {0, 0x10}, {7, 0}, {0, 0x20}, {9, 0}};
    for (const auto& [id, flags] : items)
        m->appendItem("item", id, flags);
    const auto& root = static_cast<PGCC_PlatformMenu*>(m)->entries();
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root[0].command, 1);
    EXPECT_TRUE(root[1].isSubmenu);
    EXPECT_EQ(root[1].command, 0);
    ASSERT_EQ(root[1].submenu.size(), 1u);
    EXPECT_EQ(root[1].submenu[0].command, 2);
    EXPECT_EQ(root[2].command, 3);

    // Answering position 2 picks item 7, so chosenId reports the id rather than the position, and
    // the callback hears 0.
    backend.menuAnswer = [](const MenuRequest&) { return 2; };
    EXPECT_EQ(m->popUp(&done), 0);
    EXPECT_EQ(m->chosenId(), 7);
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));

    // A cancelled menu sets the chosen id to 0 and reports -3.
    backend.menuAnswer = [](const MenuRequest&) { return 0; };
    m->popUp(&done);
    EXPECT_EQ(m->chosenId(), 0);
    EXPECT_EQ(done.results, (std::vector<int32_t>{0, -3}));
    m->release();
}

TEST_F(Dialogs, MenuFlagsAlignmentAndUnbalancedSubmenuEnds)
{
    auto* m = menu();
    m->appendItem("a", 1, 0x20); // an end without a start never pops the root
    m->appendItem("b", 2, 0x20);
    m->appendItem("checked", 3, 0x4);
    m->appendItem("", 4, 0x8);
    m->appendItem("grey", 5, 0x1 | 0x2);
    const auto& root = static_cast<PGCC_PlatformMenu*>(m)->entries();
    ASSERT_EQ(root.size(), 3u); // "a" and "b" carried 0x20 alone: no items
    EXPECT_TRUE(root[0].checked);
    EXPECT_TRUE(root[1].separator);
    EXPECT_EQ(root[1].command, 2); // a separator takes a position
    EXPECT_TRUE(root[2].grayed && root[2].columnBreak);

    // Values other than 0 and 2, such as 7, align right like 1.
    const std::pair<int32_t, MenuAlign> aligns[] = {
        {0, MenuAlign::Left}, {1, MenuAlign::Right}, {2, MenuAlign::Centre}, {7, MenuAlign::Right}};
    for (const auto& [value, align] : aligns)
    {
        m->setHorizontalAlign(value);
        EXPECT_EQ(static_cast<PGCC_PlatformMenu*>(m)->align(), align);
    }
    // A position the menu never had cancels.
    backend.menuAnswer = [](const MenuRequest&) { return 99; };
    m->popUp(&done);
    EXPECT_EQ(m->chosenId(), 0);
    EXPECT_EQ(done.results, (std::vector<int32_t>{-3}));
    m->release();
}

TEST_F(Dialogs144, TheMenuOpensAtItsRectanglesCornerOnTheScreen)
{
    auto* m = menu({10.5f, 20.5f, 50, 60});
    m->appendItem("x", 1, 0);
    MenuRequest seen;
    backend.menuAnswer = [&](const MenuRequest& r)
    {
        seen = r;
        return 1;
    };
    m->popUp(&done);
    EXPECT_EQ(seen.screenPoint, (PixelPoint{115, 130})); // (15.75, 30.75) truncated, + (100, 100)
    EXPECT_FLOAT_EQ(seen.scale, 1.5f);
    m->release();
}

TEST_F(Dialogs, AMenuReleasedFromItsOwnCallbackLivesUntilPopUpReturns)
{
    auto* m = menu();
    m->appendItem("x", 42, 0);
    backend.menuAnswer = [](const MenuRequest&) { return 1; };
    int32_t seenInside = 0;
    // Releasing the last reference inside completed must not free the menu before popUp returns,
    // so chosenId is still readable there.
    done.inside = [&]
    {
        m->release(); // the holder's last reference
        seenInside = m->chosenId();
    };
    EXPECT_EQ(m->popUp(&done), 0);
    EXPECT_EQ(seenInside, 42);
    EXPECT_EQ(done.results.size(), 1u);
}

TEST(TextEntry, AlignmentAndPlacement)
{
    const float rect[4] = {10.2f, 20.2f, 110.2f, 40.2f};
    PGCC_PlatformTextEntry entry(nullptr, rect, 1.5f);
    const TextBoxRequest box = entry.placement({100, 100});
    EXPECT_EQ(box.screenRect, (PixelRect{109, 120, 209, 142})); // 100 x 22 at (109, 120)
    EXPECT_EQ(box.fontPixelHeight, 18);
    struct Case
    {
        int32_t value;
        int32_t alignment;
        bool multiLine;
    };
    // The cases agree with an alignment taken from the value's low two bits and multi-line text
    // from bit 0x10000: 0x1FFFF gives 3 and multi-line, while 0x20000 gives 0 and single-line.
    for (const Case& c :
         {Case{0x10001, 1, true}, Case{0x20000, 0, false}, Case{2, 2, false}, Case{0x1FFFF, 3, true}})
    {
        entry.setTextAlign(c.value);
        EXPECT_EQ(entry.placement({}).alignment, c.alignment);
        EXPECT_EQ(entry.placement({}).multiLine, c.multiLine);
    }
    // The font height is scaled like the rectangle: 20 at a scale of 1.5 gives 30.
    entry.setFontHeight(20);
    EXPECT_EQ(entry.placement({}).fontPixelHeight, 30);
}

TEST_F(Dialogs, TheTextBoxKeepsOrReplacesTheTextOnce)
{
    auto* t = make<vexa_gui::IMpPlatformText>(&DrawingFrameBase::newTextEntry, {1, 2, 3, 4});
    t->putText("old");
    backend.textAnswer = "new text";
    t->popUp(&done);
    vexa_sdk::MpString s;
    EXPECT_EQ(t->fetchText(&s), 0);
    EXPECT_EQ(s.str(), "new text");
    // With no text answer the box is cancelled, -3 is reported, and the earlier text stays.
    backend.textAnswer.reset();
    t->popUp(&done);
    t->fetchText(&s);
    EXPECT_EQ(s.str(), "new text");
    EXPECT_EQ(done.results, (std::vector<int32_t>{0, -3}));
    // A null string is refused with -2 rather than written.
    EXPECT_EQ(t->fetchText(nullptr), -2);
    // One box at a time: a second one opened while the first is open is cancelled.
    auto* second = make<vexa_gui::IMpPlatformText>(&DrawingFrameBase::newTextEntry, {1, 2, 3, 4});
    Completion inner;
    backend.textAnswer = "x";
    // keepOpen leaves the first box open after popUp, so the second one meets it still open.
    backend.keepOpen = true;
    t->popUp(&done);
    second->popUp(&inner);
    EXPECT_EQ(inner.results, (std::vector<int32_t>{-3}));
    // answerOpen delivers the scripted answer to the box still open, which then reports 0.
    EXPECT_TRUE(backend.answerOpen());
    EXPECT_EQ(done.results.back(), 0);
    second->release();
    t->release();
}

// A name typed without an extension gets the first type's, the type the chooser shows first (the
// preset commands list first the type the program lists read); "every file" names no extension,
// so a list that starts with it takes the next type that names one, not "name.*".
TEST_F(Dialogs, TheDefaultExtensionIsTheFirstTypesPassingOverEveryFileTypes)
{
    const struct
    {
        std::vector<std::string> types;
        std::string defaultExtension;
    } cases[] = {
        {{"vstpreset", "fxp", "aupreset", "xmlpreset", "*"}, "vstpreset"},
        {{"*", "xmlpreset,fxp", "wav"}, "xmlpreset"},
        {{"fxp,fxb", "*,*"}, "fxp"},
        {{"*"}, ""},
    };
    for (const auto& c : cases)
    {
        void* out = nullptr;
        // Each case gets a new save dialog, so no types carry over from the one before.
        frame.newFileDialog(1, &out);
        auto* f = static_cast<vexa_gui::IMpFileDialog*>(out);
        for (const std::string& type : c.types)
            f->appendFileType(type.c_str(), "");
        f->popUp(&done);
        ASSERT_FALSE(backend.fileChoosers.empty());
        // The case's last type is printed to tell a failing case apart.
        EXPECT_EQ(backend.fileChoosers.back().defaultExtension, c.defaultExtension) << c.types.back();
        f->release();
    }
}

TEST_F(Dialogs, FileTypesAreOfferedWithPatternsAndTheFirstNamedExtension)
{
    void* out = nullptr;
    // Kind 1 makes a save chooser, as r.save checks below.
    frame.newFileDialog(1, &out);
    auto* f = static_cast<vexa_gui::IMpFileDialog*>(out);
    f->appendFileType("*", "");
    f->appendFileType("xmlpreset,fxp", "Presets");
    f->appendFileType("wav", "");
    const std::string longName(1000, 'n');
    f->setStartFileName(longName.c_str());
    f->setStartFolder("/home/user");
    backend.fileAnswer = "/tmp/a.fxp";
    f->popUp(&done);
    ASSERT_EQ(backend.fileChoosers.size(), 1u);
    const FileChooserRequest& r = backend.fileChoosers[0];
    EXPECT_TRUE(r.save);
    ASSERT_EQ(r.types.size(), 3u);
    // An empty description for "*" becomes "All Files", and the pattern list adds "*." to the
    // extension.
    EXPECT_EQ(r.types[0].description, "All Files (*.*)");
    EXPECT_EQ(r.types[0].extensions, (std::vector<std::string>{"*"}));
    EXPECT_EQ(r.types[1].description, "Presets (*.xmlpreset,*.fxp)");
    EXPECT_EQ(r.types[1].extensions, (std::vector<std::string>{"xmlpreset", "fxp"}));
    EXPECT_EQ(r.types[2].description, "wav Files (*.wav)");
    // The "*" type comes first, so the default extension comes from the second type's first entry.
    EXPECT_EQ(r.defaultExtension, "xmlpreset");
    EXPECT_EQ(r.startFileName, longName); // no fixed-size buffer cuts it
    EXPECT_EQ(r.startFolder, "/home/user");
    vexa_sdk::MpString path;
    f->chosenPath(&path);
    EXPECT_EQ(path.str(), "/tmp/a.fxp");
    backend.fileAnswer.reset();
    f->popUp(&done);
    f->chosenPath(&path);
    EXPECT_EQ(path.str(), "/tmp/a.fxp"); // a cancelled chooser keeps the previous path
    EXPECT_EQ(done.results, (std::vector<int32_t>{0, -3}));
    EXPECT_EQ(f->chosenPath(nullptr), -2);
    f->release();
}

TEST_F(Dialogs, OkCancelReportsTheAnswerOnce)
{
    void* out = nullptr;
    frame.newOkCancelBox(0, &out);
    auto* box = static_cast<vexa_gui::IMpOkCancelDialog*>(out);
    box->setCaption("Save");
    box->setMessage("Overwrite?");
    backend.okAnswer = true;
    box->popUp(&done);
    backend.okAnswer = false;
    box->popUp(&done);
    EXPECT_EQ(done.results, (std::vector<int32_t>{0, -3}));
    // Each popUp records the caption and then the message, so two opens give the pair twice.
    EXPECT_EQ(backend.okCancelTexts, (std::vector<std::string>{"Save", "Overwrite?", "Save", "Overwrite?"}));
    box->release();
}

TEST(DialogLifetime, ADialogThatOutlivesItsFrameCancels)
{
    useManualFrameTimers();
    HeadlessWindowBackend backend;
    Completion done;
    void* menu = nullptr;
    void* file = nullptr;
    void* box = nullptr;
    {
        // The frame lives only in this block; the three dialogs outlive it through the references
        // the test still holds.
        DrawingFrame frame(backend);
        frame.CreateWindowAndDevice(1);
        const MP1_RECT r{0, 0, 1, 1};
        frame.newPopupMenu(&r, &menu);
        frame.newFileDialog(0, &file);
        frame.newOkCancelBox(0, &box);
    }
    backend.menuAnswer = [](const MenuRequest&) { return 1; };
    backend.fileAnswer = "/x";
    backend.okAnswer = true;
    static_cast<vexa_gui::IMpPlatformMenu*>(menu)->appendItem("x", 1, 0);
    static_cast<vexa_gui::IMpPlatformMenu*>(menu)->popUp(&done);
    static_cast<vexa_gui::IMpFileDialog*>(file)->popUp(&done);
    static_cast<vexa_gui::IMpOkCancelDialog*>(box)->popUp(&done);
    // Each popUp finds no frame and cancels at once, and the backend is never asked for a menu.
    EXPECT_EQ(done.results, (std::vector<int32_t>{-3, -3, -3}));
    EXPECT_EQ(backend.menusRun, 0);
    static_cast<vexa_gui::IMpPlatformMenu*>(menu)->release();
    static_cast<vexa_gui::IMpFileDialog*>(file)->release();
    static_cast<vexa_gui::IMpOkCancelDialog*>(box)->release();
}

namespace
{
// Shaped like a string but answering no vexa::IString: what an entry must query before writing.
struct NotAString final : vexa::IString
{
    int32_t queryInterface(const vexa::MpGuid&, void** out) override
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    // Returns 1 without counting: the object lives on the stack and is never freed through
    // release.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    // Counts writes, so the test can prove nothing was assigned.
    int32_t assignBytes(const char*, int32_t) override { return ++written; }
    int32_t byteCount() override { return 0; }
    const char* bytes() override { return ""; }
    int32_t written = 0;
};
} // namespace

TEST_F(Dialogs, TextAndPathGoOnlyToWhatAnswersTheStringInterface)
{
    auto* t = make<vexa_gui::IMpPlatformText>(&DrawingFrameBase::newTextEntry, {1, 2, 3, 4});
    void* out = nullptr;
    frame.newFileDialog(0, &out);
    auto* f = static_cast<vexa_gui::IMpFileDialog*>(out);
    t->putText("text");
    NotAString impostor;
    EXPECT_EQ(t->fetchText(&impostor), -2);
    EXPECT_EQ(f->chosenPath(&impostor), -2);
    EXPECT_EQ(impostor.written, 0);
    vexa_sdk::MpString real;
    EXPECT_EQ(t->fetchText(&real), 0);
    EXPECT_EQ(real.str(), "text");
    f->release();
    t->release();
}

TEST_F(Dialogs, PopUpReturnsBeforeTheAnswerAndTheWindowGoingCancelsWhatIsOpen)
{
    // With keepOpen the answers wait, so popUp returns with nothing reported yet.
    backend.keepOpen = true;
    backend.menuAnswer = [](const MenuRequest&) { return 1; };
    backend.textAnswer = "new";
    backend.okAnswer = true;
    auto* m = menu();
    m->appendItem("x", 42, 0);
    auto* t = make<vexa_gui::IMpPlatformText>(&DrawingFrameBase::newTextEntry, {1, 2, 3, 4});
    void* out = nullptr;
    frame.newOkCancelBox(0, &out);
    auto* box = static_cast<vexa_gui::IMpOkCancelDialog*>(out);

    EXPECT_EQ(m->popUp(&done), 0);
    EXPECT_TRUE(done.results.empty()); // open: the answer comes later
    EXPECT_TRUE(backend.answerOpen());
    EXPECT_EQ(done.results, (std::vector<int32_t>{0}));
    EXPECT_EQ(m->chosenId(), 42);
    // Completing the menu closed the backend's popup once.
    EXPECT_EQ(backend.closeCount, 1);

    // Each keeps itself and the callback while open: the holder's reference may go first.
    m->popUp(&done);
    t->popUp(&done);
    box->popUp(&done);
    m->release();
    t->release();
    box->release();
    EXPECT_EQ(backend.openCount(), 3u);
    // Destroying the window cancels every popup still open, each reporting -3, and the backend
    // then has none open.
    frame.DestroyWindow();
    EXPECT_EQ(done.results, (std::vector<int32_t>{0, -3, -3, -3}));
    EXPECT_EQ(backend.openCount(), 0u);
    EXPECT_FALSE(backend.answerOpen());
}
