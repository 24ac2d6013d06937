#pragma once
// A window backend without a window system, for unit tests: windows are records with an image
// back buffer, events are injected by the test, and menus and boxes answer what the test set at
// once, from inside their open call, or (with keepOpen) when the test calls answerOpen (the file
// chooser ticks the frame a few times while "open").
// [UI thread]

#include "hosting/i_window_backend.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hosting_testing
{

using namespace VexaGuiHosting;

// What a headless window did; kept by the backend after the window is destroyed.
struct HeadlessWindowRecord
{
    uintptr_t parent = 0;
    bool alive = true;
    bool tooltipWindow = false;
    std::optional<std::u16string> tooltipShown;   // the text while shown
    std::vector<std::vector<PixelRect>> presents; // each present's rectangles
    std::vector<PixelRect> invalidations;
};

class HeadlessWindowBackend final : public IWindowBackend
{
public:
    // Windows of `width` x `height` pixels at `dpi`, with the client origin at `origin` on screen.
    HeadlessWindowBackend(int32_t width = 200, int32_t height = 100, double dpi = 96.0,
                          PixelPoint origin = {});

    std::unique_ptr<IChildWindow> createChildWindow(uintptr_t parent, IWindowEvents& events) override;
    void dispatchEvents() override;
    // With eventsWatched, the tick is needed only when a window has a region to paint (injected
    // events reach the frame without it, as a run loop's would); else always.
    bool dispatchOnTick() override;
    int eventDescriptor() const override { return -1; }
    int32_t modifierKeyState() const override { return modifiers; }
    std::unique_ptr<IPopup> openMenu(IChildWindow& owner, const MenuRequest& request,
                                     std::function<void(int32_t)> done) override;
    std::unique_ptr<IPopup> openTextBox(IChildWindow& owner, const TextBoxRequest& request,
                                        const std::string& text,
                                        std::function<void(std::optional<std::string>)> done) override;
    std::unique_ptr<IPopup> openOkCancel(IChildWindow& owner, const std::string& caption,
                                         const std::string& message, std::function<void(bool)> done) override;
    // Answers `fileAnswer` at once.
    void startFileChooser(IChildWindow* owner, const FileChooserRequest& request,
                          FileChooserDone done) override;

    // The live window made last (null when none lives).
    IChildWindow* window() const;
    // Delivers `event` to the live window's owner.
    void inject(const PointerEvent& event);
    // Sets where the pointer is over the live window (none: elsewhere).
    void setPointer(std::optional<PixelPoint> p) { pointer_ = p; }
    std::optional<PixelPoint> pointer() const { return pointer_; }
    // The windows' DPI becomes `dpi` and the live window's owner hears it, as when the window moves
    // to a screen of another scale.
    void changeDpi(double dpi);
    // Adds `rect` to the live window's update region, as an exposure does.
    void expose(const PixelRect& rect);
    bool captured = false;
    bool refuseWindows = false;  // createChildWindow answers null
    bool refuseTooltips = false; // createTooltip answers false
    bool failPresents = false;   // present answers false
    bool eventsWatched = false;  // see dispatchOnTick

    // Scripted answers of the menus, boxes and the file chooser, and what they were asked.
    int32_t modifiers = 0;
    int32_t ticksWhileOpen = 3;
    std::function<int32_t(const MenuRequest&)> menuAnswer = [](const MenuRequest&) { return 0; };
    std::optional<std::string> textAnswer; // none: cancelled
    bool okAnswer = false;
    std::optional<std::string> fileAnswer;
    std::vector<TextBoxRequest> textBoxes;
    std::vector<FileChooserRequest> fileChoosers;
    std::vector<std::string> okCancelTexts; // caption, then message
    int32_t menusRun = 0;
    // With keepOpen, menus and boxes stay open until answerOpen gives the scripted answer of the
    // newest one still open; closeCount counts the popups closed (answered or not).
    bool keepOpen = false;
    bool answerOpen();
    std::size_t openCount() const { return open_.size(); }
    int32_t closeCount = 0;

    const std::vector<std::shared_ptr<HeadlessWindowRecord>>& records() const { return records_; }

private:
    class Window;
    class Popup;
    void runTicks(const ModalTick& tick) const;
    // Answers with `answer` now, or keeps it for answerOpen.
    std::unique_ptr<IPopup> answerOrKeep(std::function<void()> answer);

    int32_t width_, height_;
    double dpi_;
    PixelPoint origin_;
    std::optional<PixelPoint> pointer_;
    Window* live_ = nullptr;
    std::vector<std::shared_ptr<HeadlessWindowRecord>> records_;
    std::vector<Window*> windows_;
    std::vector<std::pair<Popup*, std::function<void()>>> open_;
};

} // namespace hosting_testing
