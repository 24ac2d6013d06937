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
    EXPECT_EQ(e.caret(), 3u); // after the é, never inside it
    e.backspace();
    EXPECT_EQ(e.text(), "hllo");
    e.deleteForward();
    EXPECT_EQ(e.text(), "hlo");
    e.insert("e");
    EXPECT_EQ(e.text(), "helo");
    e.move(Move::End, false);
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
