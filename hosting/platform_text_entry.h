#pragma once
// PGCC_PlatformTextEntry: the in-place text box behind IMpGraphicsHost::newTextEntry. popUp opens a
// modal box over the rectangle with the text selected; Return (single line) or a click outside the
// box confirms, Escape cancels. One box at a time in the process. Counted. [UI thread]

#include "hosting/drawing_frame.h"
#include "hosting/i_window_backend.h"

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

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t putText(const char* text) override;
    // -2 for a null string.
    int32_t fetchText(vexa::IString* out) override;
    // The callback hears 0 when the text was confirmed (the entry then holds the new text), -3 when
    // it was cancelled or another box is open. Answers 0.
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
};

} // namespace VexaGuiHosting
