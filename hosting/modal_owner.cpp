#include "hosting/modal_owner.h"

namespace VexaGuiHosting
{

std::optional<ModalOwner> modalOwner(const std::shared_ptr<FrameLink>& link)
{
    if (!link || link->frame == nullptr)
        return std::nullopt;
    DrawingFrameBase* frame = link->frame;
    return ModalOwner{&frame->backend(), frame->childWindow(),
                      [link]
                      {
                          if (link->frame != nullptr)
                              link->frame->OnTimer();
                      }};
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
