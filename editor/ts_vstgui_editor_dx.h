#pragma once
// TSVSTGUIEditorDx: the plug-in's editor, the plug-in view the controller hands to the host. When
// the host attaches it to a window it makes the drawing frame there, the root view of the panel
// with the document presenter, and builds the panel from the layout document, which it owns.
// While attached it also hands the controller the preset commands' file chooser and question box
// on its frame. Removing it takes everything down again; attaching again builds anew. [UI thread]

#include "editor/frame_preset_dialogs.h"
#include "editor/views/container_view.h"
#include "hosting/drawing_frame.h"
#include "hosting/plug_view_base.h"

#include <json/value.h>

#include <memory>

class IGuiHost2;
class MpController;
class VST3Controller;

class TSVSTGUIEditorDx final : public VexaGuiHosting::PlugViewBase
{
public:
    // `controller` may be null (the panel then has no parameters); `size` in pixels. `owner`, the
    // object `controller` belongs to (null: none), is held for the view's whole life: a host may
    // terminate and release the controller before it removes the view.
    TSVSTGUIEditorDx(IGuiHost2* controller, const vst3::ViewRect& size, std::unique_ptr<Json::Value> document,
                     BackendFactory makeBackend = {}, vst3::FUnknown* owner = nullptr);
    ~TSVSTGUIEditorDx() override;

    // While attached: the frame and the root view of the panel; else null.
    VexaGuiHosting::DrawingFrameBase* frame() const { return frame_.get(); }
    Tessorin2::ContainerView* rootView() const { return root_; }

protected:
    bool open(uintptr_t parent) override;
    void close() override;

private:
    vst3::Ptr<vst3::FUnknown> owner_; // first in, last out: it outlives every use of the controller
    IGuiHost2* controller_;
    std::unique_ptr<Json::Value> document_;
    std::unique_ptr<VexaGuiHosting::DrawingFrame> frame_;
    MpController* presetController_ = nullptr;    // the controller as the preset commands' owner
    std::unique_ptr<FramePresetDialogs> dialogs_; // on frame_, handed to presetController_
    Tessorin2::ContainerView* root_ = nullptr;    // held by the frame
};

// The controller's editor view: the embedded "gui.ts.json" parsed, the panel's size scaled by the
// screen's DPI. [UI thread]
vst3::IPlugView* createEditorView(VST3Controller& controller);
