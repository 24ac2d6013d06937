#pragma once
// ViewChild: the common part of the editor's child views: its layout entry, module handle,
// selection, layout rectangle and parent view. [UI thread]

#include "editor/views/i_view_child.h"

#include <json/value.h>

namespace Tessorin2
{

class ViewBase;
class IPresenter;

class ViewChild : public IViewChild
{
public:
    // Reads "handle" from `entry` (a null entry: handle 0); the entry must outlive the child.
    ViewChild(const Json::Value& entry, ViewBase& parent);
    ViewChild(int32_t handle, ViewBase& parent);

    void SetHover(bool) override {}
    void PlaceInRect(const MP1_RECT& rect) override { rect_ = rect; }
    MP1_RECT GetLayoutRect() override { return rect_; }
    MP1_RECT GetPaintRect() override { return rect_; }
    // Left and top inclusive, right and bottom exclusive.
    bool TestHit(MP1_POINT point) override;
    std::string GetToolTipText(MP1_POINT) override { return {}; }
    void DeliverToModuleGui(const ModuleMessage&) override {}
    int32_t GetHandle() override { return handle_; }
    int32_t IsSelected() override { return selected_; }
    void SetSelected(int32_t selected) override { selected_ = selected; }
    bool HasVisual() override { return true; }
    bool IsVisible() override { return true; }

    ViewBase& Parent() const { return parent_; }
    IPresenter* GetPresenter() const;
    const Json::Value& Entry() const { return entry_; }

protected:
    int32_t selected_ = 0;
    MP1_RECT rect_{};

private:
    const Json::Value& entry_;
    int32_t handle_;
    ViewBase& parent_;
};

inline bool rectContains(const MP1_RECT& r, MP1_POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace Tessorin2
