/*
 * Fakes a window system for unit tests. `Window` objects live in `windows_`, and the newest one
 * still alive is `live_`, the target of injected pointer, DPI and exposure calls. Each window
 * writes to a `HeadlessWindowRecord` held in `records_` through a shared pointer, so the record
 * outlives the window. Popups either run their scripted answer inside the open call or, with
 * `keepOpen`, wait in `open_` until `answerOpen`. A popup's destructor removes it from `open_` and
 * adds to `closeCount`.
 */
#include "hosting/testing/headless_window_backend.h"

#include "hosting/x11/cairo_window_paint.h"

#include <algorithm>

namespace hosting_testing
{

class HeadlessWindowBackend::Window final : public IChildWindow
{
public:
    // The image surface takes the backend's size at creation; a later size change does not reach
    // windows that already exist.
    Window(HeadlessWindowBackend& backend, IWindowEvents& events,
           std::shared_ptr<HeadlessWindowRecord> record)
        : backend_(backend), events_(events), record_(std::move(record)),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, backend.width_, backend.height_))
    {
    }
    ~Window() override
    {
        cairo_surface_destroy(surface_);
        record_->alive = false;
        record_->tooltipWindow = false;
        auto& all = backend_.windows_;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        // When the live window goes, the newest one still open takes its place, so `inject` and
        // `expose` keep a target.
        if (backend_.live_ == this)
            backend_.live_ = all.empty() ? nullptr : all.back();
    }

    // The object's own address serves as the handle, unique among the windows alive at one time.
    uintptr_t nativeHandle() const override { return reinterpret_cast<uintptr_t>(this); }
    PixelRect clientRect() const override { return {0, 0, backend_.width_, backend_.height_}; }
    double dpiX() const override { return backend_.dpi_; }
    double dpiY() const override { return backend_.dpi_; }
    PixelPoint clientOrigin() const override { return backend_.origin_; }
    void invalidate(const PixelRect& rect) override
    {
        // The record keeps every invalidation for inspection, while `region_` holds only those not
        // yet taken by `takeUpdateRegion`.
        record_->invalidations.push_back(rect);
        region_.push_back(rect);
    }
    std::vector<PixelRect> takeUpdateRegion() override
    {
        std::vector<PixelRect> taken;
        taken.swap(region_);
        return taken;
    }
    std::unique_ptr<IWindowPaint> beginPaint(vexa::drawing::Factory& factory) override
    {
        // The paint scale is dpi / 96 on both axes; at 144 dpi that gives 1.5.
        return std::make_unique<CairoWindowPaint>(factory, surface_, backend_.dpi_ / 96.0,
                                                  backend_.dpi_ / 96.0);
    }
    bool present(const std::vector<PixelRect>& rects) override
    {
        record_->presents.push_back(rects);
        return !backend_.failPresents;
    }
    // Capture is one flag on the backend, shared by all its windows.
    void setCapture() override { backend_.captured = true; }
    void releaseCapture() override { backend_.captured = false; }
    bool hasCapture() const override { return backend_.captured; }
    std::optional<PixelPoint> pointerOverWindow() const override { return backend_.pointer_; }
    bool createTooltip() override
    {
        // A tooltip shows text only once it has been created successfully, so with
        // `refuseTooltips` `tooltipShown` stays empty.
        record_->tooltipWindow = !backend_.refuseTooltips;
        return record_->tooltipWindow;
    }
    void showTooltip(const std::u16string& text) override
    {
        if (record_->tooltipWindow)
            record_->tooltipShown = text;
    }
    void hideTooltip() override { record_->tooltipShown.reset(); }

    bool hasRegion() const { return !region_.empty(); }
    IWindowEvents& events() { return events_; }

private:
    HeadlessWindowBackend& backend_;
    IWindowEvents& events_;
    std::shared_ptr<HeadlessWindowRecord> record_;
    cairo_surface_t* surface_;
    std::vector<PixelRect> region_;
};

class HeadlessWindowBackend::Popup final : public IPopup
{
public:
    explicit Popup(HeadlessWindowBackend& backend) : backend_(backend) {}
    ~Popup() override
    {
        ++backend_.closeCount;
        auto& open = backend_.open_;
        open.erase(std::remove_if(open.begin(), open.end(), [&](const auto& p) { return p.first == this; }),
                   open.end());
    }

private:
    HeadlessWindowBackend& backend_;
};

