/*
 * Stores a caption and a message as UTF-16 and shows them through the frame's backend as an
 * OK/Cancel box, whose answer reaches the callback through the OpenPopup member.
 */
#include "hosting/ok_cancel_dialog.h"

#include "hosting/modal_owner.h"

#include "engine/util/utf8.h"

namespace VexaGuiHosting
{

Vexa_Win_OkCancelDialog::Vexa_Win_OkCancelDialog(std::shared_ptr<FrameLink> owner, int32_t kind)
    : owner_(std::move(owner)), kind_(kind)
{
}

int32_t Vexa_Win_OkCancelDialog::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return vexa::drawing::answerQuery(this, iid, {vexa_gui::IID_IMpOkCancelDialog}, out);
}

int32_t Vexa_Win_OkCancelDialog::setCaption(const char* text)
{
    caption_ = decodeUtf8(text);
    return 0;
}

int32_t Vexa_Win_OkCancelDialog::setMessage(const char* text)
{
    message_ = decodeUtf8(text);
    return 0;
}

int32_t Vexa_Win_OkCancelDialog::popUp(vexa_gui::ICompletionCallback* callback)
{
    auto owner = modalOwner(owner_);
    // A refused call is still answered, with -3, through a short-lived guard that holds the dialog
    // and callback while it reports.
    if (open_.isOpen() || !owner || owner->window == nullptr)
    {
        PopUpGuard guard(this, callback);
        guard.complete(vexa::MP_CANCEL);
        return 0;
    }
    // A backend may answer before it returns, and the callback may drop the dialog's last
    // reference: both stay alive until popUp returns.
    const PopUpGuard alive(this, callback);
    open_.begin(this, callback, owner_);
    // If the backend answers synchronously, complete runs inside openOkCancel, and keep then drops
    // the returned popup.
    open_.keep(owner->backend->openOkCancel(*owner->window, encodeUtf8(caption_), encodeUtf8(message_),
                                            [this](bool ok)
                                            { open_.complete(ok ? vexa::MP_OK : vexa::MP_CANCEL); }));
    return 0;
}

} // namespace VexaGuiHosting
