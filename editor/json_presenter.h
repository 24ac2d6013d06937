#pragma once
// The presenters of the editor's views. JsonDocPresenter serves the root view: it owns the handle
// map, reaches the controller, starts the module GUIs, adds the "About..." entry to context menus
// and shows the about box. JsonSubPresenter serves a sub view and passes most requests to the
// document presenter. [UI thread]

#include "editor/completion_handler.h"
#include "editor/i_editor_presenter.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tessorin2
{

// Local handles: one process-wide counter from -100 downwards. [UI thread]
int32_t nextLocalHandle();

inline constexpr int32_t kAboutItemId = -999;

class JsonPresenterBase : public IPresenter
{
public:
    void SetView(ViewBase* view) override { view_ = view; }
    bool IsEditMode() override { return false; }
    void GetOriginOffset(int32_t* x, int32_t* y) override;
    void OnBackgroundPressed(int32_t, int32_t) override {}
    int32_t NextLocalHandle() override { return nextLocalHandle(); }
    // Its view's DeliverToModuleView (nothing without a view).
    void DeliverToModule(const ModuleMessage& message) override;

protected:
    ViewBase* view_ = nullptr;
};

class JsonDocPresenter final : public JsonPresenterBase
{
public:
    // `gui`: the document's "gui" node (it must outlive the presenter). Registers with `host`.
    JsonDocPresenter(const Json::Value& gui, IGuiHost2* host);
    ~JsonDocPresenter() override; // unregisters from the controller; releases a pending about box

    void RefreshView() override;
    std::unique_ptr<IPresenter> CreateSubPresenter(int32_t containerHandle) override;
    ModuleView* FindViewByHandle(int32_t handle) override;
    void StartModuleGuis() override;
    // With an about text: a separator and "About..." (id -999).
    void AddContextItems(vexa::IMpContextItemSink* sink, int32_t moduleHandle, int32_t unused) override;
    IGuiHost2* GetGuiHost() override { return host_; }
    // Forgets the controller, and so does every automator of the editor.
    void DetachGuiHost() override;
    HandleMap& Handles() override { return handles_; }

    const std::string& AboutText() const { return aboutText_; }
    int32_t OnAboutItem(int32_t itemId);
    // An OK/Cancel box with the about text, through the view's graphics host; silently nothing
    // without a host or a box.
    void ShowAboutBox();

private:
    void releaseAboutBox();

    const Json::Value& gui_;
    IGuiHost2* host_;
    HandleMap handles_;
    std::string aboutText_;
    vexa_gui::IMpOkCancelDialog* aboutBox_ = nullptr;
    vexa_gui::MpCompletionHandler aboutDone_;
};

class JsonSubPresenter final : public JsonPresenterBase
{
public:
    explicit JsonSubPresenter(IPresenter& document) : document_(document) {}

    void RefreshView() override {}
    std::unique_ptr<IPresenter> CreateSubPresenter(int32_t containerHandle) override
    {
        return document_.CreateSubPresenter(containerHandle);
    }
    ModuleView* FindViewByHandle(int32_t handle) override { return document_.FindViewByHandle(handle); }
    void StartModuleGuis() override {}
    void AddContextItems(vexa::IMpContextItemSink*, int32_t, int32_t) override {}
    IGuiHost2* GetGuiHost() override { return document_.GetGuiHost(); }
    void DetachGuiHost() override {}
    HandleMap& Handles() override { return document_.Handles(); }

private:
    IPresenter& document_;
};

} // namespace Tessorin2
