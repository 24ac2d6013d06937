/*
 * Builds the plug-in editor's panel on the host's window and takes it down again. The constructor
 * keeps the owner reference, the controller and the layout document. open makes the drawing frame
 * and gives it a root container view whose presenter reads the document's "gui" member. It then
 * points the frame's queue service at the controller, builds the panel, creates the window and,
 * for an MpController, hands over dialogs on the frame. open calls close first, so each attach
 * builds anew.
 */
#include "editor/ts_vstgui_editor_dx.h"

#include "editor/json_presenter.h"
#include "editor/layout/layout_document.h"
#include "hosting/native_window.h"
#include "plugin/controller/vst3_controller.h"
#include "plugin/factory/plugin_resources.h"

#include "engine/util/float_to_int.h"

// A resting frame ticks with the controller, so that one timer wakes the host for both.
static_assert(VexaGuiHosting::kRestingFrameTimerMs == MpController::kTickMs);

TSVSTGUIEditorDx::TSVSTGUIEditorDx(IGuiHost2* controller, const vst3::ViewRect& size,
                                   std::unique_ptr<Json::Value> document, BackendFactory makeBackend,
                                   vst3::FUnknown* owner)
    : PlugViewBase(size, std::move(makeBackend)), owner_(vst3::Ptr<vst3::FUnknown>::share(owner)),
      controller_(controller), document_(std::move(document)),
      presetController_(dynamic_cast<MpController*>(controller))
{
    // A null document becomes an empty JSON value, so open can always dereference document_.
    if (!document_)
        document_ = std::make_unique<Json::Value>();
}

TSVSTGUIEditorDx::~TSVSTGUIEditorDx()
{
    close();
}

bool TSVSTGUIEditorDx::open(uintptr_t parent)
{
    // Clearing any earlier frame first keeps a second attach from leaving the old panel in place.
    close();
    if (windowBackend() == nullptr)
        return false;
    frame_ = std::make_unique<VexaGuiHosting::DrawingFrame>(*windowBackend());
    auto* root = new Tessorin2::ContainerView();
    const bool taken = frame_->CreateContainerView(static_cast<vexa::IMpUserInterface2B*>(root));
    root->release(); // the frame holds its own reference
    // On refusal the frame is dropped and root_ stays null, so rootView() reports nothing
    // attached.
    if (!taken)
    {
        frame_.reset();
        return false;
    }
    root_ = root;
    root->AttachPresenter(std::make_unique<Tessorin2::JsonDocPresenter>(
                              Tessorin2::layoutMember(*document_, "gui"), controller_),
                          Tessorin2::kPanelMode);
    frame_->SetQueueService(
        [root]
        {
            // The presenter and its host are looked up on every call rather than captured, since
            // either may be null when the frame services its queue.
            if (Tessorin2::IPresenter* presenter = root->GetPresenter())
                if (IGuiHost2* host = presenter->GetGuiHost())
                    host->ServiceDspQueue();
        });
    // The panel is built from the document before the window exists.
    root->GetPresenter()->RefreshView();
    if (!frame_->CreateWindowAndDevice(parent))
    {
        // close also undoes a partly finished open: it drops the frame and with it the root view
        // and presenter just built.
        close();
        return false;
    }
    if (presetController_ != nullptr)
    {
        dialogs_ = std::make_unique<FramePresetDialogs>(*frame_);
        presetController_->SetPresetDialogs(dialogs_.get());
    }
    return true;
}

void TSVSTGUIEditorDx::close()
{
    // The controller is unhooked before the dialogs are destroyed, so it never keeps a pointer to
    // freed dialogs.
    if (dialogs_ && presetController_ != nullptr)
        presetController_->SetPresetDialogs(nullptr);
    dialogs_.reset(); // answers still pending are dropped
    root_ = nullptr;
    frame_.reset(); // releases the root view: the presenter and every view go with it
}

vst3::IPlugView* createEditorView(VST3Controller& controller)
{
    auto document = Tessorin2::parseLayoutDocument(pluginResources().LoadDataResource("gui.ts.json"));
    // Adding 0.5 before flooring rounds the screen DPI to the nearest integer: 143.6 gives 144.
    const int32_t dpi = floorToInt32(VexaGuiHosting::nativeScreenDpi() + 0.5);
    const Tessorin2::PanelPixels pixels = Tessorin2::panelPixels(*document, dpi, dpi);
    return new TSVSTGUIEditorDx(&controller, {0, 0, pixels.width, pixels.height}, std::move(document), {},
                                static_cast<vst3::IEditController*>(&controller));
}
