/*
 * Wraps another presenter and forwards each IPresenter call to it unchanged, so a test subclass
 * can override a single method and keep the rest of the editor's behaviour.
 */
#pragma once
// A presenter that hands every call to the presenter it wraps: tests derive from it and override
// only what they record or change. [UI thread]

#include "editor/views/i_editor_presenter.h"

#include <memory>
#include <utility>

namespace editor_testing
{

class ForwardingPresenter : public Tessorin2::IPresenter
{
public:
    // Takes sole ownership of the wrapped presenter. Every forwarded call dereferences it, so it
    // must not be null.
    explicit ForwardingPresenter(std::unique_ptr<Tessorin2::IPresenter> inner) : inner_(std::move(inner)) {}

    void SetView(Tessorin2::ViewBase* view) override { inner_->SetView(view); }
    void RefreshView() override { inner_->RefreshView(); }
    bool IsEditMode() override { return inner_->IsEditMode(); }
    std::unique_ptr<Tessorin2::IPresenter> CreateSubPresenter(int32_t handle) override
    {
        // What comes back is the inner presenter's own sub-presenter, not wrapped by this class,
        // so overrides in a subclass do not apply to it unless this method is overridden too.
        return inner_->CreateSubPresenter(handle);
    }
    void GetOriginOffset(int32_t* x, int32_t* y) override { inner_->GetOriginOffset(x, y); }
    Tessorin2::ModuleView* FindViewByHandle(int32_t handle) override
    {
        return inner_->FindViewByHandle(handle);
    }
    void StartModuleGuis() override { inner_->StartModuleGuis(); }
    void OnBackgroundPressed(int32_t unused, int32_t keys) override
    {
        inner_->OnBackgroundPressed(unused, keys);
    }
    void AddContextItems(vexa::IMpContextItemSink* sink, int32_t handle, int32_t unused) override
    {
        inner_->AddContextItems(sink, handle, unused);
    }
    int32_t NextLocalHandle() override { return inner_->NextLocalHandle(); }
    Tessorin2::HandleMap& Handles() override { return inner_->Handles(); }
    void DeliverToModule(const ModuleMessage& message) override { inner_->DeliverToModule(message); }
    void DetachGuiHost() override { inner_->DetachGuiHost(); }
    IGuiHost2* GetGuiHost() override { return inner_->GetGuiHost(); }

private:
    std::unique_ptr<Tessorin2::IPresenter> inner_;
};

} // namespace editor_testing
