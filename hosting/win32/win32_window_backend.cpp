/*
 * Runs posted work from the message loop and dispatches the thread's messages. post queues a
 * function and posts kRunPosted to a message-only window. That window's procedure finds this
 * object through its user data and drains the queue in order. alive_ is shared with each drain in
 * progress, so work that destroys the backend stops the drain before it reads the freed queue.
 * Child windows are made with the paint and swap-chain makers given at construction.
 */
#include "hosting/win32/win32_window_backend.h"

namespace VexaGuiHosting
{
namespace
{
// A message in the application's range, posted only to messages_ to start a drain of the queue.
constexpr UINT kRunPosted = WM_APP + 1;
}

Win32WindowBackend::Win32WindowBackend(DibPaintMaker paintMaker, SwapChainMaker swapChainMaker)
    : paintMaker_(std::move(paintMaker)), swapChainMaker_(std::move(swapChainMaker)),
      class_(L"Backend", &Win32WindowBackend::procedure)
{
    if (!class_.registered())
        return;
    messages_ =
        CreateWindowExW(0, class_.name(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ownModule(), nullptr);
    if (messages_ != nullptr)
        SetWindowLongPtrW(messages_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32WindowBackend::~Win32WindowBackend()
{
    *alive_ = false;
    if (messages_ != nullptr)
    {
        // Cleared first so a kRunPosted still queued finds no object and runs nothing.
        SetWindowLongPtrW(messages_, GWLP_USERDATA, 0);
        DestroyWindow(messages_);
    }
}

std::unique_ptr<IChildWindow> Win32WindowBackend::createChildWindow(uintptr_t parent, IWindowEvents& events)
{
    auto window = std::make_unique<Win32ChildWindow>(reinterpret_cast<HWND>(parent), events, paintMaker_,
                                                     swapChainMaker_);
    // A window that could not be made is given back as null, never half-made.
    if (!window->valid())
        return nullptr;
    return window;
}

void Win32WindowBackend::dispatchEvents()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        // PeekMessageW has removed WM_QUIT from the queue; posting it again leaves it for the
        // host's loop to end on.
        if (message.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32WindowBackend::post(std::function<void()> work)
{
    posted_.push_back(std::move(work));
    if (messages_ != nullptr)
        PostMessageW(messages_, kRunPosted, 0, 0);
}

void Win32WindowBackend::runPosted()
{
    // A piece of work may run a modal loop in which the editor closes and this backend goes.
    const std::shared_ptr<bool> alive = alive_;
    // Each item leaves the queue before it runs. Work it posts joins this same drain, and a nested
    // drain from a modal loop never runs an item twice.
    while (*alive && !posted_.empty())
    {
        std::function<void()> work = std::move(posted_.front());
        posted_.pop_front();
        work();
    }
}

LRESULT CALLBACK Win32WindowBackend::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunPosted)
    {
        if (auto* self = reinterpret_cast<Win32WindowBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            self->runPosted();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace VexaGuiHosting
