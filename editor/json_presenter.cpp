/*
 * Implements the editor's presenters. The base forwards module messages to its view and reports a
 * zero origin. JsonDocPresenter registers with the controller on construction and unregisters on
 * destruction. It lets its view fill the handle map from the gui node, starts every module GUI by
 * handle, fills context menus with preset commands and an "About..." entry, and runs those
 * commands through the controller's PatchCommands parameter. DetachGuiHost must run before the
 * controller goes, so that no view calls into it afterwards.
 */
#include "editor/json_presenter.h"

#include "editor/layout/layout_document.h"
#include "editor/menus/context_items_sink.h"
#include "editor/views/module_view.h"
#include "editor/views/view_base.h"
#include "engine/util/host_controls.h"
#include "plugin/controller/i_gui_host2.h"
#include "plugin/controller/parameter_fields.h"

#include <vector>

namespace Tessorin2
{

namespace
{
// The host control's parameter as FindParameterHandle names it.
constexpr int32_t kPatchCommandsParameter = -1 - HC_PATCH_COMMANDS;
} // namespace

// Local handles are shared by all presenters: the first call gives -100, the next -101, and so on.
int32_t nextLocalHandle()
{
    static int32_t counter = -100;
    return counter--;
}

// The origin is always (0, 0), and a null pointer is skipped.
void JsonPresenterBase::GetOriginOffset(int32_t* x, int32_t* y)
{
    if (x != nullptr)
        *x = 0;
    if (y != nullptr)
        *y = 0;
}

void JsonPresenterBase::DeliverToModule(const ModuleMessage& message)
{
    if (view_ != nullptr)
        view_->DeliverToModuleView(message);
}

// The about text is read once here, while gui_ keeps only a reference to the node.
JsonDocPresenter::JsonDocPresenter(const Json::Value& gui, IGuiHost2* host)
    : gui_(gui), host_(host), aboutText_(layoutText(gui, "vst_about_text"))
{
    if (host_ != nullptr)
        host_->SetPresenter(this);
}

// The presenter unregisters first, so the controller holds no pointer to it while the about box is
// released.
JsonDocPresenter::~JsonDocPresenter()
{
    if (host_ != nullptr)
        host_->SetPresenter(nullptr);
    releaseAboutBox();
}

// Without a view, nothing is built and handles_ stays as it is.
void JsonDocPresenter::RefreshView()
{
    if (view_ != nullptr)
        view_->Refresh(gui_, handles_);
}

// The sub presenter keeps a reference to this presenter, so it is only usable while this one
// lives.
std::unique_ptr<IPresenter> JsonDocPresenter::CreateSubPresenter(int32_t)
{
    return std::make_unique<JsonSubPresenter>(*this);
}

ModuleView* JsonDocPresenter::FindViewByHandle(int32_t handle)
{
    const auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second;
}

// Handles are copied before any GUI starts, so a view added during this pass is not started here,
// and one removed meanwhile is skipped.
void JsonDocPresenter::StartModuleGuis()
{
    // By handle, looked up again each time: a GUI that starts may change the tree.
    std::vector<int32_t> order;
    order.reserve(handles_.size());
    for (const auto& [handle, view] : handles_)
        order.push_back(handle);
    for (const int32_t handle : order)
        if (ModuleView* view = FindViewByHandle(handle))
            view->StartGui();
}

// The module handle and the last argument are not used. Without an about text, the menu ends after
// the preset commands, with no separator.
void JsonDocPresenter::AddContextItems(vexa::IMpContextItemSink* sink, int32_t, int32_t)
{
    if (sink == nullptr)
        return;
    // Only a controller that runs the preset commands serves their PatchCommands parameter.
    if (host_ != nullptr && host_->FindParameterHandle(-1, kPatchCommandsParameter) >= 0)
    {
        // When the sink is a ContextItemsSink2, the callback set here sends the chosen item id to
        // OnPresetCommandItem.
        if (auto* items = dynamic_cast<VexaGuiHosting::ContextItemsSink2*>(sink))
            items->SetCurrentCallback([this](int32_t itemId, MP1_POINT)
                                      { return OnPresetCommandItem(itemId); });
        for (const PresetCommandItem& item : kPresetCommandItems)
            sink->addMenuItem(item.text, item.command, 0);
    }
    if (aboutText_.empty())
        return;
    sink->addMenuItem("", 0, VexaGuiHosting::kMenuSeparator);
    if (auto* items = dynamic_cast<VexaGuiHosting::ContextItemsSink2*>(sink))
        items->SetCurrentCallback([this](int32_t itemId, MP1_POINT) { return OnAboutItem(itemId); });
    sink->addMenuItem("About...", kAboutItemId, 0);
}

int32_t JsonDocPresenter::OnPresetCommandItem(int32_t itemId)
{
    if (host_ == nullptr)
        return 0;
    // The command runs when the value changes to it; back to 0 so that choosing it again runs it
    // again (the chooser it opened answers later).
    const int32_t handle = host_->FindParameterHandle(-1, kPatchCommandsParameter);
    // For "Save Preset", the value field is written with 3 and then with 0, in that order.
    for (const int32_t value : {itemId, int32_t{0}})
        host_->SetParameterField({&value, sizeof value}, handle, FT_VALUE, 0);
    return 0;
}

int32_t JsonDocPresenter::OnAboutItem(int32_t itemId)
{
    if (itemId == kAboutItemId)
        ShowAboutBox();
    return 0;
}

// Any earlier box is released before a new one is made, so at most one box is held. A failed or
// empty newOkCancelBox leaves no box.
void JsonDocPresenter::ShowAboutBox()
{
    vexa_gui::IMpGraphicsHost* host = view_ ? view_->getGraphicsHost() : nullptr;
    if (host == nullptr)
        return;
    releaseAboutBox();
    void* made = nullptr;
    if (host->newOkCancelBox(0, &made) != vexa::MP_OK || made == nullptr)
        return;
    aboutBox_ = static_cast<vexa_gui::IMpOkCancelDialog*>(made);
    aboutBox_->setMessage(aboutText_.c_str());
    // aboutDone_ is a member, so the completion handler passed to popUp lives as long as the
    // presenter.
    aboutDone_.SetRoutine([](int32_t) {}); // either button only closes the box
    aboutBox_->popUp(&aboutDone_);
}

void JsonDocPresenter::releaseAboutBox()
{
    if (aboutBox_ != nullptr)
    {
        // aboutBox_ is cleared before release, so anything the release triggers finds no box.
        auto* box = aboutBox_;
        aboutBox_ = nullptr;
        box->release();
    }
}

// Afterwards GetGuiHost answers null, AddContextItems adds no preset commands, and
// OnPresetCommandItem does nothing.
void JsonDocPresenter::DetachGuiHost()
{
    host_ = nullptr;
    for (const auto& [handle, view] : handles_)
        view->ForgetGuiHost();
}

} // namespace Tessorin2
