/*
 * Tests the Win32 popups end to end on the test thread. The first test checks how menu entries
 * become menu items. The rest open a menu, a text box, an OK/Cancel box and a file chooser over a
 * child window in a host window. Menus, boxes and choosers run Windows' own modal loops, so each
 * test acts on them through a WhileOpen timer step that fires inside that loop. It then pumps
 * until the answer arrives, or until the popup has closed without one.
 */
#include "hosting/win32/win32_window_backend.h"

#include "hosting/win32/win32_test_windows.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <filesystem>
#include <optional>

using namespace VexaGuiHosting;
using namespace win32_testing;

namespace
{
// The tests neither draw nor click, so the child window's events are ignored.
struct NoEvents final : IWindowEvents
{
    void onPaint() override {}
    void onPointer(const PointerEvent&) override {}
    void onScaleChanged() override {}
};

// Each test gets a 300 by 200 host window with one child window of the backend inside it.
struct Popups : ::testing::Test
{
    void SetUp()
    {
        window = backend.createChildWindow(host.handle(), events);
        ASSERT_NE(window, nullptr);
        // Lets the new child window's creation and first messages settle before the test starts.
        pump();
    }
    HWND child() const { return reinterpret_cast<HWND>(window->nativeHandle()); }
    // Maps a point in the child's client area to the screen. With the client origin at (140, 160),
    // the point (10, 10) becomes (150, 170).
    PixelPoint screenPoint(int32_t x, int32_t y) const
    {
        const PixelPoint origin = window->clientOrigin();
        return {origin.x + x, origin.y + y};
    }

    HostWindow host{300, 200};
    NoEvents events;
    Win32WindowBackend backend{DibPaintMaker{}};
    std::unique_ptr<IChildWindow> window;
};

// An entry with only text and command set, every mark left at its default.
MenuEntry item(const char* text, int32_t command)
{
    MenuEntry entry;
    entry.text = text;
    entry.command = command;
    return entry;
}

// One entry of each kind, in an order the first test's table relies on: plain (1), column break
// (2), submenu holding "Inner" (3), separator (4), and checked plus grayed (5).
std::vector<MenuEntry> sampleMenu()
{
    MenuEntry sub = item("More", 0);
    sub.isSubmenu = true;
    sub.submenu = {item("Inner", 3)};
    MenuEntry second = item("Second column", 2);
    second.columnBreak = true;
    MenuEntry line = item("", 4);
    line.separator = true;
    MenuEntry last = item("Checked", 5);
    last.checked = true;
    last.grayed = true;
    return {item("First", 1), second, sub, line, last};
}
} // namespace

TEST(Win32Menu, EntriesBecomeItemsWithTheirCommandsColumnBreaksAndMarks)
{
    HMENU menu = buildPopupMenu(sampleMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 5);
    struct Expected
    {
        UINT id;
        UINT type;
        UINT state;
        bool submenu;
    };
    const Expected expected[] = {
        {1, MFT_STRING, 0, false},
        {2, MFT_STRING | MFT_MENUBARBREAK, 0, false},
        {0, MFT_STRING, 0, true},
        {4, MFT_SEPARATOR, 0, false},
        {5, MFT_STRING, MFS_CHECKED | MF_GRAYED, false},
    };
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU;
        ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
        // A popup item's id is the submenu handle passed to AppendMenuW, so there is no fixed
        // value to compare.
        if (!expected[i].submenu)
        {
            EXPECT_EQ(info.wID, expected[i].id);
        }
        // Masked to the two type bits that buildPopupMenu sets, so other type bits Windows reports
        // do not matter.
        EXPECT_EQ(info.fType & (MFT_MENUBARBREAK | MFT_SEPARATOR),
                  expected[i].type & (MFT_MENUBARBREAK | MFT_SEPARATOR));
        if (!(expected[i].type & MFT_SEPARATOR)) // Windows reports separators grayed
        {
            EXPECT_EQ(info.fState & (MFS_CHECKED | MF_GRAYED), expected[i].state);
        }
        EXPECT_EQ(info.hSubMenu != nullptr, expected[i].submenu);
        if (expected[i].submenu)
        {
            // The submenu's only item carries the command of "Inner".
            EXPECT_EQ(GetMenuItemID(info.hSubMenu, 0), 3u);
        }
    }
    wchar_t text[32]{};
    // Position 1 is the column-break entry. Reading its text back checks the UTF-8 to wide
    // conversion.
    GetMenuStringW(menu, 1, text, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), L"Second column");
    DestroyMenu(menu);
}

