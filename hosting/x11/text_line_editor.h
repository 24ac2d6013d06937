#pragma once
// The editing state of the text box: UTF-8 text, the caret and the selection's other end (the
// anchor), both byte offsets on character boundaries. Typing replaces the selection; moves with
// `extend` grow or shrink it. Characters are code points. [UI thread]

#include <cstddef>
#include <string>
#include <utility>

namespace VexaGuiHosting
{

class TextLineEditor
{
public:
    enum class Move
    {
        Left,
        Right,
        Home, // to the start of the caret's line (of the text, in a single line)
        End,  // to the end of the caret's line
        TextStart,
        TextEnd
    };

    // The whole text selected, the caret at its end. `multiLine` lets "\n" in; a single line drops
    // every control character.
    explicit TextLineEditor(std::string text, bool multiLine = false);

    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    bool hasSelection() const { return caret_ != anchor_; }
    // The selected bytes [first, second), and their text.
    std::pair<std::size_t, std::size_t> selection() const;
    std::string selectedText() const;

    // Replaces the selection with `utf8` (its control characters dropped as above); the caret
    // follows the inserted text.
    void insert(const std::string& utf8);
    // Removes the selection (a cut, once its text was copied), else the character before
    // (backspace) or after (deleteForward) the caret.
    void backspace();
    void deleteForward();
    // Moves the caret; a plain Left or Right collapses a selection to its start or end.
    void move(Move move, bool extend);
    // Puts the caret at byte `offset` (moved back to a character boundary, at most the length).
    void setCaret(std::size_t offset, bool extend);
    void selectAll();

private:
    std::size_t previous(std::size_t offset) const;
    std::size_t next(std::size_t offset) const;
    void eraseSelection();

    std::string text_;
    bool multiLine_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

} // namespace VexaGuiHosting