std::unique_ptr<IPopup> HeadlessWindowBackend::answerOrKeep(std::function<void()> answer)
{
    // Without keepOpen the answer runs before the open call returns, and no popup object is made.
    if (!keepOpen)
    {
        answer();
        return nullptr;
    }
    auto popup = std::make_unique<Popup>(*this);
    open_.emplace_back(popup.get(), std::move(answer));
    return popup;
}

bool HeadlessWindowBackend::answerOpen()
{
    // Answers the newest popup still open; false when none waits.
    if (open_.empty())
        return false;
    // A copy: the answer closes the popup, which leaves the list.
    const std::function<void()> answer = open_.back().second;
    answer();
    return true;
}

HeadlessWindowBackend::HeadlessWindowBackend(int32_t width, int32_t height, double dpi, PixelPoint origin)
    : width_(width), height_(height), dpi_(dpi), origin_(origin)
{
}

std::unique_ptr<IChildWindow> HeadlessWindowBackend::createChildWindow(uintptr_t parent,
                                                                       IWindowEvents& events)
{
    if (refuseWindows)
        return nullptr;
    auto record = std::make_shared<HeadlessWindowRecord>();
    record->parent = parent;
    // Only the shared record is kept here, so a test can inspect it after the window is gone.
    records_.push_back(record);
    auto window = std::make_unique<Window>(*this, events, record);
    windows_.push_back(window.get());
    live_ = window.get();
    return window;
}

void HeadlessWindowBackend::dispatchEvents()
{
    // A copy: painting may destroy or make windows.
    const std::vector<Window*> windows = windows_;
    for (Window* w : windows)
    {
        // Skips any window that an earlier paint in this pass destroyed, and any window without a
        // pending region.
        if (std::find(windows_.begin(), windows_.end(), w) != windows_.end() && w->hasRegion())
            w->events().onPaint();
    }
}

bool HeadlessWindowBackend::dispatchOnTick()
{
    // Checked before dispatching, because painting may take the regions.
    const bool painting =
        std::any_of(windows_.begin(), windows_.end(), [](const Window* w) { return w->hasRegion(); });
    dispatchEvents();
    return painting || !eventsWatched;
}

IChildWindow* HeadlessWindowBackend::window() const
{
    return live_;
}

void HeadlessWindowBackend::inject(const PointerEvent& event)
{
    if (live_ != nullptr)
        live_->events().onPointer(event);
}

void HeadlessWindowBackend::changeDpi(double dpi)
{
    dpi_ = dpi;
    if (live_ != nullptr)
        live_->events().onScaleChanged();
}

void HeadlessWindowBackend::expose(const PixelRect& rect)
{
    if (live_ != nullptr)
        live_->invalidate(rect);
}

void HeadlessWindowBackend::runTicks(const ModalTick& tick) const
{
    for (int32_t i = 0; i < ticksWhileOpen && tick; ++i)
        tick();
}

std::unique_ptr<IPopup> HeadlessWindowBackend::openMenu(IChildWindow&, const MenuRequest& request,
                                                        std::function<void(int32_t)> done)
{
    ++menusRun;
    // `menuAnswer` is called when the answer runs, so with keepOpen a test can change it before
    // calling `answerOpen`.
    return answerOrKeep([this, request, done = std::move(done)] { done(menuAnswer(request)); });
}

std::unique_ptr<IPopup>
HeadlessWindowBackend::openTextBox(IChildWindow&, const TextBoxRequest& request, const std::string&,
                                   std::function<void(std::optional<std::string>)> done)
{
    textBoxes.push_back(request);
    // `textAnswer` is read through `this` at answer time, not when the box opens.
    return answerOrKeep([this, done = std::move(done)] { done(textAnswer); });
}

std::unique_ptr<IPopup> HeadlessWindowBackend::openOkCancel(IChildWindow&, const std::string& caption,
                                                            const std::string& message,
                                                            std::function<void(bool)> done)
{
    okCancelTexts.push_back(caption);
    okCancelTexts.push_back(message);
    return answerOrKeep([this, done = std::move(done)] { done(okAnswer); });
}

void HeadlessWindowBackend::startFileChooser(IChildWindow*, const FileChooserRequest& request,
                                             FileChooserDone done)
{
    fileChoosers.push_back(request);
    // Answers inside the call, with no popup and without ticking, whatever `keepOpen` holds.
    done(fileAnswer);
}

} // namespace hosting_testing