// Down then Return picks the first item, whose command is 1. Escape dismisses the menu, which
// answers 0.
TEST_F(Popups, AMenuOpensAfterItsOpenCallReturnedAndAnswersTheChosenCommandOrNone)
{
    struct Case
    {
        std::vector<WPARAM> keys;
        int32_t command;
    };
    const Case cases[] = {{{VK_DOWN, VK_RETURN}, 1}, {{VK_ESCAPE}, 0}};
    const std::vector<MenuEntry> entries = sampleMenu();
    for (const Case& c : cases)
    {
        std::optional<int32_t> answer;
        MenuRequest request{&entries, screenPoint(10, 10), MenuAlign::Left, 1.0f};
        std::unique_ptr<IPopup> popup =
            backend.openMenu(*window, request, [&](int32_t command) { answer = command; });
        // "#32768" is the class of a menu's window. None may exist yet, because openMenu only
        // posts the work.
        EXPECT_EQ(findThreadWindow(L"#32768"), nullptr) << "the menu ran inside the open call";
        bool seen = false;
        // The step runs from a timer while TrackPopupMenu's loop is running, once pumpUntil has
        // dispatched the posted work.
        WhileOpen hand(pressInMenu(c.keys, seen));
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(seen);
        EXPECT_EQ(*answer, c.command);
        // The menu's window is gone once the answer has been given.
        EXPECT_EQ(findThreadWindow(L"#32768"), nullptr);
    }
}

TEST_F(Popups, AMenuDroppedBeforeItsAnswerClosesWithoutOne)
{
    const std::vector<MenuEntry> entries = sampleMenu();
    bool answered = false;
    std::unique_ptr<IPopup> popup;
    popup = backend.openMenu(*window, {&entries, screenPoint(10, 10), MenuAlign::Right, 1.0f},
                             [&](int32_t) { answered = true; });
    WhileOpen hand(
        [&]
        {
            if (findThreadWindow(L"#32768") == nullptr)
                return false;
            // The ModalPopup destructor marks the state closed and calls EndMenu, because the menu
            // is running.
            popup.reset(); // the editor closing while the menu is open
            return true;
        });
    ASSERT_TRUE(pumpUntil([&] { return hand.finished() && findThreadWindow(L"#32768") == nullptr; }));
    // Pumps a little longer, so that an answer arriving late would still show up before the check.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(answered);
}

// Three cases cover the three endings. Return and loss of focus confirm the edited text, and
// Escape answers none. They also cover alignment 0, 1 and 2, mapped to left, right and centre, and
// single- versus multi-line style.
TEST_F(Popups, TheTextBoxIsAnEditControlOverTheValueThatConfirmsOrCancels)
{
    enum class Ending
    {
        Return,
        Escape,
        FocusElsewhere
    };
    struct Case
    {
        Ending ending;
        int32_t alignment;
        bool multiLine;
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {Ending::Return, 0, false,
         "Gr\xc3\xb6\xc3\x9f"
         "e 2"},
        {Ending::Escape, 1, false, std::nullopt},
        {Ending::FocusElsewhere, 2, true,
         "Gr\xc3\xb6\xc3\x9f"
         "e 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.ending));
        // The outer optional tells "no answer yet" apart from an answer of none.
        std::optional<std::optional<std::string>> answer;
        // The client points (20, 30) and (120, 52) give a rectangle of 100 by 22, which the
        // placement checks below expect.
        TextBoxRequest request{
            {screenPoint(20, 30).x, screenPoint(20, 30).y, screenPoint(120, 52).x, screenPoint(120, 52).y},
            18,
            c.alignment,
            c.multiLine};
        std::unique_ptr<IPopup> popup = backend.openTextBox(
            *window, request, "1.25 Hz", [&](std::optional<std::string> text) { answer = std::move(text); });
        // The edit control is a child of the backend's child window, not of the host.
        HWND edit = FindWindowExW(child(), nullptr, WC_EDITW, nullptr);
        ASSERT_NE(edit, nullptr);
        // Over the value, in the frame's window, with the text selected and the keyboard's focus.
        RECT placed{};
        GetWindowRect(edit, &placed);
        EXPECT_EQ(placed.left, request.screenRect.left);
        EXPECT_EQ(placed.top, request.screenRect.top);
        EXPECT_EQ(placed.right - placed.left, 100);
        EXPECT_EQ(placed.bottom - placed.top, 22);
        wchar_t shown[32]{};
        GetWindowTextW(edit, shown, 32);
        EXPECT_EQ(std::wstring(shown), L"1.25 Hz");
        // The starting values are a selection the box would not report, so an unanswered EM_GETSEL
        // fails. The expected 0 to 7 covers all of "1.25 Hz".
        DWORD from = 1, to = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, 7u);
        EXPECT_EQ(GetFocus(), edit);
        const LONG_PTR style = GetWindowLongPtrW(edit, GWL_STYLE);
        EXPECT_EQ((style & ES_MULTILINE) != 0, c.multiLine);
        EXPECT_EQ(style & (ES_RIGHT | ES_CENTER), c.alignment == 1   ? ES_RIGHT
                                                  : c.alignment == 2 ? ES_CENTER
                                                                     : 0);

        // The text is replaced before ending, so a confirming answer must carry the new text as
        // UTF-8.
        SetWindowTextW(edit, L"Gr\u00f6\u00dfe 2");
        if (c.ending == Ending::Return)
            pressKeys(edit, {VK_RETURN});
        else if (c.ending == Ending::Escape)
            pressKeys(edit, {VK_ESCAPE});
        else
            SetFocus(host.get());
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.answer);
        popup.reset();
        // Dropping the popup after its answer must also remove the edit control.
        EXPECT_EQ(FindWindowExW(child(), nullptr, WC_EDITW, nullptr), nullptr)
            << "the box outlived its popup";
    }
}

