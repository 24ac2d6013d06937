#include "hosting/win32/win32_window_backend.h"

#include "platform/windows/wide_text.h"

#include <commctrl.h>

namespace VexaGuiHosting
{
using platform::windows::toUtf8;
using platform::windows::toWide;

namespace
{
constexpr UINT_PTR kSubclassId = 1;

// An EDIT control inside the frame's window, over the value it edits: modeless, so the host's
// loop runs on. Return confirms (a multi-line box takes Return as a new line), Escape cancels, and
// the focus going elsewhere (a click outside the box) confirms.
class TextBox final : public IPopup
{
public:
    TextBox(Win32WindowBackend& backend, HWND owner, const TextBoxRequest& request, const std::string& text,
            std::function<void(std::optional<std::string>)> done)
        : backend_(backend), done_(std::move(done)), multiLine_(request.multiLine)
    {
        POINT topLeft{request.screenRect.left, request.screenRect.top};
        ScreenToClient(owner, &topLeft);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER;
        style |= request.multiLine ? ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN : ES_AUTOHSCROLL;
        if (request.alignment == 1)
            style |= ES_RIGHT;
        else if (request.alignment == 2)
            style |= ES_CENTER;
        const std::wstring wide = toWide(text);
        edit_ = CreateWindowExW(0, WC_EDITW, wide.c_str(), style, topLeft.x, topLeft.y,
                                request.screenRect.width(), request.screenRect.height(), owner, nullptr,
                                ownModule(), nullptr);
        if (edit_ == nullptr)
        {
            answer(std::nullopt);
            return;
        }
        font_ = CreateFontW(-request.fontPixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, nullptr);
        if (font_ != nullptr)
            SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        SetWindowSubclass(edit_, &TextBox::procedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
        previousFocus_ = GetFocus();
        SetFocus(edit_);
        SendMessageW(edit_, EM_SETSEL, 0, -1);
    }

    ~TextBox() override
    {
        answered_ = true; // closing is no answer, whatever the focus does meanwhile
        *alive_ = false;  // nor is an answer still on its way
        if (edit_ == nullptr)
            return;
        const bool focused = GetFocus() == edit_;
        RemoveWindowSubclass(edit_, &TextBox::procedure, kSubclassId);
        DestroyWindow(edit_);
        if (font_ != nullptr)
            DeleteObject(font_);
        if (focused && previousFocus_ != nullptr && IsWindow(previousFocus_))
            SetFocus(previousFocus_);
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data)
    {
        auto* self = reinterpret_cast<TextBox*>(data);
        switch (message)
        {
        case WM_GETDLGCODE:
            // A host's dialog loop would take Return and Escape for its own buttons.
            return DLGC_WANTALLKEYS | DefSubclassProc(window, message, wParam, lParam);
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE)
            {
                self->answer(std::nullopt);
                return 0;
            }
            if (wParam == VK_RETURN && !self->multiLine_)
            {
                self->answer(self->text());
                return 0;
            }
            break;
        case WM_CHAR:
            // The characters of those keys: a single-line box would beep at them.
            if (wParam == VK_ESCAPE || (wParam == VK_RETURN && !self->multiLine_))
                return 0;
            break;
        case WM_KILLFOCUS:
            self->answer(self->text());
            break;
        default:
            break;
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }

    std::string text() const
    {
        const int length = GetWindowTextLengthW(edit_);
        std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
        wide.resize(static_cast<size_t>(GetWindowTextW(edit_, wide.data(), length + 1)));
        return toUtf8(wide);
    }

    // The answer runs from the message loop: it closes this box, which must not go inside its own
    // window's message.
    void answer(std::optional<std::string> value)
    {
        if (answered_)
            return;
        answered_ = true;
        backend_.post(
            [alive = alive_, done = done_, value = std::move(value)]
            {
                if (*alive)
                    done(value);
            });
    }

    Win32WindowBackend& backend_;
    std::function<void(std::optional<std::string>)> done_;
    bool multiLine_;
    HWND edit_ = nullptr;
    HFONT font_ = nullptr;
    HWND previousFocus_ = nullptr;
    bool answered_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;
};
} // namespace

std::unique_ptr<IPopup> Win32WindowBackend::openTextBox(IChildWindow& owner, const TextBoxRequest& request,
                                                        const std::string& text,
                                                        std::function<void(std::optional<std::string>)> done)
{
    return std::make_unique<TextBox>(*this, reinterpret_cast<HWND>(owner.nativeHandle()), request, text,
                                     std::move(done));
}

} // namespace VexaGuiHosting
