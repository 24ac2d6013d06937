#pragma once
// The presenters of the editor's views. JsonDocPresenter serves the root view: it owns the handle
// map, reaches the controller, starts the module GUIs, adds the "About..." entry to context menus
// and shows the about box. JsonSubPresenter serves a sub view and passes most requests to the
// document presenter. [UI thread]

#include "editor/menus/completion_handler.h"
#include "editor/views/i_editor_presenter.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

class PatchCableList;

namespace Tessorin2
{

// Local handles: one process-wide counter from -100 downwards. [UI thread]
int32_t nextLocalHandle();

inline constexpr int32_t kAboutItemId = -999;

// The preset commands of the context menu: each item's id is its PatchCommands value.
struct PresetCommandItem
{
    const char* text;
    int32_t command;
};
inline constexpr PresetCommandItem kPresetCommandItems[] = {
    {"Load Preset", 2}, {"Save Preset", 3}, {"Import Bank", 4}, {"Export Bank", 5}};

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
    // With a controller that serves PatchCommands: "Load Preset", "Save Preset", "Import Bank" and "Export
    // Bank" (ids 2 to 5, the PatchCommands values). With an about text: a separator and "About..." (id -999).
    void AddContextItems(vexa::IMpContextItemSink* sink, int32_t moduleHandle, int32_t unused) override;
    IGuiHost2* GetGuiHost() override { return host_; }
    // Forgets the controller, and so does every automator of the editor.
    void DetachGuiHost() override;
    HandleMap& Handles() override { return handles_; }
    // The patch-cable list, edited through the controller's "PatchCables" parameter; each write
    // rebuilds the cable views before it returns (the parameter's notifier).
    bool CanConnectPins(int32_t kind, int32_t moduleA, int32_t pinA, int32_t moduleB, int32_t pinB) override;
    void AddPatchCable(int32_t moduleA, int32_t pinA, int32_t moduleB, int32_t pinB, bool toFront) override;
    void RemovePatchCable(int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin) override;

    const std::string& AboutText() const { return aboutText_; }
    // Runs the preset command `itemId` through the controller's PatchCommands parameter; answers 0.
    int32_t OnPresetCommandItem(int32_t itemId);
    int32_t OnAboutItem(int32_t itemId);
    // An OK/Cancel box with the about text, through the view's graphics host; silently nothing
    // without a host or a box.
    void ShowAboutBox();

private:
    void releaseAboutBox();
    // The direction of DSP pin `pin` of the module with that handle; -1 when there is no such view
    // or pin.
    int32_t dspPinDirection(int32_t moduleHandle, int32_t pin);
    // Writes `cables` as the parameter's text (without the terminating zero).
    void writePatchCables(const ::PatchCableList& cables, int32_t parameter);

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
    bool CanConnectPins(int32_t kind, int32_t moduleA, int32_t pinA, int32_t moduleB, int32_t pinB) override
    {
        return document_.CanConnectPins(kind, moduleA, pinA, moduleB, pinB);
    }

private:
    IPresenter& document_;
};

} // namespace Tessorin2
