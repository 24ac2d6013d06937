#pragma once
// What the Win32 hosting tests share: a top-level window standing for the host's editor window,
// the thread's message pump, and a wait that pumps until a condition holds. [UI thread]

#include "hosting/win32/win32_window_class.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <vector>

namespace win32_testing
{

// Dispatches every message waiting for this thread.
inline void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Pumps until `done` answers true (true) or `limit` passed (false). The limit only bounds a
// failing test: a loaded machine passes the same as an idle one.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    }
    return true;
}

// The host's window: a visible top-level window with a client area of `width` x `height`.
class HostWindow
{
public:
    HostWindow(int width = 200, int height = 100) : class_(L"TestHost", &DefWindowProcW)
    {
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        window_ = CreateWindowExW(0, class_.name(), L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  VexaGuiHosting::ownModule(), nullptr);
        pump();
    }
    ~HostWindow()
    {
        if (IsWindow(window_))
            DestroyWindow(window_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND get() const { return window_; }
    uintptr_t handle() const { return reinterpret_cast<uintptr_t>(window_); }

private:
    VexaGuiHosting::WindowClassUse class_;
    HWND window_ = nullptr;
};

// The visible window of `className` owned by this thread and titled `title` (any title when
// null), or null.
inline HWND findThreadWindow(const wchar_t* className, const wchar_t* title = nullptr)
{
    struct Search
    {
        const wchar_t* className;
        const wchar_t* title;
        HWND found;
    } search{className, title, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL
        {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[64]{};
            wchar_t text[256]{};
            GetClassNameW(window, name, 64);
            GetWindowTextW(window, text, 256);
            if (IsWindowVisible(window) && lstrcmpiW(name, s->className) == 0 &&
                (s->title == nullptr || lstrcmpW(text, s->title) == 0))
            {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Posts a press and release of each of `keys`, in order, to `window`.
inline void pressKeys(HWND window, const std::vector<WPARAM>& keys)
{
    for (WPARAM key : keys)
    {
        PostMessageW(window, WM_KEYDOWN, key, 1);
        PostMessageW(window, WM_KEYUP, key, 0xC0000001);
    }
}

// A step for WhileOpen that presses `keys` in this thread's menu once it shows, setting `seen`.
inline std::function<bool()> pressInMenu(std::vector<WPARAM> keys, bool& seen)
{
    return [keys = std::move(keys), &seen]
    {
        HWND menu = findThreadWindow(L"#32768");
        if (menu == nullptr)
            return false;
        seen = true;
        pressKeys(menu, keys);
        return true;
    };
}

// Runs `step` from a timer while Windows' modal loop of a menu or dialog runs, until it answers
// true: the test's hand on the open menu or dialog.
class WhileOpen
{
public:
    explicit WhileOpen(std::function<bool()> step) : step_(std::move(step))
    {
        current() = this;
        timer_ = SetTimer(nullptr, 0, 30, &WhileOpen::tick);
    }
    ~WhileOpen()
    {
        KillTimer(nullptr, timer_);
        current() = nullptr;
    }
    bool finished() const { return finished_; }

private:
    static WhileOpen*& current()
    {
        static WhileOpen* now = nullptr;
        return now;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        WhileOpen* self = current();
        if (self != nullptr && !self->finished_)
            self->finished_ = self->step_();
    }

    std::function<bool()> step_;
    UINT_PTR timer_ = 0;
    bool finished_ = false;
};

} // namespace win32_testing
