/*
 * Holds UTF-8 text with a caret and an anchor as byte offsets, and edits it so that both stay on
 * code point boundaries. Insert, backspace and deleteForward all end in eraseSelection, which
 * removes the bytes between caret and anchor. With nothing selected, backspace and delete first
 * move the anchor one character away, so they erase a one-character range. previous and next find
 * neighbouring boundaries by stepping over continuation bytes.
 */
#include "hosting/x11/text_line_editor.h"

#include <algorithm>

namespace VexaGuiHosting
{
namespace
{
// A continuation byte has the bit pattern 10xxxxxx, as 0xA9 in C3 A9; no character starts on one.
bool continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

TextLineEditor::TextLineEditor(std::string text, bool multiLine) : multiLine_(multiLine)
{
    // The text goes through insert while empty with the caret at 0, so it is filtered exactly as
    // typing is; selectAll then selects all of it.
    insert(text);
    selectAll();
}

std::pair<std::size_t, std::size_t> TextLineEditor::selection() const
{
    return {std::min(caret_, anchor_), std::max(caret_, anchor_)};
}

std::string TextLineEditor::selectedText() const
{
    const auto [first, last] = selection();
    return text_.substr(first, last - first);
}

std::size_t TextLineEditor::previous(std::size_t offset) const
{
    // The loop steps back at least one byte, then keeps going while on a continuation byte: from 3
    // in "h\xC3\xA9llo" it reaches 2 (0xA9), then 1. At 0 it stays at 0.
    while (offset > 0 && continuation(text_[--offset]))
    {
    }
    return offset;
}

std::size_t TextLineEditor::next(std::size_t offset) const
{
    // At or past the end the result is the size, so deleteForward at the end erases an empty
    // range.
    if (offset >= text_.size())
        return text_.size();
    ++offset;
    while (offset < text_.size() && continuation(text_[offset]))
        ++offset;
    return offset;
}

void TextLineEditor::eraseSelection()
{
    const auto [first, last] = selection();
    text_.erase(first, last - first);
    caret_ = anchor_ = first;
}

void TextLineEditor::insert(const std::string& utf8)
{
    std::string kept;
    kept.reserve(utf8.size());
    for (char c : utf8)
    {
        const auto u = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass, so multi-byte characters survive; only ASCII controls and DEL
        // go, and tab is dropped even in multi-line mode.
        if ((u >= 0x20 && u != 0x7F) || (multiLine_ && c == '\n'))
            kept += c;
    }
    // Erasing first leaves caret_ at the selection's start, which is where the kept text goes.
    eraseSelection();
    text_.insert(caret_, kept);
    caret_ += kept.size();
    anchor_ = caret_;
}

void TextLineEditor::backspace()
{
    if (!hasSelection())
        anchor_ = previous(caret_);
    eraseSelection();
}

void TextLineEditor::deleteForward()
{
    if (!hasSelection())
        anchor_ = next(caret_);
    eraseSelection();
}

void TextLineEditor::move(Move move, bool extend)
{
    const auto [first, last] = selection();
    std::size_t to = caret_;
    switch (move)
    {
    case Move::Left:
        // Without `extend`, a selection collapses to its start.
        to = hasSelection() && !extend ? first : previous(caret_);
        break;
    case Move::Right:
        to = hasSelection() && !extend ? last : next(caret_);
        break;
    case Move::Home:
    {
        // The search starts at caret_-1, so a caret right after a newline finds that newline and
        // stays: caret 4 in "one\ntwo" finds 3 and goes to 4. At caret 0, caret_-1 would wrap, so
        // the search is skipped.
        const std::size_t newline = caret_ > 0 ? text_.rfind('\n', caret_ - 1) : std::string::npos;
        to = newline == std::string::npos ? 0 : newline + 1;
        break;
    }
    case Move::End:
        // find returns npos on the last line, and min turns that into the text's end.
        to = std::min(text_.find('\n', caret_), text_.size());
        break;
    case Move::TextStart:
        to = 0;
        break;
    case Move::TextEnd:
        to = text_.size();
        break;
    }
    setCaret(to, extend);
}

void TextLineEditor::setCaret(std::size_t offset, bool extend)
{
    offset = std::min(offset, text_.size());
    // Only a byte inside the text can be a continuation byte; offset size is always a boundary.
    while (offset > 0 && offset < text_.size() && continuation(text_[offset]))
        --offset;
    caret_ = offset;
    if (!extend)
        anchor_ = caret_;
}

void TextLineEditor::selectAll()
{
    anchor_ = 0;
    caret_ = text_.size();
}

} // namespace VexaGuiHosting