TEST_F(Popups, AnOkCancelBoxAnswersItsButtonOrClosesUnansweredWhenDropped)
{
    // Button 0 stands for dropping the popup while the box is open, instead of pressing a button.
    for (const int button : {IDOK, IDCANCEL, 0})
    {
        SCOPED_TRACE(button);
        std::optional<bool> answer;
        std::unique_ptr<IPopup> popup = backend.openOkCancel(
            *window, "Load Preset", "Replace the current settings?", [&](bool ok) { answer = ok; });
        std::wstring message;
        WhileOpen hand(
            [&]
            {
                // "#32770" is the dialog class. The caption tells this box apart from other
                // dialogs.
                HWND box = findThreadWindow(L"#32770", L"Load Preset");
                if (box == nullptr)
                    return false;
                wchar_t text[128]{};
                GetDlgItemTextW(box, 0xFFFF, text, 128); // the message's static control
                message = text;
                // The box is owned by the host's top-level window, found from the child through
                // topLevelOf, not by the child itself.
                EXPECT_EQ(GetWindow(box, GW_OWNER), host.get());
                if (button != 0)
                    PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
                else
                    popup.reset();
                return true;
            });
        ASSERT_TRUE(pumpUntil(
            [&] { return hand.finished() && findThreadWindow(L"#32770", L"Load Preset") == nullptr; }));
        // Gives a late answer time to arrive, so the unanswered case can be checked.
        pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(message, L"Replace the current settings?");
        if (button == 0)
        {
            EXPECT_FALSE(answer.has_value());
        }
        else
        {
            EXPECT_EQ(answer, std::optional<bool>(button == IDOK));
        }
    }
}

// A save chooser is first cancelled and then confirmed in the same temporary folder. The folder is
// removed at the end.
TEST_F(Popups, AFileChooserOpensOverTheHostAndAnswersThePathOrNone)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ts_win32_chooser";
    std::filesystem::create_directories(folder);
    for (const bool confirm : {false, true})
    {
        SCOPED_TRACE(confirm);
        std::optional<std::optional<std::string>> answer;
        FileChooserRequest request;
        request.save = true;
        request.types = {FileType{{"vstpreset"}, "Presets (*.vstpreset)"},
                         FileType{{"*"}, "All Files (*.*)"}};
        request.defaultExtension = "vstpreset";
        request.startFileName = "Bright";
        request.startFolder = folder.string();
        backend.startFileChooser(window.get(), request,
                                 [&](std::optional<std::string> path) { answer = std::move(path); });
        bool seen = false;
        WhileOpen hand(
            [&]
            {
                HWND dialog = findThreadWindow(L"#32770");
                if (dialog == nullptr)
                    return false;
                seen = true;
                EXPECT_EQ(GetWindow(dialog, GW_OWNER), host.get());
                // While the chooser is open, the host window is disabled. The check at the end of
                // each case requires it to be enabled again.
                EXPECT_FALSE(IsWindowEnabled(host.get()))
                    << "the host's window takes input while the chooser is open";
                PostMessageW(dialog, WM_COMMAND, confirm ? IDOK : IDCANCEL, 0);
                return true;
            });
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(seen);
        if (confirm)
        {
            ASSERT_TRUE(answer->has_value());
            // The start name "Bright" gains the default extension, inside the start folder.
            EXPECT_EQ(std::filesystem::path(**answer), folder / "Bright.vstpreset");
        }
        else
        {
            EXPECT_FALSE(answer->has_value());
        }
        EXPECT_TRUE(IsWindowEnabled(host.get()));
    }
    std::filesystem::remove_all(folder);
}
