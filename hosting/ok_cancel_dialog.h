#pragma once
// Vexa_Win_OkCancelDialog: the OK/Cancel message box behind IMpGraphicsHost::newOkCancelBox. popUp
// opens it and returns; the answer comes later, from the host's run loop. Counted; an open box keeps
// a reference of its own. [UI thread]

#include "hosting/drawing_frame.h"
#include "hosting/modal_owner.h"

#include "drawing/counted.h"
#include "sdk/mp_gui_api.h"

#include <memory>
#include <string>

namespace VexaGuiHosting
{

class Vexa_Win_OkCancelDialog final : public vexa::drawing::RefCounted<vexa_gui::IMpOkCancelDialog>
{
public:
    // `kind` is kept and has no effect.
    Vexa_Win_OkCancelDialog(std::shared_ptr<FrameLink> owner, int32_t kind);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setCaption(const char* text) override;
    int32_t setMessage(const char* text) override;
    // The callback hears 0 for OK, -3 for Cancel (or when the frame has no window, when the box is
    // open already, for this call, or when the frame's window goes first). Answers 0.
    int32_t popUp(vexa_gui::ICompletionCallback* callback) override;

private:
    std::shared_ptr<FrameLink> owner_;
    int32_t kind_;
    std::u16string caption_;
    std::u16string message_;
    OpenPopup open_;
};

} // namespace VexaGuiHosting
