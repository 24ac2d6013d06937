#include "tools/host/editor_window.h"

#include "tools/host/window_pixels.h"

#include "engine/util/utf8.h"
#include "platform/windows/wide_text.h"
#include "vst/edit_controller.h"
#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/plug_view.h"
#include "vst/text.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace host
{
using namespace vst3;

namespace
{
// The panel counts as drawn once the window shows more colours than a bare background, and has
// kept showing them for a little while (the controls receive their values as the editor starts).
constexpr size_t kDrawnColours = 8;
constexpr auto kSettleTime = std::chrono::milliseconds(300);
constexpr auto kScreenshotLimit = std::chrono::seconds(10);
constexpr auto kCheckInterval = std::chrono::milliseconds(50);

std::map<ParamID, std::string> parameterTitles(IEditController& controller)
{
    std::map<ParamID, std::string> titles;
    const int32 count = controller.getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info{};
        if (controller.getParameterInfo(i, info) == kResultOk)
            titles[info.id] = encodeUtf8(textView(info.title));
    }
    return titles;
}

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
} // namespace

int runEditor(const EditorOptions& options, std::ostream& out, std::ostream& err)
{
    becomePerMonitorDpiAware();
    Vst3Module module(options.plugin);
    auto context = Ptr<HostContext>::adopt(new HostContext);
    PluginInstance instance(module.factory(), *context.get());
    IEditController& controller = *instance.controller();
    const std::map<ParamID, std::string> titles = parameterTitles(controller);

    auto view = Ptr<IPlugView>::adopt(controller.createView(kEditorViewType));
    if (!view || view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue)
    {
        err << "ts_host: the plug-in has no editor for Windows windows\n";
        return 1;
    }
    ViewRect size{};
    if (view->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
    {
        err << "ts_host: the editor has no size\n";
        return 1;
    }
    const int width = size.getWidth();
    const int height = size.getHeight();
    std::string name = options.plugin;
    for (const ClassDescription& described : describeClasses(module.factory()))
        if (uidEqual(described.cid, instance.classId()))
            name = described.name;
    TopLevelWindow window(width, height, name);
    if (window.get() == nullptr)
    {
        err << "ts_host: no window for the editor\n";
        return 1;
    }
    auto frame = Ptr<WindowsPlugFrame>::adopt(new WindowsPlugFrame);
    if (view->setFrame(frame.get()) != kResultOk ||
        view->attached(reinterpret_cast<void*>(window.get()), kPlatformTypeHWND) != kResultOk)
    {
        err << "ts_host: the editor did not open in the window\n";
        view->setFrame(nullptr);
        return 1;
    }
    out << "editor: " << width << " x " << height << '\n';

    using Clock = std::chrono::steady_clock;
    const auto opened = Clock::now();
    const auto closing = options.seconds ? opened + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(*options.seconds))
                                         : Clock::time_point::max();
    std::optional<Clock::time_point> drawnSince;
    auto nextCheck = opened;
    bool failed = false;
    const auto finished = [&]
    {
        for (const auto& [id, value] : instance.handler().takeEdits())
        {
            const auto title = titles.find(id);
            out << "edit " << id << " \"" << (title == titles.end() ? std::string() : title->second) << "\" "
                << value << '\n';
        }
        if (window.closeRequested())
            return true;
        const auto now = Clock::now();
        if (now >= closing)
            return true;
        if (options.screenshot.empty() || now < nextCheck)
            return false;
        nextCheck = now + kCheckInterval;
        const WindowPixels shown = capture(window.get(), width, height);
        if (shown.colourCount() <= kDrawnColours)
        {
            drawnSince.reset();
            if (now - opened < kScreenshotLimit)
                return false;
            err << "ts_host: the panel was not drawn within " << kScreenshotLimit.count() << " s\n";
            failed = true;
            return true;
        }
        if (!drawnSince)
            drawnSince = now;
        if (now - *drawnSince < kSettleTime)
            return false;
        if (writePng(options.screenshot, shown))
            out << "screenshot: " << options.screenshot << '\n';
        else
        {
            err << "ts_host: could not write " << options.screenshot << '\n';
            failed = true;
        }
        return true;
    };
    // The thread's message loop, as a Windows host runs it: the view's windows and timers live on it.
    while (!finished())
        waitAndDispatch(options.screenshot.empty() ? closing : std::min(closing, nextCheck));

    view->removed();
    view->setFrame(nullptr);
    return failed ? 1 : 0;
}

} // namespace host
