/*
 * Builds the view of a live frame that popups and choosers need, and holds their references.
 * OpenPopup ties one open menu or box to its dialog, its callback and the frame's list of open
 * popups until complete runs. PopUpGuard only holds the dialog and callback for the length of a
 * popUp call or a chooser's lambda, and reports at most once.
 */
#include "hosting/modal_owner.h"

#include <algorithm>

namespace VexaGuiHosting
{

std::optional<ModalOwner> modalOwner(const std::shared_ptr<FrameLink>& link)
{
    if (!link || link->frame == nullptr)
        return std::nullopt;
    DrawingFrameBase* frame = link->frame;
    // The tick holds the link, not the frame, and checks the frame again on each call, so a tick
    // after the frame has gone does nothing.
    return ModalOwner{&frame->backend(), frame->childWindow(),
                      [link]
                      {
                          if (link->frame != nullptr)
                              link->frame->OnTimer();
                      }};
}

void OpenPopup::begin(vexa::IMpUnknown* dialog, vexa_gui::ICompletionCallback* callback,
                      std::shared_ptr<FrameLink> link)
{
    dialog->addRef();
    if (callback != nullptr)
        callback->addRef();
    dialog_ = dialog;
    callback_ = callback;
    link_ = std::move(link);
    if (link_)
        link_->openPopups.push_back(this);
}

void OpenPopup::keep(std::unique_ptr<IPopup> popup)
{
    // When the backend answered inside the open call, complete has already run, and the popup is
    // destroyed here as the argument goes out of scope.
    if (isOpen())
        popup_ = std::move(popup);
}

void OpenPopup::complete(int32_t result)
{
    if (!isOpen())
        return;
    // Everything is taken out first: the callback may pop the dialog up again.
    vexa::IMpUnknown* dialog = dialog_;
    vexa_gui::ICompletionCallback* callback = callback_;
    const std::shared_ptr<FrameLink> link = std::move(link_);
    std::unique_ptr<IPopup> popup = std::move(popup_);
    dialog_ = nullptr;
    callback_ = nullptr;
    if (link)
        link->openPopups.erase(std::remove(link->openPopups.begin(), link->openPopups.end(), this),
                               link->openPopups.end());
    // Closed before the callback runs, so that a popup it opens owns the pointer.
    popup.reset();
    if (callback != nullptr)
    {
        callback->completed(result);
        callback->release();
    }
    dialog->release();
}

int32_t assignToString(vexa::IString* out, const std::string& text)
{
    void* queried = nullptr;
    if (out == nullptr || out->queryInterface(vexa::IID_IString, &queried) != vexa::MP_OK ||
        queried == nullptr)
        return vexa::MP_NOSUPPORT;
    auto* string = static_cast<vexa::IString*>(queried);
    string->assignBytes(text.data(), static_cast<int32_t>(text.size()));
    // Balances the reference the successful query handed out; the caller's own reference to `out`
    // is untouched.
    string->release();
    return 0;
}

PopUpGuard::PopUpGuard(vexa::IMpUnknown* dialog, vexa_gui::ICompletionCallback* callback)
    : dialog_(dialog), callback_(callback)
{
    dialog_->addRef();
    if (callback_ != nullptr)
        callback_->addRef();
}

PopUpGuard::~PopUpGuard()
{
    if (callback_ != nullptr)
        callback_->release();
    dialog_->release();
}

void PopUpGuard::complete(int32_t result)
{
    if (done_)
        return;
    done_ = true;
    if (callback_ != nullptr)
        callback_->completed(result);
}

} // namespace VexaGuiHosting
