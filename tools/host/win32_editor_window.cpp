#include "tools/host/editor_window.h"

#include "tools/host/editor_session.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace host
{
using namespace vst3;

namespace
{
// The frame a Windows host gives the view: no run loop (the view's timers tick through this
// thread's message loop), and the editor keeps its size.
class WindowsPlugFrame final : public RefCounted, public IPlugFrame
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (findInterface<IPlugFrame>(this, iid, obj))
            return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
};

// The host's top-level window for the editor: titled, closable, of the editor's client size.
class TopLevelWindow
{
public:
    TopLevelWindow(int width, int height, const std::string& title)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &TopLevelWindow::procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = kClassName;
        RegisterClassExW(&windowClass);
        constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
        window_ =
            CreateWindowExW(0, kClassName, platform::windows::toWide(title).c_str(), kStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
        if (window_ != nullptr)
            ShowWindow(window_, SW_SHOWNORMAL);
    }
    ~TopLevelWindow()
    {
        if (window_ != nullptr && IsWindow(window_))
            DestroyWindow(window_);
        UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    }
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;

    HWND get() const { return window_; }
    bool closeRequested() const { return closed_; }

private:
    static constexpr const wchar_t* kClassName = L"TsHostEditorWindow";

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(
                window, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<TopLevelWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && message == WM_CLOSE)
        {
            // The loop ends and closes the editor before the window goes.
            self->closed_ = true;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    bool closed_ = false;
};

// Per-monitor DPI awareness, as current hosts run: the view's windows read their own monitor's DPI
// and hear when it changes. Looked up: systems before Windows 10 (1703) have none.
void becomePerMonitorDpiAware()
{
    using SetAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto set = reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (set != nullptr)
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

// Dispatches what waits for this thread, after waiting until something does or `until`.
void waitAndDispatch(std::chrono::steady_clock::time_point until)
{
    const auto now = std::chrono::steady_clock::now();
    const auto wait =
        until > now ? std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() : 0;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(wait, 1000)),
                              QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Win32 windows on this thread's message loop, as a Windows host runs it: the view's windows and
// timers live on it.
class Win32WindowSystem final : public EditorWindowSystem
{
public:
    FIDString platformType() const override { return kPlatformTypeHWND; }
    const char* name() const override { return "Windows"; }
    void* openWindow(int width, int height, const std::string& title, HostContext&) override
    {
        width_ = width;
        height_ = height;
        window_ = std::make_unique<TopLevelWindow>(width, height, title);
        return window_->get();
    }
    Ptr<IPlugFrame> makeFrame(HostContext&) override { return Ptr<IPlugFrame>::adopt(new WindowsPlugFrame); }
    bool closeRequested() override { return window_->closeRequested(); }
    WindowPixels capture() override { return host::capture(window_->get(), width_, height_); }
    void waitUntil(HostContext&, Clock::time_point until) override { waitAndDispatch(until); }
    void closeWindow(HostContext&) override { window_.reset(); }

private:
    std::unique_ptr<TopLevelWindow> window_;
    int width_ = 0;
    int height_ = 0;
};
} // namespace

int runEditor(const EditorOptions& options, std::ostream& out, std::ostream& err)
{
    becomePerMonitorDpiAware();
    Win32WindowSystem system;
    return runEditorSession(system, options, out, err);
}

} // namespace host
