#pragma once
// PGCC_PlatformTextEntry: the in-place text box behind IMpGraphicsHost::newTextEntry. popUp opens a
// box over the rectangle with the text selected and returns; Return (single line) or a click
// outside the box confirms, Escape cancels, and the callback hears the answer later, from the
// host's run loop. One box at a time in the process. Counted; an open box keeps a reference of its
// own. [UI thread]

#include "hosting/drawing_frame.h"
#include "hosting/i_window_backend.h"
#include "hosting/modal_owner.h"

#include "drawing/counted.h"
#include "sdk/mp_gui_api.h"

#include <memory>
#include <string>

namespace VexaGuiHosting
{

class PGCC_PlatformTextEntry final : public vexa::drawing::RefCounted<vexa_gui::IMpPlatformText>
{
public:
    // `pixelRect` is (left, top, right, bottom) in the parent window's client pixels; `scale` the
    // frame's vertical DIP-to-pixel scale.
    PGCC_PlatformTextEntry(std::shared_ptr<FrameLink> parent, const float pixelRect[4], float scale,
                           float textSize = 12.0f);
    ~PGCC_PlatformTextEntry() override;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t putText(const char* text) override;
    // Queries `out` for vexa::IString and assigns the text to it; -2 when it is none (or null).
    int32_t fetchText(vexa::IString* out) override;
    // The callback hears 0 when the text was confirmed (the entry then holds the new text), -3 when
    // it was cancelled, when another box is open, when the frame has no window or when the frame's
    // window goes first. Answers 0.
    int32_t popUp(vexa_gui::ICompletionCallback* callback) override;
    // Alignment = v & 3 (0 left, 1 right, 2 centre); multi-line exactly when v is in 0x10000-0x1FFFF.
    int32_t setTextAlign(int32_t v) override;
    int32_t setFontHeight(float height) override;

    // The box as popUp places it, given the parent's client origin on the screen.
    TextBoxRequest placement(PixelPoint clientOrigin) const;
    const std::string& text() const { return text_; }

private:
    std::shared_ptr<FrameLink> parent_;
    float rect_[4];
    float scale_;
    float textSize_;
    int32_t alignment_ = 0;
    bool multiLine_ = false;
    std::string text_;
    OpenPopup open_;
};

} // namespace VexaGuiHosting
