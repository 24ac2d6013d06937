#pragma once
// The frame the controller's editor lives in: a resize request becomes the host's window size. The
// wrapper's construction makes it and its editor glue hands it to the view.

#include "plugin/vst2/vst2_wrapper.h"
#include "vst/plug_view.h"

class Vst2Wrapper::EditorFrame : public vst3::IPlugFrame
{
public:
    explicit EditorFrame(Vst2Wrapper& wrapper) : wrapper_(wrapper) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }

    // Asks the host for the new window size, then resizes the view. [UI thread]
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

private:
    Vst2Wrapper& wrapper_;
};
