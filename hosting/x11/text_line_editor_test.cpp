/*
 * Exercises TextLineEditor through its public calls: the opening full selection, byte offsets
 * across a two-byte character, extended versus plain moves, control-character filtering in each
 * mode, and Home and End within lines. The table tests build a fresh editor for every case, so one
 * case's edits never reach the next.
 */
#include "hosting/x11/text_line_editor.h"

#include <gtest/gtest.h>

using VexaGuiHosting::TextLineEditor;
using Move = TextLineEditor::Move;

TEST(TextLineEditor, OpensWithEverythingSelectedAndTypingReplacesIt)
{
    TextLineEditor e("old");
    EXPECT_EQ(e.selection(), (std::pair<std::size_t, std::size_t>{0, 3}));
    e.insert("new");
    EXPECT_EQ(e.text(), "new");
    EXPECT_FALSE(e.hasSelection());
    EXPECT_EQ(e.caret(), 3u);
}

TEST(TextLineEditor, CaretMovesEditAnywhereByCharacter)
{
    TextLineEditor e("h\xC3\xA9llo"); // "héllo": é is two bytes
    e.move(Move::Home, false);
    e.move(Move::Right, false);
    e.move(Move::Right, false);
    // Home sets the caret to 0, next(0) gives 1, and next(1) skips 0xA9 to give 3.
    EXPECT_EQ(e.caret(), 3u); // after the é, never inside it
    // previous(3) returns 1, so both bytes of é go together.
    e.backspace();
    EXPECT_EQ(e.text(), "hllo");
    // The caret is at 1 after the backspace, so the first "l" is removed; "e" then goes in at 1.
    e.deleteForward();
    EXPECT_EQ(e.text(), "hlo");
    e.insert("e");
    EXPECT_EQ(e.text(), "helo");
    e.move(Move::End, false);
    // End puts the caret at 4 in "helo", so the "o" goes.
    e.backspace();
    e.move(Move::Home, false);
    e.backspace(); // nothing before the start
    e.move(Move::End, false);
    e.deleteForward(); // nothing after the end
    EXPECT_EQ(e.text(), "hel");
    e.setCaret(2, false); // inside the two bytes of a character it moves back to its start
    TextLineEditor wide("\xC3\xA9");
    wide.setCaret(1, false);
    EXPECT_EQ(wide.caret(), 0u);
}

TEST(TextLineEditor, ShiftMovesSelectAndPlainMovesCollapse)
{
    TextLineEditor e("abcdef");
    e.setCaret(1, false);
    e.move(Move::Right, true);
    e.move(Move::Right, true);
    EXPECT_EQ(e.selection(), (std::pair<std::size_t, std::size_t>{1, 3}));
    e.move(Move::Left, false); // collapses to the start
    EXPECT_EQ(e.caret(), 1u);
    EXPECT_FALSE(e.hasSelection());
    // From caret 1, End with extend selects [1, 6), and "Z" replaces "bcdef".
    e.move(Move::End, true);
    e.insert("Z");
    EXPECT_EQ(e.text(), "aZ");
    e.selectAll();
    e.backspace();
    EXPECT_EQ(e.text(), "");
}

TEST(TextLineEditor, ASingleLineDropsControlCharactersAMultiLineKeepsNewlines)
{
    TextLineEditor single("");
    single.insert("a\nb\tc\x7F");
    EXPECT_EQ(single.text(), "abc");
    TextLineEditor multi("", true);
    multi.insert("a\nb");
    EXPECT_EQ(multi.text(), "a\nb");
}

TEST(TextLineEditor, APlainLeftOrRightCollapsesASelectionToTheSideItPoints)
{
    // "abcdef" with "bcd" selected, the caret at either end of it.
    const struct
    {
        std::size_t anchor, caret;
        Move move;
        std::size_t to;
    } cases[] = {
        {1, 4, Move::Left, 1},  {1, 4, Move::Right, 4}, {4, 1, Move::Left, 1},
        {4, 1, Move::Right, 4}, {3, 3, Move::Left, 2},  {3, 3, Move::Right, 4}, // no selection: one character
    };
    for (const auto& c : cases)
    {
        TextLineEditor e("abcdef");
        // The first call moves both ends; the second, with extend, moves only the caret, leaving
        // the anchor at c.anchor.
        e.setCaret(c.anchor, false);
        e.setCaret(c.caret, true);
        e.move(c.move, false);
        EXPECT_EQ(e.caret(), c.to) << c.anchor << "-" << c.caret;
        EXPECT_FALSE(e.hasSelection());
    }
}

TEST(TextLineEditor, HomeAndEndKeepToTheCaretsLineTheTextsEndsAreMovesOfTheirOwn)
{
    // "one\ntwo\nthree": line starts at 0, 4 and 8; ends at 3, 7 and 13.
    const struct
    {
        std::size_t caret;
        Move move;
        std::size_t to;
    } cases[] = {
        {5, Move::Home, 4},      {5, Move::End, 7},      {4, Move::Home, 4},  {7, Move::End, 7},
        {3, Move::Home, 0},      {8, Move::End, 13},     {13, Move::Home, 8}, {0, Move::End, 3},
        {5, Move::TextStart, 0}, {5, Move::TextEnd, 13},
    };
    for (const auto& c : cases)
    {
        TextLineEditor e("one\ntwo\nthree", true);
        e.setCaret(c.caret, false);
        e.move(c.move, false);
        EXPECT_EQ(e.caret(), c.to) << c.caret;
    }
    // With no newline, Home goes to 0; extending from 4 selects bytes 0 to 4.
    TextLineEditor single("one two");
    single.setCaret(4, false);
    single.move(Move::Home, true);
    EXPECT_EQ(single.selectedText(), "one ");
}
