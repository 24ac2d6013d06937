/*
 * Keeps text for an in-place edit box and asks the parent window's backend to open it over the
 * stored rectangle. A file-level pointer records the entry that last opened a box. popUp cancels
 * while that entry's box is still open, or when there is no parent window. The destructor clears
 * the pointer. placement turns the float rectangle and font size into whole screen pixels. A
 * confirmed edit replaces text_ before the callback completes.
 */
#include "hosting/platform_text_entry.h"

#include "hosting/modal_owner.h"

#include "engine/util/float_to_int.h"

namespace VexaGuiHosting
{
namespace
{
// One box at a time in the process: the entry whose box is open, or null.
const PGCC_PlatformTextEntry* openBox = nullptr;
} // namespace

PGCC_PlatformTextEntry::PGCC_PlatformTextEntry(std::shared_ptr<FrameLink> parent, const float pixelRect[4],
                                               float scale, float textSize)
    : parent_(std::move(parent)), rect_{pixelRect[0], pixelRect[1], pixelRect[2], pixelRect[3]},
      scale_(scale), textSize_(textSize)
{
}

PGCC_PlatformTextEntry::~PGCC_PlatformTextEntry()
{
    // This keeps popUp from reading a destroyed entry through the pointer.
    if (openBox == this)
        openBox = nullptr;
}

int32_t PGCC_PlatformTextEntry::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return vexa::drawing::answerQuery(this, iid, {vexa_gui::IID_IMpPlatformText}, out);
}

int32_t PGCC_PlatformTextEntry::putText(const char* text)
{
    text_ = text != nullptr ? text : "";
    return 0;
}

int32_t PGCC_PlatformTextEntry::fetchText(vexa::IString* out)
{
    return assignToString(out, text_);
}

int32_t PGCC_PlatformTextEntry::setTextAlign(int32_t v)
{
    // For example, v = 0x10002 gives centre alignment and multi-line, and 0x20001 gives right
    // alignment and a single line.
    alignment_ = v & 3;
    multiLine_ = v >= 0x10000 && v <= 0x1FFFF;
    return 0;
}

int32_t PGCC_PlatformTextEntry::setFontHeight(float height)
{
    textSize_ = height;
    return 0;
}

TextBoxRequest PGCC_PlatformTextEntry::placement(PixelPoint clientOrigin) const
{
    TextBoxRequest r;
    // Example: the rectangle (10, 20, 110, 40) with origin (100, 200) gives x 109 and y 220. The
    // width is floor(100.5) = 100 and the height floor(22.5) = 22, so the box is (109, 220, 209,
    // 242).
    const int32_t x = floorToInt32(rect_[0] - 0.5) + clientOrigin.x;
    const int32_t y = floorToInt32(rect_[1] + 0.5) + clientOrigin.y;
    r.screenRect = {x, y, x + floorToInt32(double{rect_[2]} - rect_[0] + 0.5),
                    y + floorToInt32(double{rect_[3]} - rect_[1] + 2.5)};
    // Rounds half up, so a text size of 12 at scale 1.5 gives 18.
    r.fontPixelHeight = floorToInt32(double{textSize_} * scale_ + 0.5);
    r.alignment = alignment_;
    r.multiLine = multiLine_;
    return r;
}

int32_t PGCC_PlatformTextEntry::popUp(vexa_gui::ICompletionCallback* callback)
{
    auto owner = modalOwner(parent_);
    // Only a box still open blocks this call; a finished one leaves openBox set but does not
    // refuse.
    if ((openBox != nullptr && openBox->open_.isOpen()) || !owner || owner->window == nullptr)
    {
        PopUpGuard guard(this, callback);
        guard.complete(vexa::MP_CANCEL);
        return 0;
    }
    openBox = this;
    // A backend may answer before it returns, and the callback may drop the dialog's last
    // reference: both stay alive until popUp returns.
    const PopUpGuard alive(this, callback);
    open_.begin(this, callback, parent_);
    open_.keep(owner->backend->openTextBox(*owner->window, placement(owner->window->clientOrigin()), text_,
                                           [this](std::optional<std::string> edited)
                                           {
                                               // An empty optional means cancelled, and text_ keeps
                                               // its old value.
                                               if (edited)
                                                   text_ = std::move(*edited);
                                               open_.complete(edited ? vexa::MP_OK : vexa::MP_CANCEL);
                                           }));
    return 0;
}

} // namespace VexaGuiHosting
