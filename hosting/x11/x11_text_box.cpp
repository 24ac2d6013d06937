/*
 * Edits a piece of text in a grabbed X11 popup laid over a screen rectangle, and reports the
 * result through a callback. Key, mouse and selection events go into a TextLineEditor, and the
 * whole text is laid out again with Pango and drawn with Cairo after each one that may change it.
 * Keys go through the backend's input method when an input context opens, and otherwise through a
 * keysym-to-text fallback. Pastes are asked for with XConvertSelection and arrive later as
 * SelectionNotify. The answer is the text on confirm and nothing on cancel. It is given at most
 * once, and no event is handled after it.
 */
#include "hosting/x11/text_line_editor.h"
#include "hosting/x11/x11_popup.h"
#include "hosting/x11/x11_window_backend.h"

#include "engine/util/float_to_int.h"
#include "engine/util/utf8.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace VexaGuiHosting
{
namespace
{
constexpr int kMargin = 3;             // between the box's edge and the text
constexpr long kMaxPasteBytes = 65536; // pasted text beyond this is cut

// The text a key types without an input method: Latin-1 keysyms are their code points, and
// 0x01xxxxxx keysyms carry one.
std::string textOfKeysym(KeySym sym)
{
    char32_t code = 0;
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        code = static_cast<char32_t>(sym);
    else if ((sym & 0xFF000000UL) == 0x01000000UL)
        code = static_cast<char32_t>(sym & 0x00FFFFFFUL);
    // A zero code covers keysyms in neither range. Codes above 0xFFFF are dropped because only one
    // UTF-16 unit is encoded. For example, 0x010020AC gives code 0x20AC, while 0x0101F600 gives
    // 0x1F600 and so returns an empty string.
    if (code == 0 || code > 0xFFFF)
        return {};
    return encodeUtf8(std::u16string(1, static_cast<char16_t>(code)));
}

// Owns the popup window, the editor state, the optional input context and the result callback for
// one text box.
class TextBoxSession final : public X11PopupSession
{
public:
    TextBoxSession(X11WindowBackend& backend, const TextBoxRequest& request, const std::string& text,
                   std::function<void(std::optional<std::string>)> done)
        : X11PopupSession(backend), request_(request), editor_(text, request.multiLine),
          done_(std::move(done))
    {
        // The event handler captures this. The destructor body runs before popup_ is destroyed, so
        // the input context goes before the window it names.
        popup_ = std::make_unique<X11Popup>(backend, request.screenRect, [this](XEvent& e) { handle(e); });
        Display* display = backend.display();
        if (XIM method = backend.inputMethod())
        {
            // The context needs the popup's window, so it can only be made here. If it is not
            // made, inputContext_ stays null and key() falls back to keysyms.
            inputContext_ =
                XCreateIC(method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                          popup_->window(), XNFocusWindow, popup_->window(), nullptr);
            if (inputContext_ != nullptr)
            {
                long filtered = 0;
                // The input method reports which extra events it must see. Adding them to the
                // popup's selection lets the XFilterEvent call in the backend's dispatch loop
                // receive them.
                XGetICValues(inputContext_, XNFilterEvents, &filtered, nullptr);
                popup_->selectMore(filtered);
                XSetICFocus(inputContext_);
            }
        }
        clipboard_ = XInternAtom(display, "CLIPBOARD", False);
        utf8String_ = XInternAtom(display, "UTF8_STRING", False);
        // The selection owner writes pasted text into this property on the popup window; paste()
        // reads it back.
        pasteProperty_ = XInternAtom(display, "TS_TEXT_BOX_PASTE", False);
        // The box grabs the pointer and keyboard before its first paint so that keys reach it and
        // outside clicks can be seen.
        popup_->grab();
        paint();
    }

    ~TextBoxSession() override
    {
        if (inputContext_ != nullptr)
            XDestroyIC(inputContext_);
    }

private:
    void answer(bool confirmed)
    {
        // This guard lets a second confirm or cancel in the same dispatch, such as an outside
        // click after Escape, pass unnoticed.
        if (answered_)
            return;
        answered_ = true;
        std::optional<std::string> text;
        if (confirmed)
            text = editor_.text();
        // The closure holds its own copies of the callback and the text, so running it does not
        // read this session's members.
        answerLater([done = done_, text] { done(text); });
    }

    // Cases that break repaint after the event and cases that return do not. No repaint follows an
    // event that produced the answer.
    void handle(XEvent& e)
    {
        if (answered_)
            return;
        switch (e.type)
        {
        case Expose:
            paint();
            return;
        case ButtonPress:
            if (!isClickButton(e.xbutton.button))
                return;
            press(e.xbutton);
            break;
        case MotionNotify:
            if (!dragging_)
                return;
            // While button 1 is held, motion extends the selection from its anchor to the point
            // under the pointer.
            editor_.setCaret(offsetAt(e.xmotion.x_root, e.xmotion.y_root), true);
            break;
        case ButtonRelease:
            dragging_ = false;
            return;
        case KeyPress:
            key(e.xkey);
            break;
        case SelectionNotify:
            paste(e.xselection);
            break;
        default:
            return;
        }
        if (!answered_)
            paint();
    }

    void press(const XButtonEvent& b)
    {
        // Positions are compared in root coordinates, against the popup's rectangle on the screen.
        if (!inside(popup_->rect(), b.x_root, b.y_root))
        {
            answer(true); // a click elsewhere confirms the edit
            return;
        }
        if (b.button == Button1)
        {
            // Shift-click extends the current selection rather than starting a new one.
            editor_.setCaret(offsetAt(b.x_root, b.y_root), (b.state & ShiftMask) != 0);
            dragging_ = true;
        }
        else if (b.button == Button2)
        {
            // The middle button places the caret and then pastes the primary selection there.
            editor_.setCaret(offsetAt(b.x_root, b.y_root), false);
            requestPaste(XA_PRIMARY, b.time);
        }
    }

    void key(XKeyEvent& k)
    {
        KeySym sym = NoSymbol;
        std::string typed;
        if (inputContext_ != nullptr)
        {
            std::vector<char> buffer(64);
            Status status = 0;
            // The buffer starts at 64 bytes. On XBufferOverflow, length is the size the text
            // needs, and the lookup is repeated with that many bytes plus one.
            int length = Xutf8LookupString(inputContext_, &k, buffer.data(), static_cast<int>(buffer.size()),
                                           &sym, &status);
            if (status == XBufferOverflow)
            {
                buffer.resize(static_cast<std::size_t>(length) + 1);
                length = Xutf8LookupString(inputContext_, &k, buffer.data(), static_cast<int>(buffer.size()),
                                           &sym, &status);
            }
            if (status == XLookupChars || status == XLookupBoth)
                typed.assign(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
            // The keysym is only used when the status says one was returned. This way a composed
            // character with no keysym reaches the typed-text path below.
            if (status != XLookupKeySym && status != XLookupBoth)
                sym = NoSymbol;
        }
        else
        {
            sym = keysymOf(k);
            typed = textOfKeysym(sym);
        }
        const bool shift = (k.state & ShiftMask) != 0;
        const bool control = (k.state & ControlMask) != 0;
        // Editing keys return before the typed-text step, so text they carry, such as Return's, is
        // never inserted.
        switch (sym)
        {
        case XK_Escape:
            answer(false);
            return;
        case XK_Return:
        case XK_KP_Enter:
            // Enter adds a line break in a multi-line box and confirms the edit in a single-line
            // one.
            if (request_.multiLine)
                editor_.insert("\n");
            else
                answer(true);
            return;
        case XK_BackSpace:
            editor_.backspace();
            return;
        case XK_Delete:
        case XK_KP_Delete:
            if (shift)
                cut(k.time);
            else
                editor_.deleteForward();
            return;
        case XK_Left:
        case XK_KP_Left:
            editor_.move(TextLineEditor::Move::Left, shift);
            return;
        case XK_Right:
        case XK_KP_Right:
            editor_.move(TextLineEditor::Move::Right, shift);
            return;
        case XK_Home:
        case XK_KP_Home:
            editor_.move(control ? TextLineEditor::Move::TextStart : TextLineEditor::Move::Home, shift);
            return;
        case XK_End:
        case XK_KP_End:
            editor_.move(control ? TextLineEditor::Move::TextEnd : TextLineEditor::Move::End, shift);
            return;
        case XK_Up:
        case XK_KP_Up:
            moveLines(-1, shift);
            return;
        case XK_Down:
        case XK_KP_Down:
            moveLines(1, shift);
            return;
        case XK_Insert:
        case XK_KP_Insert:
            // Shift+Insert pastes the clipboard and Control+Insert copies, alongside the
            // Control+C/X/V keys below.
            if (shift)
                requestPaste(clipboard_, k.time);
            else if (control)
                copy(k.time);
            return;
        default:
            break;
        }
        // Any Control combination inserts nothing, even when the lookup produced text.
        if (control)
        {
            if (sym == XK_a || sym == XK_A)
                editor_.selectAll();
            else if (sym == XK_c || sym == XK_C)
                copy(k.time);
            else if (sym == XK_x || sym == XK_X)
                cut(k.time);
            else if (sym == XK_v || sym == XK_V)
                requestPaste(clipboard_, k.time);
            return;
        }
        if (!typed.empty())
            editor_.insert(typed);
    }

    // The selected text goes to the clipboard, which the backend serves beyond the box's life; a
    // cut also removes it. Nothing selected: nothing changes.
    void copy(Time time)
    {
        if (editor_.hasSelection())
            backend_.setClipboardText(editor_.selectedText(), time);
    }
    void cut(Time time)
    {
        // The check is repeated here so that, with nothing selected, the backspace below is never
        // reached.
        if (!editor_.hasSelection())
            return;
        copy(time);
        editor_.backspace();
    }

    // Moves the caret `lines` lines up (negative) or down, to the place nearest its x on that line;
    // at the first or last line it stays.
    void moveLines(int lines, bool extend)
    {
        // A 1×1 image surface gives a Cairo context for the layout to measure with; nothing is
        // drawn on it.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(image);
        const Laid laid = lay(cr);
        int line = 0;
        int x = 0;
        // Finds the caret's line and its x in Pango units. That x is then looked up on the target
        // line, so the caret keeps its column as closely as the text allows.
        pango_layout_index_to_line_x(laid.layout, static_cast<int>(editor_.caret()), 0, &line, &x);
        const int target = line + lines;
        // A target before the first line or after the last leaves the caret where it is.
        if (target >= 0 && target < pango_layout_get_line_count(laid.layout))
        {
            int index = 0;
            int trailing = 0;
            pango_layout_line_x_to_index(pango_layout_get_line_readonly(laid.layout, target), x, &index,
                                         &trailing);
            editor_.setCaret(afterTrailing(index, trailing), extend);
        }
        g_object_unref(laid.layout);
        cairo_destroy(cr);
        cairo_surface_destroy(image);
    }

    // The byte offset of Pango's (index, trailing): `trailing` characters after `index`.
    std::size_t afterTrailing(int index, int trailing) const
    {
        // Steps are taken on a copy of the editor, so the real caret does not move. Each Right
        // move covers one whole character however many bytes it has. For example, index 5 with
        // trailing 1 before a two-byte character gives offset 7. A negative index counts as 0.
        std::size_t offset = static_cast<std::size_t>(std::max(index, 0));
        TextLineEditor probe = editor_;
        for (int i = 0; i < trailing; ++i)
        {
            probe.setCaret(offset, false);
            probe.move(TextLineEditor::Move::Right, false);
            offset = probe.caret();
        }
        return offset;
    }

    // Asks the owner of `selection` for its text; it arrives as SelectionNotify.
    void requestPaste(Atom selection, Time time)
    {
        // The text is asked for as UTF8_STRING; the owner may still answer with STRING, which
        // paste() accepts. The flush sends the request now instead of at the next flush.
        XConvertSelection(backend_.display(), selection, utf8String_, pasteProperty_, popup_->window(), time);
        XFlush(backend_.display());
    }

    void paste(const XSelectionEvent& s)
    {
        // A property of None means the owner could not convert the selection or there is no owner.
        if (s.property == None)
            return;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so 65536 / 4 = 16384 units reads at most 65536
        // bytes.
        if (XGetWindowProperty(backend_.display(), popup_->window(), s.property, 0, kMaxPasteBytes / 4, True,
                               AnyPropertyType, &type, &format, &count, &remaining, &data) != Success)
            return;
        // Only 8-bit data of the two string types is inserted; any other reply adds nothing, but
        // its data is still freed below.
        if (data != nullptr && format == 8 && (type == utf8String_ || type == XA_STRING))
        {
            std::string text(reinterpret_cast<const char*>(data), count);
            if (type == XA_STRING) // Latin-1
            {
                // Latin-1 bytes are Unicode code points 0–255. The cast through unsigned char
                // keeps a byte such as 0xE9 as 0x00E9, where sign extension of a plain char could
                // give 0xFFE9.
                std::u16string wide(text.begin(), text.end());
                for (std::size_t i = 0; i < text.size(); ++i)
                    wide[i] = static_cast<unsigned char>(text[i]);
                text = encodeUtf8(wide);
            }
            editor_.insert(text);
        }
        if (data != nullptr)
            XFree(data);
    }

    // The layout of the whole text in the box's font.
    struct Laid
    {
        // The caller owns the layout and must g_object_unref it. The width and height are in
        // pixels.
        PangoLayout* layout;
        int width, height;
    };
    Laid lay(cairo_t* cr) const
    {
        PangoLayout* layout = makeTextLayout(cr, editor_.text(), request_.fontPixelHeight);
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        // The caret's rectangle at index 0 supplies a line height, so an empty single-line box
        // still centres a full-height caret.
        if (editor_.text().empty())
        {
            // An empty layout still has the font's line height.
            PangoRectangle caret{};
            pango_layout_index_to_pos(layout, 0, &caret);
            height = std::max(height, PANGO_PIXELS(caret.height));
        }
        return {layout, width, height};
    }

    // Where the text starts in the box: aligned while it fits, else scrolled so the caret shows.
    double textLeft(PangoLayout* layout, int width)
    {
        // Alignment 1 puts the text on the right and 2 centres it; any other value puts it on the
        // left. For example, with inner 94 and width 40, right gives 3 + 54 = 57 and centre gives
        // 3 + 27 = 30.
        const int inner = popup_->rect().width() - 2 * kMargin;
        if (width <= inner)
        {
            scroll_ = 0;
            if (request_.alignment == 1)
                return kMargin + inner - width;
            if (request_.alignment == 2)
                return kMargin + (inner - width) / 2.0;
            return kMargin;
        }
        PangoRectangle caret{};
        pango_layout_index_to_pos(layout, static_cast<int>(editor_.caret()), &caret);
        const int x = PANGO_PIXELS(caret.x);
        // Wider text scrolls only as far as needed to keep the caret within inner pixels. For
        // example, with inner 94, width 200 and the caret at x 150 with scroll 0, scroll becomes
        // 57 and the caret is drawn at 3 − 57 + 150 = 96. The clamp's upper bound of width − inner
        // + 1 leaves a pixel for the caret after the last character.
        if (x - scroll_ > inner - 1)
            scroll_ = x - inner + 1;
        if (x - scroll_ < 0)
            scroll_ = x;
        scroll_ = std::clamp(scroll_, 0, width - inner + 1);
        return kMargin - scroll_;
    }

    // Where the text starts vertically: a single line centred, several lines from the top and
    // scrolled so that the caret's line shows.
    double textTop(PangoLayout* layout, int height)
    {
        if (!request_.multiLine)
            return (popup_->rect().height() - height) / 2.0;
        // One pixel at the top and bottom belongs to the border. For example, with a box 60 high,
        // inner is 58, and a caret line from 60 to 75 sets scrollDown_ to 17, putting its bottom
        // at 1 + 75 − 17 = 59.
        const int inner = popup_->rect().height() - 2;
        PangoRectangle caret{};
        pango_layout_index_to_pos(layout, static_cast<int>(editor_.caret()), &caret);
        const int top = PANGO_PIXELS(caret.y);
        const int bottom = top + PANGO_PIXELS(caret.height);
        if (bottom - scrollDown_ > inner)
            scrollDown_ = bottom - inner;
        if (top - scrollDown_ < 0)
            scrollDown_ = top;
        scrollDown_ = std::clamp(scrollDown_, 0, std::max(0, height - inner));
        return 1.0 - scrollDown_;
    }

    // The byte offset nearest to the screen point.
    std::size_t offsetAt(int rootX, int rootY)
    {
        // The text origin is worked out as paint does, through textLeft and textTop, so a click
        // maps onto the text as last drawn. The point is made relative to that origin and scaled
        // to Pango units; Pango snaps points outside the text to the nearest position.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(image);
        const Laid laid = lay(cr);
        const double left = textLeft(laid.layout, laid.width);
        const double top = textTop(laid.layout, laid.height);
        int index = 0;
        int trailing = 0;
        pango_layout_xy_to_index(
            laid.layout, truncToInt32((rootX - popup_->rect().left - left) * PANGO_SCALE),
            truncToInt32((rootY - popup_->rect().top - top) * PANGO_SCALE), &index, &trailing);
        g_object_unref(laid.layout);
        cairo_destroy(cr);
        cairo_surface_destroy(image);
        return afterTrailing(index, trailing);
    }

    void paint()
    {
        popup_->paint(
            [&](cairo_t* cr)
            {
                const PixelRect& box = popup_->rect();
                // The half-pixel offset keeps the one-pixel border sharp. The clip inside it keeps
                // scrolled text from drawing over the border.
                cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
                cairo_rectangle(cr, 0.5, 0.5, box.width() - 1, box.height() - 1);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                cairo_rectangle(cr, 1, 1, box.width() - 2, box.height() - 2);
                cairo_clip(cr);
                const Laid laid = lay(cr);
                const double left = textLeft(laid.layout, laid.width);
                const double top = textTop(laid.layout, laid.height);
                const auto [first, last] = editor_.selection();
                // Pango takes the selection bounds as int byte indexes.
                const int range[2] = {static_cast<int>(first), static_cast<int>(last)};
                cairo_region_t* selected = selectionRegion(laid.layout, left, top, range);
                // The selection's background, the text in black, then the selected part again in white.
                cairo_set_source_rgb(cr, 0.25, 0.45, 0.8);
                addRegion(cr, selected);
                cairo_fill(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_move_to(cr, left, top);
                pango_cairo_show_layout(cr, laid.layout);
                if (editor_.hasSelection())
                {
                    // The clip is saved and restored around the white pass so the caret branch and
                    // later drawing are not limited to the selection.
                    cairo_save(cr);
                    addRegion(cr, selected);
                    cairo_clip(cr);
                    cairo_set_source_rgb(cr, 1, 1, 1);
                    cairo_move_to(cr, left, top);
                    pango_cairo_show_layout(cr, laid.layout);
                    cairo_restore(cr);
                }
                else
                {
                    PangoRectangle caret{};
                    pango_layout_index_to_pos(laid.layout, static_cast<int>(editor_.caret()), &caret);
                    cairo_set_source_rgb(cr, 0, 0, 0);
                    // The caret is one pixel wide, snapped to a whole pixel column, and at least
                    // one pixel tall.
                    cairo_rectangle(cr, std::floor(left + PANGO_PIXELS(caret.x)), top + PANGO_PIXELS(caret.y),
                                    1, std::max(1, PANGO_PIXELS(caret.height)));
                    cairo_fill(cr);
                }
                cairo_region_destroy(selected);
                g_object_unref(laid.layout);
            });
    }

    // The rectangles covering bytes [range[0], range[1]) of `layout` drawn at (left, top).
    static cairo_region_t* selectionRegion(PangoLayout* layout, double left, double top, const int range[2])
    {
        cairo_region_t* region = cairo_region_create();
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        // A Pango layout has at least one line, so the loop body runs before the first advance.
        do
        {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            int lineTop = 0;
            int lineBottom = 0;
            pango_layout_iter_get_line_yrange(iter, &lineTop, &lineBottom);
            int* ranges = nullptr;
            int count = 0;
            // The ranges are x pairs in Pango units, measured from the line's start; logical.x
            // adds the line's offset within the layout. An empty range gives count 0 and adds
            // nothing.
            pango_layout_line_get_x_ranges(line, range[0], range[1], &ranges, &count);
            PangoRectangle logical{};
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            for (int i = 0; i < count; ++i)
            {
                // Each rectangle spans the full height of its line, so selections on adjacent
                // lines meet without gaps.
                const cairo_rectangle_int_t r{
                    static_cast<int>(std::floor(left + PANGO_PIXELS(logical.x + ranges[2 * i]))),
                    static_cast<int>(std::floor(top + PANGO_PIXELS(lineTop))),
                    std::max(1, PANGO_PIXELS(ranges[2 * i + 1] - ranges[2 * i])),
                    std::max(1, PANGO_PIXELS(lineBottom - lineTop))};
                cairo_region_union_rectangle(region, &r);
            }
            g_free(ranges);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        return region;
    }

    // Only builds the path; the caller fills or clips with it.
    static void addRegion(cairo_t* cr, cairo_region_t* region)
    {
        for (int i = 0; i < cairo_region_num_rectangles(region); ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
    }

    // This is a copy, so the caller's request need not outlive the session.
    TextBoxRequest request_;
    TextLineEditor editor_;
    std::function<void(std::optional<std::string>)> done_;
    std::unique_ptr<X11Popup> popup_;
    // This is null when the backend has no input method or XCreateIC failed.
    XIC inputContext_ = nullptr;
    Atom clipboard_ = None;
    Atom utf8String_ = None;
    Atom pasteProperty_ = None;
    int scroll_ = 0;     // pixels of text scrolled out on the left
    int scrollDown_ = 0; // pixels of lines scrolled out at the top
    bool dragging_ = false;
    bool answered_ = false;
};
} // namespace

// The owner window is not used; the popup is placed from request.screenRect.
std::unique_ptr<IPopup> X11WindowBackend::openTextBox(IChildWindow&, const TextBoxRequest& request,
                                                      const std::string& text,
                                                      std::function<void(std::optional<std::string>)> done)
{
    return std::make_unique<TextBoxSession>(*this, request, text, std::move(done));
}

} // namespace VexaGuiHosting
